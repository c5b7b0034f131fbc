/*
 * Opens, reads and compares files through the host's stdio and stat calls. The two comparisons
 * take device and inode as a file's identity, so a name that cannot be looked up matches nothing.
 * Results are stdio's own, apart from the refusal of folders.
 */
#include "platform/dos/dos_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/interrupts.h"

std::FILE* dos_open(const char* name, const char* mode) {
  std::string host_mode;
  // Standard C has no 't' mode letter, so "rt" reaches fopen as "r".
  for (const char* m = mode; *m; ++m)
    if (*m != 't') host_mode.push_back(*m);
  std::FILE* file = std::fopen(name, host_mode.c_str());
  struct stat status;
  if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    // Set after fclose, which may change errno itself.
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The file an operand names; "-" is the stream open on fd, if a file.
bool operand_status(const char* name, int fd, struct stat& status) {
  if (std::strcmp(name, "-") != 0) return stat(name, &status) == 0;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool same_file_operand(const char* input, const char* output) {
  struct stat si, so;
  if (!operand_status(input, STDIN_FILENO, si) || !operand_status(output, STDOUT_FILENO, so))
    return false;
  return si.st_dev == so.st_dev && si.st_ino == so.st_ino;
}

size_t dos_read(void* buffer, size_t size, std::FILE* file) {
  // Runs before fread, so a break handler that ends the program does so with no bytes consumed.
  dos_check_break();
  return std::fread(buffer, 1, size, file);
}
