// The files of a run, end to end: a failed or interrupted run of either
// program leaves every earlier file of its output names exactly as it was
// (bytes and mode) and nothing new in the folder; a header file that cannot
// be written fails the run; devices, FIFOs and links still work; the
// progress display on a closed pipe never stops a conversion; and a header
// file pxc reads is never its output, nor a FIFO it would block on.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/targa_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char pxv_banner[] = "PXV 1.00  JPEG viewer and converter for the PC-9801\n";

// A program started with standard input from a pipe the test holds, so
// that a run can be caught in its middle: it reads what it was given and
// waits for the rest. Standard output and the error stream go to files.
class Started {
 public:
  Started(std::vector<std::string> argv, const std::string& out_path) {
    int in[2];
    if (pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, in[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    input_ = in[1];
  }
  ~Started() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool feed(const std::string& bytes) {
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void send(int signal_number) { kill(pid_, signal_number); }
  // Exit status, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Runs argv with standard output a pipe that nobody reads any more.
int run_with_closed_output(std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return -1;
  close(out[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  return spawn_and_wait(std::move(argv), actions, {out[1]});
}

int temporaries_in(const std::string& folder) {
  int count = 0;
  for (const std::string& name : names_in(folder)) count += name.find(".pxtmp-") != std::string::npos;
  return count;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Earlier files of the output names, each with its bytes and mode.
struct EarlierFiles {
  std::vector<std::string> paths;
  void make(const std::vector<std::string>& names) {
    paths = names;
    for (const std::string& p : paths) {
      ASSERT_TRUE(write_file(p, "earlier file " + p));
      chmod(p.c_str(), 0604);
    }
  }
  void expect_unchanged() const {
    for (const std::string& p : paths) {
      EXPECT_EQ(read_file(p), "earlier file " + p);
      EXPECT_EQ(mode_of(p), 0604u) << p;
    }
  }
};

class OutputFiles : public testing::Test {
 protected:
  std::string jpeg_bytes(const Image& image, const JpegOptions& options = {}) {
    const std::string path = dir.file("made.jpg");
    EXPECT_TRUE(write_jpeg(path, image, options));
    return read_file(path);
  }
  std::string pnm_bytes(const Image& image) {
    const std::string path = dir.file("made.pnm");
    EXPECT_TRUE(write_pnm(path, image));
    return read_file(path);
  }
  TempDir dir;
};

}  // namespace

// Cut and damaged JPEGs through every writer, and inputs pxc refuses, over
// earlier outputs: the run fails, and the earlier files are untouched.
TEST_F(OutputFiles, FailedRunsLeaveEarlierFiles) {
  const std::string baseline = jpeg_bytes(make_test_card(96, 64));
  const std::string progressive = jpeg_bytes(make_test_card(96, 64), {.progressive = true});
  std::string damaged = baseline;
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 48; ++i) damaged[i] = '\xff';
  std::string progressive_damaged = progressive;
  for (size_t i = progressive.size() / 2; i < progressive.size() / 2 + 48; ++i)
    progressive_damaged[i] = '\xff';
  const struct {
    const char* what;
    std::string bytes;
  } jpegs[] = {{"cut", baseline.substr(0, baseline.size() / 2)},
               {"damaged", damaged},
               {"progressive, damaged", progressive_damaged}};
  const struct {
    const char* option;
    std::vector<std::string> outputs;
  } writers[] = {{"-F", {"out.rgb", "out.fal"}}, {"-i", {"out.rgb", "out.ipr"}},
                 {"-G", {"out.gif"}},           {"-P", {"out.ppm"}},
                 {"-T", {"out.tga"}}};
  for (const auto& j : jpegs) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(j.what) + " " + w.option);
      ASSERT_TRUE(write_file(dir.file("in.jpg"), j.bytes));
      EarlierFiles earlier;
      std::vector<std::string> paths;
      for (const std::string& name : w.outputs) paths.push_back(dir.file(name));
      earlier.make(paths);
      const std::set<std::string> before = names_in(dir.path());
      RunResult r = run_program({pxv_path(), w.option, dir.file("in.jpg"), paths[0]});
      EXPECT_EQ(r.status, 1) << r.err;
      earlier.expect_unchanged();
      EXPECT_EQ(names_in(dir.path()), before);
      for (const std::string& p : paths) std::remove(p.c_str());
    }
  }

  // pxc: a colour picture with -I (refused after the JPEG's header went
  // out), a cut GIF, a cut text PPM, a cut run-length Targa.
  const std::string gif_path = dir.file("whole.gif");
  ASSERT_EQ(run_program({pxv_path(), "-G", dir.file("made.jpg"), gif_path}).status, 0);
  const std::string gif = read_file(gif_path);
  std::remove(gif_path.c_str());
  TargaFixture rle{.image_type = 10, .width = 64, .height = 8, .pixel_bits = 24};
  std::string plain(64 * 8 * 3, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i / 6 % 251);
  const std::string packets = targa_packets(plain, 3);
  rle.pixels = packets.substr(0, packets.size() / 2);
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string bytes;
  } inputs[] = {
      {"-I on colour", {"-I"}, pnm_bytes(make_test_card(64, 32))},
      {"cut GIF", {}, gif.substr(0, gif.size() / 2)},
      {"cut P3", {}, "P3\n4 4\n255\n1 2 3 4 5"},
      {"cut RLE Targa", {"-T"}, targa_bytes(rle)},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.what);
    ASSERT_TRUE(write_file(dir.file("in.img"), in.bytes));
    EarlierFiles earlier;
    earlier.make({dir.file("out.jpg")});
    const std::set<std::string> before = names_in(dir.path());
    std::vector<std::string> args = {pxc_path()};
    args.insert(args.end(), in.options.begin(), in.options.end());
    args.push_back(dir.file("in.img"));
    args.push_back(dir.file("out.jpg"));
    RunResult r = run_program(args);
    EXPECT_EQ(r.status, 1) << r.err;
    earlier.expect_unchanged();
    EXPECT_EQ(names_in(dir.path()), before);
  }
  // Without an earlier file the failed run leaves none.
  ASSERT_TRUE(write_file(dir.file("colour.ppm"), pnm_bytes(make_test_card(64, 32))));
  EXPECT_EQ(run_program({pxc_path(), "-I", dir.file("colour.ppm"), dir.file("x.jpg")}).status, 1);
  EXPECT_FALSE(file_exists(dir.file("x.jpg")));
}

// A header file on a full disk (a link to /dev/full stands for one) fails
// the run with the writers' write-error message; the data file is not
// replaced.
TEST_F(OutputFiles, HeaderOnAFullDisk) {
  ASSERT_TRUE(write_file(dir.file("in.jpg"), jpeg_bytes(make_test_card(32, 16))));
  for (const char* option : {"-F", "-i"}) {
    SCOPED_TRACE(option);
    const std::string header = dir.file(std::string("full") + (option[1] == 'F' ? ".fal" : ".ipr"));
    ASSERT_EQ(symlink("/dev/full", header.c_str()), 0);
    EarlierFiles earlier;
    earlier.make({dir.file("full.rgb")});
    RunResult r = run_program({pxv_path(), option, dir.file("in.jpg"), dir.file("full.rgb")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, pxv_banner + std::string("Output file write error\n"));
    earlier.expect_unchanged();
    EXPECT_EQ(temporaries_in(dir.path()), 0);
    std::remove(header.c_str());
  }
}

// Ctrl-Break (SIGINT), SIGTERM and SIGHUP in the middle of a conversion:
// the run ends as the signal ends it, its temporaries go, the earlier
// files stay. Half the input is given and the program waits for the rest,
// once its outputs exist.
TEST_F(OutputFiles, InterruptedRunsLeaveEarlierFiles) {
  const std::string jpeg = jpeg_bytes(make_test_card(1600, 1200));
  const std::string ppm = pnm_bytes(make_test_card(1600, 1200));
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> outputs;
  } runs[] = {
      {"pxv -F", {pxv_path(), "-F", "-", dir.file("out.rgb")}, jpeg, {"out.rgb", "out.fal"}},
      {"pxv -P", {pxv_path(), "-P", "-", dir.file("out.ppm")}, jpeg, {"out.ppm"}},
      {"pxc", {pxc_path(), "-", dir.file("out.jpg")}, ppm, {"out.jpg"}},
  };
  for (const auto& run : runs) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ}) {
      SCOPED_TRACE(std::string(run.what) + " " + strsignal(signal_number));
      EarlierFiles earlier;
      std::vector<std::string> paths;
      for (const std::string& name : run.outputs) paths.push_back(dir.file(name));
      earlier.make(paths);
      const std::set<std::string> before = names_in(dir.path());
      Started program(run.args, dir.file("progress"));
      ASSERT_TRUE(program.started());
      ASSERT_TRUE(program.feed(run.input.substr(0, run.input.size() / 2)));
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (temporaries_in(dir.path()) < static_cast<int>(paths.size()) &&
             std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(temporaries_in(dir.path()), static_cast<int>(paths.size()));
      // Readable by the run alone until it is put in place.
      for (const std::string& name : names_in(dir.path())) {
        if (name.find(".pxtmp-") == std::string::npos) continue;
        EXPECT_EQ(mode_of(dir.file(name)), 0600u) << name;
      }
      program.send(signal_number);
      EXPECT_EQ(program.wait(), 128 + signal_number);
      earlier.expect_unchanged();
      std::remove(dir.file("progress").c_str());
      EXPECT_EQ(names_in(dir.path()), before);
    }
  }
}

// What is no file on a disk is written in place, and a link leads to the
// file it names, which is replaced in its own folder; a replaced file
// keeps its mode, a new one gets the mode any new file gets.
TEST_F(OutputFiles, DevicesFifosAndLinks) {
  ASSERT_TRUE(write_file(dir.file("in.jpg"), jpeg_bytes(make_test_card(64, 48))));
  ASSERT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), dir.file("plain.ppm")}).status, 0);
  const std::string expected = read_file(dir.file("plain.ppm"));

  EXPECT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), "/dev/null"}).status, 0);
  EXPECT_EQ(run_program({pxc_path(), dir.file("plain.ppm"), "/dev/null"}).status, 0);

  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  RunResult fifo = run_program({"/bin/bash", "-c",
                                "cat \"$1\" > \"$2\" & \"$3\" -P \"$4\" \"$1\"; s=$?; wait; exit $s",
                                "-", dir.file("fifo"), dir.file("from-fifo"), pxv_path(),
                                dir.file("in.jpg")});
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(read_file(dir.file("from-fifo")), expected);

  fs::create_directory(dir.file("elsewhere"));
  ASSERT_TRUE(write_file(dir.file("elsewhere/target.ppm"), "earlier"));
  chmod(dir.file("elsewhere/target.ppm").c_str(), 0604);
  ASSERT_EQ(symlink("elsewhere/target.ppm", dir.file("link.ppm").c_str()), 0);
  ASSERT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), dir.file("link.ppm")}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("link.ppm")));
  EXPECT_EQ(read_file(dir.file("elsewhere/target.ppm")), expected);
  EXPECT_EQ(mode_of(dir.file("elsewhere/target.ppm")), 0604u);
  EXPECT_EQ(names_in(dir.file("elsewhere")), std::set<std::string>{"target.ppm"});
  EXPECT_EQ(temporaries_in(dir.path()), 0);

  // The mode of a file the test makes itself, under the same umask.
  ASSERT_TRUE(write_file(dir.file("probe"), ""));
  EXPECT_EQ(mode_of(dir.file("plain.ppm")), mode_of(dir.file("probe")));
}

// A reader of the progress display that goes away (a closed pipe, | true,
// | head) stops the progress, never the conversion.
TEST_F(OutputFiles, ClosedProgressPipe) {
  ASSERT_TRUE(write_file(dir.file("in.jpg"), jpeg_bytes(make_test_card(640, 480))));
  ASSERT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), dir.file("want.ppm")}).status, 0);
  ASSERT_EQ(run_program({pxc_path(), dir.file("want.ppm"), dir.file("want.jpg")}).status, 0);
  const struct {
    std::vector<std::string> args;
    std::string output, wanted;
  } runs[] = {
      {{pxv_path(), "-P", dir.file("in.jpg")}, dir.file("got.ppm"), dir.file("want.ppm")},
      {{pxc_path(), dir.file("want.ppm")}, dir.file("got.jpg"), dir.file("want.jpg")},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args[0]);
    std::vector<std::string> args = run.args;
    args.push_back(run.output);
    // Standard output a pipe whose reader is gone before the run starts.
    std::remove(run.output.c_str());
    EXPECT_EQ(run_with_closed_output(args), 0);
    EXPECT_EQ(read_file(run.output), read_file(run.wanted));
    for (const char* reader : {"true", "head -c 20 >/dev/null"}) {
      SCOPED_TRACE(reader);
      std::remove(run.output.c_str());
      std::string script = "\"$0\" \"$@\" | " + std::string(reader) + "; exit ${PIPESTATUS[0]}";
      std::vector<std::string> shell = {"/bin/bash", "-c", script};
      shell.insert(shell.end(), args.begin(), args.end());
      RunResult r = run_program(shell);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(run.output), read_file(run.wanted));
    }
  }
}

// pxc -F and -i look for IN.fal and IN.ipr: an output of either name is
// refused before anything is made, whether the header is there or not
// (the run would read, and every later run would, the JPEG it wrote). A
// header that is there and no regular file is refused too: opening a FIFO
// would wait for ever.
TEST_F(OutputFiles, PxcHeaderFilesAreNoOutputs) {
  ASSERT_TRUE(write_file(dir.file("a.rgb"), std::string(16 * 16 * 3, '\x80')));
  for (const char* option : {"-F", "-i"}) {
    for (const char* name : {"a.fal", "a.ipr"}) {
      SCOPED_TRACE(std::string(option) + " " + name);
      const std::set<std::string> before = names_in(dir.path());
      RunResult r = run_program({pxc_path(), option, dir.file("a.rgb"), dir.file(name)});
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(r.err.ends_with(": output file " + dir.file(name) + " is the input's header file\n"))
          << r.err;
      EXPECT_EQ(names_in(dir.path()), before);
    }
  }
  ASSERT_TRUE(write_file(dir.file("a.fal"), "F_ALL(V1.00)\r\n   16   16     0     0\r\n"));
  RunResult there = run_program({pxc_path(), "-F", dir.file("a.rgb"), dir.path() + "/./a.fal"});
  EXPECT_EQ(there.status, 2);
  EXPECT_EQ(read_file(dir.file("a.fal")), "F_ALL(V1.00)\r\n   16   16     0     0\r\n");
  // Without -F or -i no header is read, and such a name is an output as any.
  ASSERT_TRUE(write_file(dir.file("a.ppm"), pnm_bytes(make_test_card(16, 16))));
  EXPECT_EQ(run_program({pxc_path(), dir.file("a.ppm"), dir.file("a.ipr")}).status, 0);
  std::remove(dir.file("a.ipr").c_str());

  // A FIFO header; as .ipr it is read only where no .fal is there.
  std::remove(dir.file("a.fal").c_str());
  ASSERT_EQ(mkfifo(dir.file("a.ipr").c_str(), 0600), 0);
  for (const char* option : {"-F", "-i"}) {
    RunResult r = run_program({pxc_path(), option, dir.file("a.rgb"), dir.file("o.jpg")});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_TRUE(r.err.ends_with(": header file " + dir.file("a.ipr") + " is not a regular file\n"))
        << r.err;
    EXPECT_FALSE(file_exists(dir.file("o.jpg")));
  }
  ASSERT_TRUE(write_file(dir.file("a.fal"), "F_ALL(V1.00)\r\n   16   16     0     0\r\n"));
  EXPECT_EQ(run_program({pxc_path(), "-F", dir.file("a.rgb"), dir.file("o.jpg")}).status, 0);
}

namespace {

// Starts argv with the descriptors given closed in the program and waits.
int run_with_closed(std::vector<std::string> argv, std::initializer_list<int> closed) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
  return spawn_and_wait(std::move(argv), actions, {});
}

// Runs argv as the user nobody (the test runs as root), in the background.
pid_t start_as_nobody(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Started with its standard streams closed, a program must not get one of
// them for its output: its warnings and -d lines would go into the picture.
TEST_F(OutputFiles, ClosedStandardStreams) {
  ASSERT_TRUE(write_file(dir.file("in.jpg"), jpeg_bytes(make_test_card(64, 48))));
  ASSERT_TRUE(write_file(dir.file("in.ppm"), pnm_bytes(make_test_card(64, 48))));
  ASSERT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), dir.file("plain.ppm")}).status, 0);
  ASSERT_EQ(run_program({pxc_path(), dir.file("in.ppm"), dir.file("plain.jpg")}).status, 0);
  for (std::initializer_list<int> closed : {std::initializer_list<int>{1, 2}, {0, 1, 2}}) {
    EXPECT_EQ(run_with_closed({pxv_path(), "-d", "-d", "-d", "-P", dir.file("in.jpg"),
                               dir.file("out.ppm")},
                              closed),
              0);
    EXPECT_EQ(read_file(dir.file("out.ppm")), read_file(dir.file("plain.ppm")));
    EXPECT_EQ(run_with_closed({pxc_path(), "-d", dir.file("in.ppm"), dir.file("out.jpg")}, closed),
              0);
    EXPECT_EQ(read_file(dir.file("out.jpg")), read_file(dir.file("plain.jpg")));
  }
}

// Twelve runs of twelve pictures into one name at once, and readers among
// them: every pair left, and every pair pxc reads, is one run's data with
// the same run's header.
TEST_F(OutputFiles, ConcurrentPairsNeverMix) {
  const int runs = 12;
  std::vector<std::string> expected(runs);
  for (int i = 0; i < runs; ++i) {
    const std::string in = dir.file("in" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(write_file(in, jpeg_bytes(make_test_card(16 + 8 * i, 40 - 2 * i))));
    ASSERT_EQ(run_program({pxv_path(), "-F", in, dir.file("one" + std::to_string(i) + ".rgb")}).status, 0);
    expected[i] = read_file(dir.file("one" + std::to_string(i) + ".rgb"));
  }
  auto spawn = [](std::vector<std::string> argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  const std::string data = dir.file("pair.rgb");
  for (int round = 0; round < 5; ++round) {
    std::vector<pid_t> writers, readers;
    for (int i = 0; i < runs; ++i) {
      writers.push_back(spawn({pxv_path(), "-F", dir.file("in" + std::to_string(i) + ".jpg"), data}));
      if (round > 0 && i % 3 == 0)
        readers.push_back(spawn({pxc_path(), "-F", data, dir.file("r" + std::to_string(i) + ".jpg")}));
    }
    for (pid_t pid : writers) EXPECT_EQ(wait_for(pid), 0);
    for (size_t r = 0; r < readers.size(); ++r) {
      EXPECT_EQ(wait_for(readers[r]), 0);
      // The picture read is one of the twelve, whole.
      const JpegSummary read = summarize_jpeg(read_file(dir.file("r" + std::to_string(3 * r) + ".jpg")));
      const int i = (read.width - 16) / 8;
      EXPECT_TRUE(i >= 0 && i < runs && read.width == 16 + 8 * i && read.height == 40 - 2 * i)
          << read.width << "x" << read.height;
    }
    const std::string header = read_file(dir.file("pair.fal"));
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(header.c_str(), "F_ALL(V1.00)\r\n%d %d", &width, &height), 2);
    const int i = (width - 16) / 8;
    ASSERT_TRUE(i >= 0 && i < runs) << header;
    EXPECT_EQ(height, 40 - 2 * i);
    EXPECT_EQ(read_file(data), expected[i]) << "round " << round;
    EXPECT_EQ(temporaries_in(dir.path()), 0);
  }
}

// A writable file in a folder where its user may make no file: the run is
// written in the temporary folder and copied over the file only once it
// succeeded, so a failed run leaves it whole, and nothing is left behind.
TEST_F(OutputFiles, InPlaceFileInALockedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the programs as another user";
  const std::string good = jpeg_bytes(make_test_card(64, 48));
  ASSERT_TRUE(write_file(dir.file("in.jpg"), good));
  ASSERT_TRUE(write_file(dir.file("cut.jpg"), good.substr(0, good.size() / 2)));
  ASSERT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), dir.file("plain.ppm")}).status, 0);
  fs::create_directory(dir.file("locked"));
  fs::create_directory(dir.file("tmp"));
  chmod(dir.path().c_str(), 0755);
  chmod(dir.file("locked").c_str(), 0755);
  chmod(dir.file("tmp").c_str(), 0777);
  chmod(dir.file("in.jpg").c_str(), 0644);
  chmod(dir.file("cut.jpg").c_str(), 0644);
  const std::string out = dir.file("locked/out.ppm");
  ASSERT_TRUE(write_file(out, "earlier"));
  ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
  chmod(out.c_str(), 0640);
  struct stat before;
  ASSERT_EQ(stat(out.c_str(), &before), 0);
  const std::vector<std::string> env = {"TMPDIR=" + dir.file("tmp")};
  EXPECT_EQ(wait_for(start_as_nobody({pxv_path(), "-P", dir.file("cut.jpg"), out}, env)), 1);
  EXPECT_EQ(read_file(out), "earlier");
  EXPECT_EQ(wait_for(start_as_nobody({pxv_path(), "-P", dir.file("in.jpg"), out}, env)), 0);
  EXPECT_EQ(read_file(out), read_file(dir.file("plain.ppm")));
  struct stat after;
  ASSERT_EQ(stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.file("locked")), std::set<std::string>{"out.ppm"});
  EXPECT_TRUE(names_in(dir.file("tmp")).empty());
}

// A replaced file keeps its mode but for set-user-ID and set-group-ID; a
// link that another user planted in a sticky, world-writable folder is
// refused, its target untouched; the folder owner's own links are followed.
TEST_F(OutputFiles, ModesAndForeignLinks) {
  ASSERT_TRUE(write_file(dir.file("in.jpg"), jpeg_bytes(make_test_card(64, 48))));
  ASSERT_TRUE(write_file(dir.file("out.ppm"), "earlier"));
  chmod(dir.file("out.ppm").c_str(), 06755);
  ASSERT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), dir.file("out.ppm")}).status, 0);
  EXPECT_EQ(mode_of(dir.file("out.ppm")), 0755u);

  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another owner";
  fs::create_directory(dir.file("shared"));
  chmod(dir.file("shared").c_str(), 01777);
  ASSERT_TRUE(write_file(dir.file("target"), "target"));
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("shared/foreign").c_str()), 0);
  ASSERT_EQ(lchown(dir.file("shared/foreign").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("shared/own").c_str()), 0);
  for (const char* option : {"-P", "-F"}) {
    RunResult r = run_program({pxv_path(), option, dir.file("in.jpg"), dir.file("shared/foreign")});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_EQ(r.err, pxv_banner + pxv_path() + ": Can't open " + dir.file("shared/foreign") + "\n");
    EXPECT_EQ(read_file(dir.file("target")), "target");
    EXPECT_EQ(names_in(dir.file("shared")), (std::set<std::string>{"foreign", "own"}));
  }
  EXPECT_EQ(run_program({pxv_path(), "-P", dir.file("in.jpg"), dir.file("shared/own")}).status, 0);
  EXPECT_EQ(read_file(dir.file("target")), read_file(dir.file("out.ppm")));
}
