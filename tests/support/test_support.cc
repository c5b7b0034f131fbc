/*
 * Runs programs and gathers what they print, and measures or decodes the pictures they leave.
 * run_program and run_program_interrupted both end in run, which serves the child's three streams
 * from one poll loop. The outside decoders go through run_program, and those that write a file
 * read it back before their TempDir is removed. A picture that a decoder fails on comes back as an
 * empty Image, and the comparisons return -1 for pictures of different shape.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A blocking write of a large input could wait for a child that itself waits for its output to be
// read.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

namespace {

// What run_program_interrupted adds to a run: SIGINT once the marker is on
// the error stream or standard output.
struct Interruption {
  const std::string* marker = nullptr;
};

// This process's environment with the variables of env set as env has them.
std::vector<std::string> environment_with(const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.push_back(*e);
  for (const std::string& e : env) {
    // Keeps the '=' so that only the exact name matches: A=1 replaces A=0 but not AB=0.
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(environment, [&](const std::string& x) { return x.starts_with(name); });
    environment.push_back(e);
  }
  return environment;
}

// The ended child's exit status, or 128 + the signal that ended it, as a
// shell gives it.
int exit_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // SIGINT, 2, gives 130 and SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult run(const std::vector<std::string>& argv, const std::string& stdin_data,
              const std::vector<std::string>& env, const Interruption& interruption) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // Of the pipes the child keeps only its 0, 1 and 2. With a copy of in_pipe[1] left open it would
  // hold its own input open and never see its end.
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);

  const std::vector<std::string> environment = environment_with(env);
  // The pointers lead into argv and environment, so both must live until posix_spawn has returned.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end of the outputs, read would never give 0 and the loop below
  // would not end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }
  // A child that ends without reading its input would otherwise kill the test program at the next
  // write; with SIGPIPE ignored the write returns -1. The setting stays for the whole process.
  signal(SIGPIPE, SIG_IGN);
  set_nonblocking(in_pipe[1]);
  size_t written = 0;
  // An interrupted program's input stays open, so that a key wait blocks.
  int held_stdin = -1;
  // in_pipe[1] becomes -1, which turns off writing and polling for it; held_stdin is closed after
  // the loop.
  if (interruption.marker) std::swap(held_stdin, in_pipe[1]);
  if (stdin_data.empty() && in_pipe[1] >= 0) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  bool interrupted = false, killed = false;
  const auto started = std::chrono::steady_clock::now();
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // poll passes over negative descriptors and leaves their revents 0, so a closed stream is not
    // read again.
    pollfd fds[3] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0},
                     {in_pipe[1], POLLOUT, 0}};
    // An interrupted run wakes at least every 100 ms, so that the time limit is tested even while
    // the child is silent.
    if (poll(fds, 3, interruption.marker ? 100 : -1) < 0 && errno != EINTR) break;
    if (interruption.marker) {
      // Searches all output so far, so a marker split over two reads is found as well.
      if (!interrupted && (result.err.find(*interruption.marker) != std::string::npos ||
                           result.out.find(*interruption.marker) != std::string::npos)) {
        kill(pid, SIGINT);
        interrupted = true;
      }
      // Only interrupted runs have this limit; a child killed by it ends with status 137.
      if (!killed && std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
        kill(pid, SIGKILL);
        killed = true;
      }
    }
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come while bytes are still in the pipe, so a hang-up alone does not end the
      // stream; read returning 0 does.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? result.out : result.err).append(buffer, n);
        } else if (n == 0 || errno != EAGAIN) {
          (i == 0 ? out_open : err_open) = false;
        }
      }
    }
    if (in_pipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_pipe[1], stdin_data.data() + written, stdin_data.size() - written);
      if (n > 0) written += n;
      // A child that has closed its input makes write fail, and the rest of stdin_data is dropped.
      // Once all is written, closing gives the child end of file.
      if (n < 0 || written == stdin_data.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  if (held_stdin >= 0) close(held_stdin);
  close(out_pipe[0]);
  close(err_pipe[0]);
  result.status = exit_status(pid);
  return result;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const std::string& stdin_data,
                      const std::vector<std::string>& env) {
  return run(argv, stdin_data, env, {});
}

RunsByThreads run_with_one_and_many_threads(const std::vector<std::string>& argv,
                                            const std::string& out, int threads) {
  RunsByThreads runs;
  // A file left from before would otherwise pass for the output of a run that wrote none.
  std::remove(out.c_str());
  runs.one = run_program(argv, "", {"PX_THREADS=1"});
  runs.one_file = file_exists(out) ? read_file(out) : "";
  std::remove(out.c_str());
  runs.many = run_program(argv, "", {"PX_THREADS=" + std::to_string(threads)});
  runs.many_file = file_exists(out) ? read_file(out) : "";
  return runs;
}

void expect_same_runs(const RunsByThreads& runs) {
  EXPECT_EQ(runs.many.status, runs.one.status);
  EXPECT_EQ(runs.many.out, runs.one.out);
  EXPECT_EQ(runs.many.err, runs.one.err);
  EXPECT_TRUE(runs.many_file == runs.one_file);
}

RunResult run_program_interrupted(const std::vector<std::string>& argv,
                                  const std::string& marker,
                                  const std::vector<std::string>& env) {
  return run(argv, "", env, {&marker});
}

int spawn_and_wait(std::vector<std::string> argv, posix_spawn_file_actions_t& actions,
                   std::initializer_list<int> close_after_start) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The caller must not use actions again after this. The descriptors are closed before the wait,
  // since a pipe end kept open here could leave the child waiting for end of file.
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : close_after_start) close(fd);
  if (rc != 0) return -1;
  return exit_status(pid);
}

std::string pxv_path() { return PXV_BINARY; }
std::string pxc_path() { return PXC_BINARY; }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pc98test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports failures there instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

int max_difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.components != b.components ||
      a.pixels.size() != b.pixels.size())
    return -1;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
  return worst;
}

double mean_difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.components != b.components ||
      a.pixels.size() != b.pixels.size() || a.pixels.empty())
    return -1;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

double psnr(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.components != b.components ||
      a.pixels.size() != b.pixels.size() || a.pixels.empty())
    return -1;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = a.pixels[i] - b.pixels[i];
    sum += d * d;
  }
  // Equal pictures would divide by zero, so 99 stands for them. Every sample off by 1 gives 10
  // log10(65025) = 48.1.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.pixels.size()) / sum);
}

JpegSummary summarize_jpeg(const std::string& bytes) {
  // Quantizer values are stored in zigzag order; entry k is their row-major place, so the third
  // value, k = 2, goes to 8, the start of the second row.
  static const int natural_of_zigzag[64] = {
      0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  JpegSummary j;
  // Reads 0 past the end, so a truncated segment does not index outside bytes.
  auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0; };
  size_t i = 2;
  while (i + 4 <= bytes.size() && byte(i) == 0xFF) {
    const int marker = byte(i + 1);
    const size_t length = byte(i + 2) << 8 | byte(i + 3);
    // The length counts its own two bytes but not the marker's: a length of 67 leaves 65 of body,
    // one 8-bit table.
    const size_t body = i + 4, end = i + 2 + length;
    if (marker == 0xDB) {
      // One segment can hold several tables, each a byte of precision and number followed by 64
      // values.
      for (size_t p = body; p < end;) {
        const int precision = byte(p) >> 4, table = byte(p) & 3;
        ++p;
        j.quant_precision[table] = precision;
        j.quant_table[table].assign(64, 0);
        for (int k = 0; k < 64; ++k, p += precision ? 2 : 1)
          j.quant_table[table][natural_of_zigzag[k]] =
              precision ? byte(p) << 8 | byte(p + 1) : byte(p);
      }
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC) {
      // Frame headers only: C4, C8 and CC lie in the same range but start no frame. The body
      // begins with the sample precision, so height is at 1 and width at 3.
      j.frame_marker = marker;
      j.height = byte(body + 1) << 8 | byte(body + 2);
      j.width = byte(body + 3) << 8 | byte(body + 4);
      j.components = byte(body + 5);
    } else if (marker == 0xDA) {
      ++j.scans;
      // Skip the entropy-coded data to the next marker that is not a
      // stuffed byte or a restart marker.
      size_t p = end;
      while (p + 1 < bytes.size() &&
             !(byte(p) == 0xFF && byte(p + 1) != 0 && (byte(p + 1) < 0xD0 || byte(p + 1) > 0xD7)))
        ++p;
      // Already at a marker, so the step to end at the loop's foot must be skipped.
      i = p;
      continue;
    }
    if (marker == 0xD9) break;
    i = end;
  }
  return j;
}

Image decode_independently(const std::string& jpeg_path, bool gray) {
  TempDir dir;
  const std::string out = dir.file(gray ? "x.pgm" : "x.ppm");
  RunResult r = run_program({"/usr/bin/convert", jpeg_path, "-depth", "8", out});
  if (r.status != 0) return Image{};
  return read_pnm(out);
}

Image read_png(const std::string& path) {
  TempDir dir;
  const std::string out = dir.file("x.ppm");
  RunResult r = run_program({"/usr/bin/convert", path, "-type", "TrueColor", "-depth", "8", out});
  if (r.status != 0) return Image{};
  return read_pnm(out);
}

Image reference_jpeg_pixels(const Image& image, int quality) {
  TempDir dir;
  const std::string path = dir.file("reference.jpg");
  if (!write_jpeg(path, image, {.quality = quality})) return Image{};
  return decode_independently(path, image.components == 1);
}

Image q0_image(const std::string& bytes, int width, int height) {
  Image img;
  // Raw RGB has no header, so the size is the only check; the cast keeps the product from
  // overflowing int.
  if (bytes.size() != static_cast<size_t>(width) * height * 3) return img;
  img.width = width;
  img.height = height;
  img.components = 3;
  img.pixels.assign(bytes.begin(), bytes.end());
  return img;
}

Image decode_with_pillow(const std::string& path, bool gray) {
  const char script[] =
      "import sys\n"
      "from PIL import Image\n"
      "Image.open(sys.argv[1]).convert(sys.argv[2]).save(sys.stdout.buffer, 'PPM')\n";
  // Pillow writes mode L as P5 and RGB as P6, so gray gives one component.
  RunResult r = run_program({"/usr/bin/python3", "-c", script, path, gray ? "L" : "RGB"});
  if (r.status != 0) return Image{};
  return parse_pnm(r.out);
}
