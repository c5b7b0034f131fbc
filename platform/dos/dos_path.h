// DOS path names split into drive, directory, base name and extension, and
// joined again. Both '\' and '/' separate directories. The extension is the
// last name component's part from its final '.', dot included.
//
// Unlike the DOS runtime, no part is cut to 8.3 lengths: a host file system
// holds longer names, and cutting them would make a header file name that
// the other program cannot find again.
#pragma once

#include <string>
#include <string_view>

struct DosPath {
  std::string drive;  // "C:" or empty
  std::string dir;    // up to and including the last separator, or empty
  std::string base;
  std::string ext;    // ".RGB", or empty
};

DosPath split_dos_path(std::string_view path);
std::string merge_dos_path(const DosPath& parts);

// The path with its extension replaced by ext (appended when it has none).
std::string with_extension(std::string_view path, std::string_view ext);

// Case-insensitive comparison of two extensions (".FAL" equals ".fal").
bool same_extension(std::string_view a, std::string_view b);
