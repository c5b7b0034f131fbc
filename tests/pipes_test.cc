// The conventions of the Unix picture tools, end to end: "-" for standard
// input and output, so a conversion fits in a pipe, byte for byte as the
// file forms; the refusals where "-" cannot stand; no picture written to a
// terminal; --help and --version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/targa_fixture.h"
#include "tests/support/test_support.h"

namespace {

const char pxv_banner[] = "PXV 1.00  JPEG viewer and converter for the PC-9801\n";
const char pxc_banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";

// Exit status of argv run with standard output (and input) a terminal;
// the error stream goes to err_path.
int run_on_terminal(std::vector<std::string> argv, const std::string& err_path) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, slave, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addclose(&actions, slave);
  posix_spawn_file_actions_addclose(&actions, master);
  const int status = spawn_and_wait(std::move(argv), actions, {slave});
  close(master);
  return status;
}

class Pipes : public testing::Test {
 protected:
  void SetUp() override {
    jpeg = dir.file("card.jpg");
    ASSERT_TRUE(write_jpeg(jpeg, make_test_card(96, 72)));
  }
  // Runs a shell pipeline; $1, $2... are args.
  RunResult shell(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"/bin/bash", "-c", script, "-"});
    return run_program(args);
  }
  TempDir dir;
  std::string jpeg;
};

}  // namespace

TEST_F(Pipes, ViewerIntoEncoder) {
  ASSERT_EQ(run_program({pxv_path(), "-P", jpeg, dir.file("two.ppm")}).status, 0);
  ASSERT_EQ(run_program({pxc_path(), dir.file("two.ppm"), dir.file("two.jpg")}).status, 0);
  RunResult r = shell("\"$1\" -P \"$3\" - | \"$2\" - \"$4\"; exit $((PIPESTATUS[0] | PIPESTATUS[1]))",
                      {pxv_path(), pxc_path(), jpeg, dir.file("piped.jpg")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("piped.jpg")), read_file(dir.file("two.jpg")));
}

// "-" as the input: pxv's JPEG for every file writer, and any input pxc
// can tell by its first byte (or take with -T); the outputs are those of
// the file forms.
TEST_F(Pipes, StandardInput) {
  const std::string bytes = read_file(jpeg);
  for (const char* option : {"-F", "-i", "-G", "-P", "-T"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(run_program({pxv_path(), option, jpeg, dir.file("file.out")}).status, 0);
    RunResult r = run_program({pxv_path(), option, "-", dir.file("piped.out")}, bytes);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("piped.out")), read_file(dir.file("file.out")));
    for (const char* ext : {".fal", ".ipr"})
      EXPECT_EQ(read_file(dir.file(std::string("piped") + ext)),
                read_file(dir.file(std::string("file") + ext)));
  }

  ASSERT_EQ(run_program({pxv_path(), "-G", jpeg, dir.file("in.gif")}).status, 0);
  ASSERT_EQ(run_program({pxv_path(), "-P", jpeg, dir.file("in.ppm")}).status, 0);
  ASSERT_EQ(run_program({pxv_path(), "-T", jpeg, dir.file("in.tga")}).status, 0);
  TargaFixture with_id{.id = "made by hand", .image_type = 3, .width = 4, .height = 2,
                       .pixel_bits = 8, .pixels = "abcdefgh"};
  ASSERT_TRUE(write_file(dir.file("id.tga"), targa_bytes(with_id)));
  const struct {
    std::vector<std::string> options;
    const char* input;
  } inputs[] = {{{}, "in.gif"}, {{}, "in.ppm"}, {{}, "in.tga"}, {{"-T"}, "id.tga"}};
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.input);
    std::vector<std::string> file_args = {pxc_path()}, pipe_args = {pxc_path()};
    file_args.insert(file_args.end(), in.options.begin(), in.options.end());
    pipe_args.insert(pipe_args.end(), in.options.begin(), in.options.end());
    file_args.insert(file_args.end(), {dir.file(in.input), dir.file("file.jpg")});
    pipe_args.insert(pipe_args.end(), {"-", dir.file("piped.jpg")});
    RunResult file = run_program(file_args);
    RunResult piped = run_program(pipe_args, read_file(dir.file(in.input)));
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
    EXPECT_EQ(read_file(dir.file("piped.jpg")), read_file(dir.file("file.jpg")));
  }
}

// "-" as the output of a one-file kind: the picture is all that standard
// output holds, the progress display goes nowhere.
TEST_F(Pipes, StandardOutput) {
  for (const char* option : {"-G", "-P", "-T"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(run_program({pxv_path(), option, jpeg, dir.file("file.out")}).status, 0);
    RunResult r = run_program({pxv_path(), option, jpeg, "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, pxv_banner);
    EXPECT_TRUE(r.out == read_file(dir.file("file.out")));
  }
  ASSERT_EQ(run_program({pxv_path(), "-P", jpeg, dir.file("in.ppm")}).status, 0);
  ASSERT_EQ(run_program({pxc_path(), "-o", dir.file("in.ppm"), dir.file("file.jpg")}).status, 0);
  RunResult r = run_program({pxc_path(), "-o", dir.file("in.ppm"), "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, pxc_banner);
  EXPECT_TRUE(r.out == read_file(dir.file("file.jpg")));
}

// Where "-" cannot stand, one line says why, status 2, nothing is made.
TEST_F(Pipes, WhereMinusCannotStand) {
  ASSERT_EQ(run_program({pxv_path(), "-P", jpeg, dir.file("in.ppm")}).status, 0);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{pxv_path(), "-F", jpeg, "-"},
       pxv_banner + pxv_path() +
           ": -F writes a header file beside its output and needs the output's name, not -\n"},
      {{pxv_path(), "-i", jpeg, "-"},
       pxv_banner + pxv_path() +
           ": -i writes a header file beside its output and needs the output's name, not -\n"},
      {{pxv_path(), "-H", jpeg, "-"},
       pxv_banner + pxv_path() + ": a screen output writes no file; - names none\n"},
      {{pxc_path(), "-F", "-", dir.file("o.jpg")},
       pxc_banner + pxc_path() +
           ": -F reads a header file beside its input and needs the input's name, not -\n"},
      {{pxc_path(), "-i", "-", dir.file("o.jpg")},
       pxc_banner + pxc_path() +
           ": -i reads a header file beside its input and needs the input's name, not -\n"},
  };
  for (const auto& c : cases) {
    RunResult r = run_program(c.args, read_file(dir.file("in.ppm")));
    EXPECT_EQ(r.status, 2) << c.args[1];
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(file_exists(dir.file("o.jpg")));

  // A picture is never written to a terminal.
  const std::string refusal = ": will not write a picture to a terminal; redirect standard output\n";
  EXPECT_EQ(run_on_terminal({pxv_path(), "-P", jpeg, "-"}, dir.file("err")), 2);
  EXPECT_EQ(read_file(dir.file("err")), pxv_banner + pxv_path() + refusal);
  EXPECT_EQ(run_on_terminal({pxc_path(), dir.file("in.ppm"), "-"}, dir.file("err")), 2);
  EXPECT_EQ(read_file(dir.file("err")), pxc_banner + pxc_path() + refusal);
}

TEST_F(Pipes, HelpAndVersion) {
  const struct {
    std::string program;
    std::string banner;
    std::vector<std::string> help_says;  // beyond the usage
  } programs[] = {
      {pxv_path(), pxv_banner,
       {"The input is a JPEG or any picture pxc reads", "The output is FAL", ".png PNG, .gif GIF,\n.ppm .pgm .pnm PPM, .tga Targa, .mag MAG",
        "PC98_* variables", "man pxv"}},
      {pxc_path(), pxc_banner,
       {"    '-I'\t\t\t", "    '-d'\t\t\tShow the input readers' warnings.\n", "man pxc"}},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    RunResult usage = run_program({p.program, "-?"});
    ASSERT_EQ(usage.status, 2);
    RunResult help = run_program({p.program, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // -? prints the usage after the banner; --help the same, and more.
    EXPECT_TRUE((p.banner + help.out).starts_with(usage.err)) << help.out;
    for (const std::string& said : p.help_says)
      EXPECT_NE(help.out.find(said, usage.err.size() - p.banner.size()), std::string::npos)
          << said;
    RunResult version = run_program({p.program, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, p.banner);
    EXPECT_EQ(version.err, "");
    // Among other options: the banner came first, as on every run.
    RunResult later = run_program({p.program, "-d", "--help", "in", "out"});
    EXPECT_EQ(later.status, 0);
    EXPECT_EQ(later.out, help.out);
    EXPECT_EQ(later.err, p.banner);
  }
}

namespace {

// The snapshots a run left (shot-1.png, shot-2.png, ...), in order.
std::vector<std::string> snapshots(const TempDir& dir, const std::string& prefix) {
  std::vector<std::string> shots;
  for (int n = 1; file_exists(dir.file(prefix + std::to_string(n) + ".png")); ++n)
    shots.push_back(read_file(dir.file(prefix + std::to_string(n) + ".png")));
  return shots;
}

// Runs pxv args in a session of its own whose controlling terminal is a
// pseudo-terminal on which typed was typed first; standard input is the
// pipe that data is written into.
int run_with_terminal_keys(const std::vector<std::string>& args, const std::string& data,
                           const std::string& typed, const std::vector<std::string>& env) {
  int master, slave, in[2];
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(in) != 0) return -1;
  std::vector<std::string> owned_env;
  for (char** e = environ; *e; ++e) owned_env.push_back(*e);
  owned_env.insert(owned_env.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : owned_env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int null = open("/dev/null", O_WRONLY);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(in[0], 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd : {in[0], in[1], master, slave, null}) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(slave);
  close(null);
  if (write(master, typed.data(), typed.size()) < 0) return -1;
  signal(SIGPIPE, SIG_IGN);
  if (write(in[1], data.data(), data.size()) < 0) return -1;
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A screen output may read its JPEG from "-"; its keys then come from the
// controlling terminal, never from the rest of the stream. Browsing a tall
// picture shows where the keys came from.
TEST_F(Pipes, ScreenOutputFromStandardInput) {
  const std::string tall = dir.file("tall.jpg");
  ASSERT_TRUE(write_jpeg(tall, make_test_card(320, 600)));
  const std::string keys = "\x1b[B\x1b[B\x1b[B ";
  const auto env = [&](const std::string& prefix) {
    return std::vector<std::string>{"PC98_SCREEN=none", "PC98_SNAPSHOT=" + dir.file(prefix + "#.png")};
  };
  // Keys from standard input, the JPEG named: the way it has always worked.
  ASSERT_EQ(run_program({pxv_path(), "-W", tall}, keys, env("named-")).status, 0);
  const std::vector<std::string> browsed = snapshots(dir, "named-");
  ASSERT_GT(browsed.size(), 1u);
  ASSERT_EQ(run_program({pxv_path(), "-W", tall}, "", env("ended-")).status, 0);
  const std::vector<std::string> ended = snapshots(dir, "ended-");
  ASSERT_EQ(ended.size(), 1u);

  // The keys behind the JPEG on the stream are no keys: without a
  // terminal the keys have ended at once. (Sequences a keyboard skips keep
  // the keys past any buffer that holds the JPEG's last bytes.)
  std::string filler;
  for (int i = 0; i < 30000; ++i) filler += "\x1b[0m";
  RunResult stream = run_program({"/usr/bin/setsid", "-w", pxv_path(), "-W", "-"},
                                 read_file(tall) + filler + keys, env("stream-"));
  EXPECT_EQ(stream.status, 0) << stream.err;
  EXPECT_TRUE(snapshots(dir, "stream-") == ended);

  // Typed on the controlling terminal they browse as before.
  EXPECT_EQ(run_with_terminal_keys({pxv_path(), "-W", "-"}, read_file(tall), keys, env("typed-")),
            0);
  EXPECT_TRUE(snapshots(dir, "typed-") == browsed);
}
