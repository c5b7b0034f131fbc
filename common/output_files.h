// The output files of a run, put in place only when the whole run has
// succeeded.
//
// An output that is a regular file, or a name not there yet, is written
// under a temporary name in its folder, NAME.pxtmp-XXXXXX, and renamed over
// NAME by commit_run_outputs, in the order the outputs were opened (so the
// FAL or IPR header, opened after its data, comes last). A symbolic link is
// followed: the file it points at is replaced the same way, in that file's
// folder. Until the commit, whatever ends the process removes the
// temporaries: exit (fail, a usage error), and SIGINT (Ctrl-Break),
// SIGTERM and SIGHUP, which then end it as they would have; an earlier file
// of the name stays as it was. Only SIGKILL (or a crash) can leave a
// temporary behind, never a damaged output.
//
// What is not a file on a disk is written in place, as it comes: "-"
// (standard output), devices (/dev/null, /dev/full), FIFOs, and the names
// of open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N). So is an
// existing, writable file in a folder where no new file may be made.
//
// A replaced file keeps its permission bits (and, where the system lets
// the run, its owner and group); a new one gets the usual mode, 0666 less
// the umask.
#pragma once

#include <cstdio>
#include <string>

// Opens name for writing as an output of the run. Null, with errno set,
// when it cannot be created (a missing or read-only folder, a folder of
// that name, an existing file the user may not write).
std::FILE* open_run_output(const char* name);

// Closes every output of the run (flushing standard output), then renames
// each temporary over its name. False when a write or close failed, or a
// rename did; the temporaries not yet renamed are then still removed when
// the process ends.
bool commit_run_outputs();

// Removes the run's temporaries and forgets its outputs, as the end of a
// failed run does (for the tests; the process's end does it by itself).
void discard_run_outputs();

// True when a and b name one file: the same existing file however spelt
// (through links too), or, where it is not there yet, the same name in the
// same folder. "-" names no file.
bool same_destination(const char* a, const char* b);

// The file that writing to name would replace (links followed), or "" for
// an output written in place. Exposed for the tests.
std::string run_output_destination(const char* name);
