// The output files of a run, put in place only when the whole run has
// succeeded.
//
// An output that is a regular file, or a name not there yet, is written
// under a temporary name in its folder, NAME.pxtmp-XXXXXX, and renamed over
// NAME by commit_run_outputs, in the order the outputs were opened (so the
// FAL or IPR header, opened after its data, comes last). A data file and
// its header are put in place as one pair: the commit holds an exclusive
// lock on the folder of their names (flock on the folder itself, so no lock
// file is left), and a reader of such a pair holds a shared one while it
// opens the two (hold_file_pair). A symbolic link is followed: the file it
// points at is replaced the same way, in that file's folder; but a link in
// a sticky, world-writable folder (/tmp) that neither the folder's owner
// nor the user of the run owns is refused, as the kernel's protected_symlinks
// rule refuses it, so that no one can aim another user's output at a file
// of their choosing.
//
// An existing, writable file in a folder where no new file may be made is
// written under a temporary name in $TMPDIR (else /tmp) and copied over the
// file only when the run has succeeded.
//
// Until the commit, whatever ends the process removes the temporaries:
// exit (fail, a usage error), and every signal whose default action ends
// the process and that can be caught (SIGINT or Ctrl-Break, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ and the rest), which then ends
// it as it would have; an earlier file of the name stays as it was. The
// signals of a fault of the program itself (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS) are left to the sanitizers and
// debuggers that report them: a crash, like SIGKILL, may leave a temporary
// behind, never a damaged output.
//
// What is not a file on a disk is written in place, as it comes: "-"
// (standard output), devices (/dev/null, /dev/full), FIFOs, and the names
// of open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N).
//
// A temporary is created with mode 0600 and gets its final mode only at the
// commit: a replaced file's permission bits (and, where the system lets
// the run, its owner and group), less the set-user-ID and set-group-ID bits,
// which new content must not inherit; a new file gets the usual mode, 0666
// less the umask.
#pragma once

#include <cstdio>
#include <string>

// Opens name for writing as an output of the run. Null, with errno set,
// when it cannot be created (a missing or read-only folder, a folder of
// that name, an existing file the user may not write, a foreign link in a
// sticky folder).
std::FILE* open_run_output(const char* name);

// Closes every output of the run (flushing standard output), then renames
// each temporary over its name. False when a write or close failed, or a
// rename did; the temporaries not yet renamed are then still removed when
// the process ends.
bool commit_run_outputs();

// For a reader of a data file and the header file beside it: a shared lock
// on the folder of name, held from before the data file is opened until
// release_file_pair, after the header has been read; the commit of a run
// writing such a pair waits for it. Where the folder cannot be opened
// (no read permission) nothing is locked.
void hold_file_pair(const char* name);
void release_file_pair();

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
