// The run's outputs: where each is written, the temporaries, and their
// removal from exit and from the signal handlers.
//
// The table of outputs is process-wide, as a signal handler must find it:
// its paths live in fixed arrays, and a temporary is armed (ready to be
// removed) only once its name is complete and the file is ours. Whatever
// changes the table does so with the ending signals blocked.
#include "common/output_files.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signals whose default action ends the process, less those of a fault
// of the program itself (left to the sanitizers and debuggers that report
// them) and SIGKILL and SIGSTOP, which nothing catches. SIGPIPE is among
// them where it is not ignored: the progress display ignores it, so that a
// closed progress pipe never stops a conversion.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR};

bool is_ending_signal(int s) {
  for (int e : ending_signals)
    if (s == e) return true;
  return s >= SIGRTMIN && s <= SIGRTMAX;  // real-time signals end a process too
}

// A run has its image and at most one header file.
constexpr int max_outputs = 4;

struct RunOutput {
  std::FILE* file = nullptr;
  bool standard_output = false;
  char temp[PATH_MAX] = {};  // empty: written in place
  char dest[PATH_MAX] = {};
  char name[PATH_MAX] = {};  // as the run names it: the folder of a pair's lock
  bool copy_over = false;  // the temporary lies elsewhere: copied into dest
  mode_t mode = 0;         // the final mode of a renamed temporary
  bool set_owner = false;  // give it the replaced file's owner and group
  uid_t owner = 0;
  gid_t group = 0;
};

RunOutput outputs[max_outputs];
int output_count = 0;
volatile sig_atomic_t armed[max_outputs] = {};
struct sigaction previous_action[NSIG];
bool cleanup_installed = false;
int pair_lock = -1;  // a reader's shared lock (hold_file_pair)

// unlink(2) only: this runs in signal handlers.
void remove_temporaries() {
  for (int i = 0; i < max_outputs; ++i) {
    if (!armed[i]) continue;
    armed[i] = 0;
    unlink(outputs[i].temp);
  }
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s = 1; s < NSIG; ++s)
    if (is_ending_signal(s)) sigaddset(&set, s);
  return set;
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
  for (int s = 1; s < NSIG; ++s) {
    if (!is_ending_signal(s)) continue;
    struct sigaction current;
    if (sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    previous_action[s] = current;
    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    action.sa_mask = ending_set();
    sigaction(s, &action, nullptr);
  }
}

// The ending signals held off while the table or the files change.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = ending_set();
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

std::string folder_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's protected_symlinks rule: a link in a sticky, world-writable
// folder is followed only when its owner is the folder's or the follower's.
// Elsewhere anyone who may plant a link there may also change the folder.
bool foreign_link(const struct stat& link, const std::string& folder) {
  struct stat f;
  if (stat(folder.c_str(), &f) != 0) return false;
  const bool shared = (f.st_mode & S_ISVTX) != 0 && (f.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != f.st_uid && link.st_uid != geteuid();
}

// The same rule for the links among the folders of a path as it is spelt
// (realpath follows them without asking).
bool crosses_foreign_link(const std::string& dir) {
  std::string prefix = dir.starts_with("/") ? "/" : "";
  size_t at = 0;
  while (at < dir.size()) {
    const size_t slash = dir.find('/', at);
    const std::string part = dir.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? dir.size() : slash + 1;
    if (part.empty() || part == ".") continue;
    const std::string parent = prefix.empty() ? "." : prefix;
    prefix += (prefix.empty() || prefix.ends_with("/") ? "" : "/") + part;
    struct stat st;
    if (part != ".." && lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        foreign_link(st, parent))
      return true;
  }
  return false;
}

Destination find_destination(const char* name) {
  if (std::strcmp(name, "-") == 0) {
    Destination d;
    d.kind = Destination::in_place;
    return d;
  }
  std::string path = name;
  for (int hop = 0; hop < 40; ++hop) {
    if (path.empty()) return refuse(ENOENT);
    const std::string dir = folder_part(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return refuse(EISDIR);
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) == nullptr) return refuse(errno);
    if (crosses_foreign_link(dir)) return refuse(EACCES);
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
      if (foreign_link(d.status, folder)) return refuse(EACCES);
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

// BASE.pxtmp-XXXXXX in folder (which ends in '/'), created by us alone
// (O_EXCL) and readable by us alone until the commit; -1 with errno when
// the folder takes no new file.
int create_temporary(const std::string& folder, std::string base, char (&temp)[PATH_MAX]) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  constexpr size_t suffix_length = 13;  // ".pxtmp-" and six characters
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
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Where a run keeps the temporary of a file whose own folder takes none.
std::string temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  if (!folder.ends_with("/")) folder += "/";
  return folder;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The new content takes the earlier file's place in every respect the run
// may set, but for a privilege granted to the earlier content.
void set_final_mode(RunOutput& out, const Destination& d) {
  out.mode = d.exists ? d.status.st_mode & 01777 : new_file_mode();
  out.set_owner = d.exists && (d.status.st_uid != geteuid() || d.status.st_gid != getegid());
  out.owner = d.status.st_uid;
  out.group = d.status.st_gid;
}

// The temporary of dest: beside it, or, for an existing file in a folder
// that takes no new file, in the temporary folder to be copied over it.
int open_temporary(RunOutput& out, const Destination& d) {
  const size_t slash = d.path.rfind('/');
  const std::string base = d.path.substr(slash + 1);
  int fd = create_temporary(d.path.substr(0, slash + 1), base, out.temp);
  if (fd < 0 && d.exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = create_temporary(temporary_folder(), base, out.temp);
    out.copy_over = fd >= 0;
  }
  return fd;
}

// An exclusive or shared lock on the folder of name; -1 where the folder
// cannot be opened.
int lock_folder_of(const char* name, int operation) {
  const int fd = open(folder_part(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    close(fd);
    return -1;
  }
  return fd;
}

// The bytes of temp over dest, which keeps its inode, mode and links. The
// space is reserved first, so that a full disk fails the run before the
// earlier bytes are touched.
bool copy_over(const char* temp, const char* dest) {
  const int in = open(temp, O_RDONLY | O_CLOEXEC);
  const int out = in < 0 ? -1 : open(dest, O_WRONLY | O_CLOEXEC);
  struct stat st;
  bool ok = in >= 0 && out >= 0 && fstat(in, &st) == 0;
  if (ok && st.st_size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0)
    ok = errno == EOPNOTSUPP || errno == ENOSYS;
  char buffer[65536];
  for (off_t at = 0; ok && at < st.st_size;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n <= 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = pwrite(out, buffer + done, static_cast<size_t>(n - done), at + done);
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    at += n;
  }
  ok = ok && ftruncate(out, st.st_size) == 0;
  if (out >= 0 && close(out) != 0) ok = false;
  if (in >= 0) close(in);
  return ok;
}

// Flushes and closes every output, a temporary with its final mode.
bool close_outputs() {
  bool ok = true;
  for (int i = 0; i < output_count; ++i) {
    RunOutput& out = outputs[i];
    if (out.file == nullptr) continue;
    if (out.standard_output) {
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
    } else {
      if (std::fflush(out.file) != 0 || std::ferror(out.file)) ok = false;
      if (armed[i] && !out.copy_over) {
        const int fd = fileno(out.file);
        if (out.set_owner) (void)fchown(fd, out.owner, out.group);
        if (fchmod(fd, out.mode) != 0) ok = false;
      }
      if (std::fclose(out.file) != 0) ok = false;
    }
    out.file = nullptr;
  }
  return ok;
}

}  // namespace

std::FILE* open_run_output(const char* name) {
  if (output_count == max_outputs) {
    errno = EMFILE;
    return nullptr;
  }
  RunOutput& out = outputs[output_count];
  out = RunOutput{};
  if (std::strlen(name) >= sizeof out.name) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  std::strcpy(out.name, name);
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
  if (d.kind == Destination::in_place) {
    out.file = std::fopen(name, "wb");
    if (out.file == nullptr) return nullptr;
    ++output_count;
    return out.file;
  }
  install_cleanup();
  SignalsHeld held;
  const int fd = open_temporary(out, d);
  if (fd < 0) return nullptr;
  armed[output_count] = 1;
  std::memcpy(out.dest, d.path.c_str(), d.path.size() + 1);
  set_final_mode(out, d);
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

bool commit_run_outputs() {
  if (!close_outputs()) return false;
  // A data file and its header go in together: no reader, and no other
  // run writing the same pair, sees one without the other.
  const int lock = output_count > 1 && !outputs[output_count - 1].standard_output
                       ? lock_folder_of(outputs[output_count - 1].name, LOCK_EX)
                       : -1;
  bool ok = true;
  {
    SignalsHeld held;
    for (int i = 0; ok && i < output_count; ++i) {
      if (!armed[i]) continue;
      RunOutput& out = outputs[i];
      ok = out.copy_over ? copy_over(out.temp, out.dest) : std::rename(out.temp, out.dest) == 0;
      if (!ok) break;
      if (out.copy_over) unlink(out.temp);
      armed[i] = 0;
    }
    if (ok) output_count = 0;
  }
  if (lock >= 0) close(lock);
  return ok;
}

void hold_file_pair(const char* name) {
  release_file_pair();
  pair_lock = lock_folder_of(name, LOCK_SH);
}

void release_file_pair() {
  if (pair_lock >= 0) close(pair_lock);
  pair_lock = -1;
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
