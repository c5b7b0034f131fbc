#include "platform/dos/dos_file.h"

#include <string>

#include "platform/dos/interrupts.h"
#include <sys/stat.h>

std::FILE* dos_open(const char* name, const char* mode) {
  std::string host_mode;
  for (const char* m = mode; *m; ++m)
    if (*m != 't') host_mode.push_back(*m);
  return std::fopen(name, host_mode.c_str());
}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

size_t dos_read(void* buffer, size_t size, std::FILE* file) {
  dos_check_break();
  return std::fread(buffer, 1, size, file);
}
