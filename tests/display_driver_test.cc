// The services in a process of their own, as a display module runs in
// pxv: snapshots read back with an independent PNG reader, keys from a
// pipe, the retrace alternation while waiting, Ctrl-Break while waiting,
// the far heap's setting and the trace file.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

RunResult driver(const std::vector<std::string>& args, const std::string& keys = "",
                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {DISPLAY_DRIVER};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, keys, env);
}

// The driver's picture: colour index and analog palette.
int picture_index(int x, int line) { return (line / 25 + x / 40) % 16; }
void picture_colour(int index, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(17 * index);
  rgb[1] = static_cast<uint8_t>(17 * (15 - index));
  rgb[2] = static_cast<uint8_t>(17 * (index * 7 % 16));
}

// The driver's board frame.
void board_colour(int x, int line, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(x);
  rgb[1] = static_cast<uint8_t>(line);
  rgb[2] = static_cast<uint8_t>(x + 3 * line);
}

// Pixels of shot that differ from what expected gives, counted.
template <typename Expected>
int wrong_pixels(const Image& shot, Expected expected) {
  int wrong = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint8_t want[3];
      expected(x, y, want);
      const uint8_t* got = shot.at(x, y);
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
    }
  }
  return wrong;
}

}  // namespace

TEST(DisplayDriver, KeysFromAPipe) {
  RunResult bios = driver({"keys", "bios", "8"}, "\x1b[A\x1b[B \n\x1bq");
  ASSERT_EQ(bios.status, 0) << bios.err;
  // Up, down, space, Return, Esc, q; then the input has ended: Esc.
  EXPECT_EQ(bios.out, "3a 0b\n3d 0a\n34 20\n1c 0d\n00 1b\n10 71\n00 1b\n00 1b\n");

  RunResult dos = driver({"keys", "dos", "4"}, "a\r\x1b");
  ASSERT_EQ(dos.status, 0) << dos.err;
  EXPECT_EQ(dos.out, "61\n0d\n1b\n1b\n");
}

TEST(DisplayDriver, PictureThroughThePlaneWindowScrolled) {
  TempDir dir;
  for (const char* port31 : {"0x00", "0x80"}) {
    for (int s : {0, 1, 199, 399}) {
      const std::string shot = dir.file("shot.png");
      RunResult r = driver({"picture", std::to_string(s)}, "",
                           {"PC98_SNAPSHOT=" + shot, std::string("PC98_PORT31=") + port31});
      ASSERT_EQ(r.status, 0) << r.err;
      Image image = read_png(shot);
      ASSERT_EQ(image.width, 640);
      ASSERT_EQ(image.height, 400);
      EXPECT_EQ(wrong_pixels(image,
                             [&](int x, int y, uint8_t* rgb) {
                               picture_colour(picture_index(x, (s + y) % 400), rgb);
                             }),
                0)
          << "s " << s << ", port 31h " << port31;
    }
  }
}

TEST(DisplayDriver, BoardFramesThroughTheirPorts) {
  TempDir dir;
  struct Case {
    const char* board;
    int start;
    int shown_start;  // SPF has no display start
  } cases[] = {{"hpf", 50, 50}, {"spf", 50, 0}, {"shazou", 123, 123}};
  for (const Case& c : cases) {
    for (const char* slot : {"auto", c.board}) {
      const std::string shot = dir.file(std::string(c.board) + ".png");
      RunResult r = driver({"board", c.board, std::to_string(c.start)}, "",
                           {"PC98_SNAPSHOT=" + shot, std::string("PC98_BOARD=") + slot});
      ASSERT_EQ(r.status, 0) << r.err;
      Image image = read_png(shot);
      ASSERT_EQ(image.width, 640) << c.board;
      EXPECT_EQ(wrong_pixels(image,
                             [&](int x, int y, uint8_t* rgb) {
                               board_colour(x, (c.shown_start + y) % 400, rgb);
                             }),
                0)
          << c.board << " in slot " << slot;
    }
  }
  // With no board in the slot the PC-9801's graphics, off here, show: black.
  const std::string shot = dir.file("none.png");
  ASSERT_EQ(driver({"board", "hpf", "0"}, "", {"PC98_SNAPSHOT=" + shot, "PC98_BOARD=none"}).status, 0);
  EXPECT_EQ(wrong_pixels(read_png(shot), [](int, int, uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = 0; }), 0);
}

TEST(DisplayDriver, PagesAlternateWhileWaiting) {
  TempDir dir;
  const std::string pattern = dir.file("flip-#.png");
  const std::string trace = dir.file("trace.txt");
  RunResult r = driver({"flip"}, "", {"PC98_SNAPSHOT=" + pattern, "PC98_TRACE=" + trace});
  ASSERT_EQ(r.status, 0) << r.err;
  // Two retraces while the first key was awaited, each one flip; none after.
  EXPECT_EQ(r.out, "handler calls 2\nafter unhook 0, page 0\n");
  auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    return [=](int, int, uint8_t* rgb) { rgb[0] = r, rgb[1] = g, rgb[2] = b; };
  };
  EXPECT_EQ(wrong_pixels(read_png(dir.file("flip-1.png")), solid(186, 0, 186)), 0);  // half light
  EXPECT_EQ(wrong_pixels(read_png(dir.file("flip-2.png")), solid(255, 0, 0)), 0);    // page 0

  // The trace: the hook, the key wait, and each interrupt with its duties.
  const std::string text = read_file(trace);
  EXPECT_NE(text.find("int 21 ah=35 al=0a\nint 21 ah=25 al=0a\nin 02 fc\nout 02 f8\nout 64 00\n"
                      "int 21 ah=07\n"
                      "irq 0a\nout a4 01\nout 00 20\nout 00 0b\nin 00 00\nout 64 00\n"
                      "irq 0a\nout a4 00\nout 00 20\nout 00 0b\nin 00 00\nout 64 00\n"
                      "int 21 ah=25 al=0a\nint 21 ah=07\n"),
            std::string::npos)
      << text.substr(text.size() > 600 ? text.size() - 600 : 0);
}

TEST(DisplayDriver, CtrlBreakWhileWaitingRunsTheHandler) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(DISPLAY_DRIVER, DISPLAY_DRIVER, "break", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // Once it waits, the key never comes (stdin stays open): only Ctrl-Break.
  std::string output;
  char buffer[256];
  while (output.find("waiting\n") == std::string::npos) {
    pollfd fd = {out[0], POLLIN, 0};
    ASSERT_GT(poll(&fd, 1, 10000), 0) << output;
    ssize_t n = read(out[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    output.append(buffer, n);
  }
  usleep(50000);  // well inside the wait
  kill(pid, SIGINT);
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  int status = 0;
  waitpid(pid, &status, 0);
  close(in[1]);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output, "waiting\nbreak: restoring\n");
}

TEST(DisplayDriver, FarHeapSetting) {
  struct Case {
    const char* setting;
    const char* size;
    const char* out;
  } cases[] = {
      {"PC98_FARHEAP=1000", "2000", "free 1000\nallocated no\nfree 1000\nfree 1000\n"},
      {"PC98_FARHEAP=64K", "1000", "free 65536\nallocated yes\nfree 64512\nfree 65536\n"},
      // It lowers the free size; it cannot raise it.
      {"PC98_FARHEAP=9999999", "1", "free 393216\nallocated yes\nfree 393184\nfree 393216\n"},
  };
  for (const Case& c : cases) {
    RunResult r = driver({"heap", c.size}, "", {c.setting});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out) << c.setting;
  }
  RunResult bad = driver({"heap", "1"}, "", {"PC98_FARHEAP=lots"});
  EXPECT_NE(bad.err.find("PC98_FARHEAP=lots is not a size"), std::string::npos);
  EXPECT_TRUE(bad.out.starts_with("free 393216\n"));
}
