// The run's outputs: where each is written, the temporaries, and their
// removal from exit and from the signal handlers.
//
// The table of outputs is process-wide, as a signal handler must find it:
// its paths live in fixed arrays, and a temporary is armed (ready to be
// removed) only once its name is complete and the file is ours. Whatever
// changes the table does so with the three signals blocked.
#include "common/output_files.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every end of the process but SIGKILL and a crash goes through here.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A run has its image and at most one header file.
constexpr int max_outputs = 4;

struct RunOutput {
  std::FILE* file = nullptr;
  bool standard_output = false;
  char temp[PATH_MAX] = {};  // empty: written in place
  char dest[PATH_MAX] = {};
};

RunOutput outputs[max_outputs];
int output_count = 0;
volatile sig_atomic_t armed[max_outputs] = {};
struct sigaction previous_action[NSIG];
bool cleanup_installed = false;

// unlink(2) only: this runs in signal handlers.
void remove_temporaries() {
  for (int i = 0; i < max_outputs; ++i) {
    if (!armed[i]) continue;
    armed[i] = 0;
    unlink(outputs[i].temp);
  }
}

void on_ending_signal(int signal_number) {
  remove_temporaries();
  // Then the signal ends the process as it would have (or reaches the
  // handler that was there before), once this handler returns.
  sigaction(signal_number, &previous_action[signal_number], nullptr);
  raise(signal_number);
}

void remove_at_exit() { remove_temporaries(); }

// Installed with the first temporary. A signal the run was started with
// ignored (nohup) stays ignored.
void install_cleanup() {
  if (cleanup_installed) return;
  cleanup_installed = true;
  std::atexit(remove_at_exit);
  for (int s : ending_signals) {
    struct sigaction current;
    if (sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    previous_action[s] = current;
    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int other : ending_signals) sigaddset(&action.sa_mask, other);
    sigaction(s, &action, nullptr);
  }
}

// The three signals held off while the table or the files change.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Where writing to a name lands.
struct Destination {
  enum Kind { replace, in_place, refused } kind = refused;
  std::string path;       // the file replaced (or the device); empty for a descriptor
  bool exists = false;    // replace: an earlier file is there
  struct stat status = {};
  int error = 0;          // refused: why
};

Destination refuse(int error) {
  Destination d;
  d.error = error;
  return d;
}

bool under_proc(const std::string& path) { return path == "/proc" || path.starts_with("/proc/"); }

Destination find_destination(const char* name) {
  if (std::strcmp(name, "-") == 0) {
    Destination d;
    d.kind = Destination::in_place;
    return d;
  }
  std::string path = name;
  for (int hop = 0; hop < 40; ++hop) {
    if (path.empty()) return refuse(ENOENT);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return refuse(EISDIR);
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) == nullptr) return refuse(errno);
    const std::string folder = real;
    // /dev/stdout and /dev/fd/N lead here: names of open descriptors,
    // whose "file" may be a pipe or a terminal, are written as they are.
    if (under_proc(folder)) {
      Destination d;
      d.kind = Destination::in_place;
      return d;
    }
    const std::string full = (folder == "/" ? folder : folder + "/") + base;
    Destination d;
    d.path = full;
    if (lstat(full.c_str(), &d.status) != 0) {
      if (errno != ENOENT) return refuse(errno);
      d.kind = Destination::replace;
      return d;
    }
    if (S_ISLNK(d.status.st_mode)) {
      char target[PATH_MAX];
      const ssize_t n = readlink(full.c_str(), target, sizeof target - 1);
      if (n < 0) return refuse(errno);
      target[n] = '\0';
      path = target[0] == '/' ? std::string(target) : folder + "/" + target;
      continue;
    }
    if (S_ISDIR(d.status.st_mode)) return refuse(EISDIR);
    d.exists = true;
    if (!S_ISREG(d.status.st_mode)) {
      d.kind = Destination::in_place;
      return d;
    }
    // Opening the file itself would be refused; so is replacing it.
    if (faccessat(AT_FDCWD, full.c_str(), W_OK, AT_EACCESS) != 0) return refuse(errno);
    d.kind = Destination::replace;
    return d;
  }
  return refuse(ELOOP);
}

// NAME.pxtmp-XXXXXX beside dest, created by us alone (O_EXCL) with the
// usual mode; -1 with errno when the folder takes no new file.
int create_temporary(const std::string& dest, char (&temp)[PATH_MAX]) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  constexpr size_t suffix_length = 13;  // ".pxtmp-" and six characters
  const size_t slash = dest.rfind('/');
  std::string folder = dest.substr(0, slash + 1);
  std::string base = dest.substr(slash + 1);
  if (base.size() + suffix_length > NAME_MAX) base.resize(NAME_MAX - suffix_length);
  if (folder.size() + base.size() + suffix_length >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  uint64_t seed = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                  static_cast<uint64_t>(std::time(nullptr)) ^
                  reinterpret_cast<uintptr_t>(&temp);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    std::string name = folder + base + ".pxtmp-";
    uint64_t bits = seed >> 16;
    for (int i = 0; i < 6; ++i, bits /= 36) name.push_back(digits[bits % 36]);
    std::memcpy(temp, name.c_str(), name.size() + 1);
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::FILE* open_run_output(const char* name) {
  if (output_count == max_outputs) {
    errno = EMFILE;
    return nullptr;
  }
  RunOutput& out = outputs[output_count];
  out = RunOutput{};
  if (std::strcmp(name, "-") == 0) {
    out.standard_output = true;
    out.file = stdout;
    ++output_count;
    return stdout;
  }
  const Destination d = find_destination(name);
  if (d.kind == Destination::refused) {
    errno = d.error;
    return nullptr;
  }
  if (d.kind == Destination::replace) {
    install_cleanup();
    SignalsHeld held;
    const int fd = create_temporary(d.path, out.temp);
    if (fd >= 0) {
      armed[output_count] = 1;
      std::memcpy(out.dest, d.path.c_str(), d.path.size() + 1);
      if (d.exists) {
        // The replacement takes the place of the earlier file in every
        // respect the run may set.
        if (d.status.st_uid != geteuid() || d.status.st_gid != getegid())
          (void)fchown(fd, d.status.st_uid, d.status.st_gid);
        (void)fchmod(fd, d.status.st_mode & 07777);
      }
      out.file = fdopen(fd, "wb");
      if (out.file == nullptr) {
        const int error = errno;
        armed[output_count] = 0;
        unlink(out.temp);
        close(fd);
        errno = error;
        return nullptr;
      }
      ++output_count;
      return out.file;
    }
    // A writable file in a folder that takes no new file is written as
    // before, in place; anything else is the reason the output fails.
    out.temp[0] = '\0';
    if (!(d.exists && (errno == EACCES || errno == EPERM || errno == EROFS))) return nullptr;
  }
  out.file = std::fopen(name, "wb");
  if (out.file == nullptr) return nullptr;
  ++output_count;
  return out.file;
}

bool commit_run_outputs() {
  bool ok = true;
  for (int i = 0; i < output_count; ++i) {
    RunOutput& out = outputs[i];
    if (out.file == nullptr) continue;
    if (out.standard_output) {
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
    } else {
      if (std::ferror(out.file)) ok = false;
      if (std::fclose(out.file) != 0) ok = false;
    }
    out.file = nullptr;
  }
  if (!ok) return false;
  SignalsHeld held;
  for (int i = 0; i < output_count; ++i) {
    if (!armed[i]) continue;
    if (std::rename(outputs[i].temp, outputs[i].dest) != 0) return false;
    armed[i] = 0;
  }
  output_count = 0;
  return true;
}

void discard_run_outputs() {
  SignalsHeld held;
  for (int i = 0; i < output_count; ++i) {
    RunOutput& out = outputs[i];
    if (out.file != nullptr && !out.standard_output) std::fclose(out.file);
    out.file = nullptr;
  }
  remove_temporaries();
  output_count = 0;
}

bool same_destination(const char* a, const char* b) {
  if (std::strcmp(a, "-") == 0 || std::strcmp(b, "-") == 0) return false;
  struct stat sa, sb;
  if (stat(a, &sa) == 0 && stat(b, &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  const Destination da = find_destination(a), db = find_destination(b);
  return !da.path.empty() && da.path == db.path;
}

std::string run_output_destination(const char* name) {
  const Destination d = find_destination(name);
  return d.kind == Destination::replace ? d.path : std::string();
}
