/*
 * Takes a path apart from the front and the back, each step removing its part from the view before
 * the next one searches. The parts are copies that keep their separators and dots, so joining is
 * plain concatenation. Replacing an extension is a split, one changed part and a join.
 */
#include "platform/dos/dos_path.h"

#include <cctype>

DosPath split_dos_path(std::string_view path) {
  DosPath parts;
  if (path.size() >= 2 && path[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(path[0]))) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, slash + 1));
    path.remove_prefix(slash + 1);
  }
  // The folder is gone by now, so "a.b/c" yields no extension.
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    parts.ext = std::string(path.substr(dot));
    path = path.substr(0, dot);
  }
  parts.base = std::string(path);
  return parts;
}

std::string merge_dos_path(const DosPath& parts) {
  return parts.drive + parts.dir + parts.base + parts.ext;
}

std::string with_extension(std::string_view path, std::string_view ext) {
  DosPath parts = split_dos_path(path);
  parts.ext = std::string(ext);
  return merge_dos_path(parts);
}

bool same_extension(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
