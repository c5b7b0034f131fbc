// The three board displays (-H HPF, -S SPF, -Z 写像) run as a user runs
// them, on the emulated machine: the screen read back from its snapshot at
// the end-of-image key wait and compared with what pxv -P decodes from the
// same file, and the boards' registers read back from the machine's trace
// after the program has ended.
#include <gtest/gtest.h>

#include "platform/pc98/hpf_board.h"
#include "platform/pc98/shazou_board.h"
#include "platform/pc98/spf_board.h"
#include "tests/support/machine_replay.h"
#include "tests/support/test_support.h"

namespace {

struct Board {
  const char* option;
  const char* name;
  bool scrolls;  // HPF and 写像; SPF writes over
};
const Board boards[] = {{"-H", "HPF", true}, {"-S", "SPF", false}, {"-Z", "写像", true}};

std::string test_jpeg(const TempDir& dir, int width, int height, int components = 3,
                      const JpegOptions& options = {}) {
  const std::string path = dir.file("card-" + std::to_string(width) + "x" +
                                    std::to_string(height) + "-" +
                                    std::to_string(components) + ".jpg");
  if (!file_exists(path)) write_jpeg(path, make_test_card(width, height, components), options);
  return path;
}

// What pxv -P decodes from jpeg with the extra options: the pixels the
// displays must show.
Image decoded(const TempDir& dir, const std::string& jpeg,
              const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv = {pxv_path(), "-P"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(jpeg);
  argv.push_back(dir.file("reference.pnm"));
  RunResult r = run_program(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_pnm(dir.file("reference.pnm"));
}

struct Shown {
  RunResult run;
  Image screen;  // the snapshot at the key wait; empty when none was taken
};

Shown show(const TempDir& dir, const Board& board, const std::string& jpeg,
           const std::vector<std::string>& options = {},
           const std::vector<std::string>& env = {}) {
  const std::string shot = dir.file("screen.png");
  std::remove(shot.c_str());
  std::vector<std::string> argv = {pxv_path(), board.option};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(jpeg);
  std::vector<std::string> environment = {"PC98_SNAPSHOT=" + shot};
  environment.insert(environment.end(), env.begin(), env.end());
  Shown shown;
  shown.run = run_program(argv, "", environment);
  if (file_exists(shot)) shown.screen = read_png(shot);
  return shown;
}

// The screen as it must look: line L shows image row row_of(L) (none when
// negative), placed from screen column first_column on and starting at
// image column column_offset; everything else black.
template <typename RowOf>
Image expected_screen(const Image& image, int first_column, int column_offset, RowOf row_of) {
  Image screen;
  screen.width = 640;
  screen.height = 400;
  screen.pixels.assign(640 * 400 * 3, 0);
  for (int line = 0; line < 400; ++line) {
    const int row = row_of(line);
    if (row < 0) continue;
    for (int c = first_column; c < 640 && c - first_column + column_offset < image.width; ++c) {
      const uint8_t* from = image.at(c - first_column + column_offset, row);
      uint8_t* to = screen.at(c, line);
      for (int k = 0; k < 3; ++k) to[k] = from[image.components == 1 ? 0 : k];
    }
  }
  return screen;
}

// Pixels that differ, with the first of them named.
std::string differences(const Image& got, const Image& want) {
  if (got.width != want.width || got.height != want.height) return "no 640x400 screen";
  int wrong = 0;
  std::string first;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      const uint8_t* a = got.at(x, y);
      const uint8_t* b = want.at(x, y);
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
      if (wrong++ == 0)
        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]) +
                " for " + std::to_string(b[0]) + "," + std::to_string(b[1]) + "," +
                std::to_string(b[2]);
    }
  }
  return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, " + first;
}

// The rows a 400-line screen ends with for an image of height rows, top
// line first.
int final_row(const Board& board, int height, int line) {
  if (height <= 400) {
    const int top = (400 - height) / 2;
    return line >= top && line < top + height ? line - top : -1;
  }
  // Scrolled: the last 400 rows from the top. Written over: the last row
  // that went to this line.
  if (board.scrolls) return height - 400 + line;
  return (height - 1 - line) / 400 * 400 + line;
}

}  // namespace

TEST(BoardDisplays, PhotoShownPixelForPixel) {
  TempDir dir;
  const std::string jpeg = test_jpeg(dir, 640, 400);
  const Image image = decoded(dir, jpeg);
  for (const Board& board : boards) {
    Shown shown = show(dir, board, jpeg);
    ASSERT_EQ(shown.run.status, 0) << board.name << ": " << shown.run.err;
    EXPECT_EQ(shown.run.out, "\x07\n") << board.name;  // the bell line
    EXPECT_EQ(differences(shown.screen,
                          expected_screen(image, 0, 0, [](int line) { return line; })),
              "")
        << board.name;
  }
}

TEST(BoardDisplays, PlacementAndStartColumn) {
  struct Case {
    int width, height;
    std::vector<std::string> options;
    int first_column, column_offset;
  } cases[] = {
      {639, 400, {}, 0, 0},  // screen column 639 stays blank
      {1, 1, {}, 319, 0},    // on line 199
      {2, 3, {}, 319, 0},
      {700, 40, {"-x", "60"}, 0, 60},
      {700, 40, {"-x", "61"}, 0, 0},  // 700 < 701
      // Columns that would read outside the row are taken as 0.
      {700, 40, {"-x", "-5"}, 0, 0},
      {700, 40, {"-x", "32200"}, 0, 0},
      // Past 16 bits a number is not wrapped (65596 would be 60).
      {700, 40, {"-x", "65596"}, 0, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string jpeg = test_jpeg(dir, c.width, c.height);
    const Image image = decoded(dir, jpeg);
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             (c.options.empty() ? "" : " -x " + c.options[1]);
    for (const Board& board : boards) {
      Shown shown = show(dir, board, jpeg, c.options);
      ASSERT_EQ(shown.run.status, 0) << board.name << " " << what << ": " << shown.run.err;
      EXPECT_EQ(differences(shown.screen,
                            expected_screen(image, c.first_column, c.column_offset,
                                            [&](int line) {
                                              return final_row(board, c.height, line);
                                            })),
                "")
          << board.name << " " << what;
    }
  }
}

// HPF and 写像 scroll once the screen has filled and end on the last 400
// rows; SPF writes each row over line row mod 400. The display starts come
// from the trace: one per scroll, from the 400th row on, none for the last.
TEST(BoardDisplays, TallImages) {
  TempDir dir;
  const std::string trace = dir.file("trace.txt");
  for (int height : {401, 500, 800, 1000}) {
    const std::string jpeg = test_jpeg(dir, 24, height);
    const Image image = decoded(dir, jpeg);
    for (const Board& board : boards) {
      Shown shown = show(dir, board, jpeg, {}, {"PC98_TRACE=" + trace});
      ASSERT_EQ(shown.run.status, 0) << board.name << " " << height << ": " << shown.run.err;
      EXPECT_EQ(differences(shown.screen, expected_screen(image, 308, 0,
                                                          [&](int line) {
                                                            return final_row(board, height, line);
                                                          })),
                "")
          << board.name << " height " << height;

      Replay replay = replay_trace(trace);
      ASSERT_TRUE(replay.read);
      std::vector<uint16_t> want;
      if (board.scrolls)
        for (int k = 1; k <= height - 400; ++k) want.push_back(static_cast<uint16_t>(k % 400));
      // HPF's restore clears its registers, display start 0, before a Y
      // address is set again.
      std::vector<uint16_t> got = replay.display_starts;
      if (got.size() == want.size() + 1 && got.back() == 0) got.pop_back();
      EXPECT_EQ(got, want) << board.name << " height " << height;
      EXPECT_EQ(pc98::machine().board()->display_start(), 0) << board.name << " restored";
    }
  }
}

// From row 32767 on a signed 16-bit row counter would turn negative and
// send rows to no line at all.
TEST(BoardDisplays, ImagesOf32768RowsAndMoreEndOnTheirLastRows) {
  TempDir dir;
  const int height = 40001;
  const std::string jpeg = test_jpeg(dir, 8, height);
  const Image image = decoded(dir, jpeg);
  for (const Board& board : boards) {
    Shown shown = show(dir, board, jpeg);
    ASSERT_EQ(shown.run.status, 0) << board.name << ": " << shown.run.err;
    EXPECT_EQ(differences(shown.screen, expected_screen(image, 316, 0,
                                                        [&](int line) {
                                                          return final_row(board, height, line);
                                                        })),
              "")
        << board.name;
  }
}

// Gray rows go out as red = green = blue; colour indexes (-q) through the
// colour map, as the file writers translate them.
TEST(BoardDisplays, GrayAndColourMappedRows) {
  struct Case {
    int components;
    std::vector<std::string> options;
  } cases[] = {
      {1, {}},
      {3, {"-g"}},
      {3, {"-q", "16"}},
      {3, {"-q", "200", "-D"}},
      {1, {"-q", "8"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string jpeg = test_jpeg(dir, 96, 64, c.components);
    const Image image = decoded(dir, jpeg, c.options);
    std::string what = std::to_string(c.components) + " components";
    for (const std::string& o : c.options) what += " " + o;
    ASSERT_EQ(image.components, c.components == 1 || c.options[0] == "-g" ? 1 : 3) << what;
    for (const Board& board : boards) {
      Shown shown = show(dir, board, jpeg, c.options);
      ASSERT_EQ(shown.run.status, 0) << board.name << " " << what << ": " << shown.run.err;
      EXPECT_EQ(differences(shown.screen,
                            expected_screen(image, 272, 0,
                                            [](int line) {
                                              return line >= 168 && line < 232 ? line - 168 : -1;
                                            })),
                "")
          << board.name << " " << what;
    }
  }
}

// The board and the PC-9801's layers while the picture is up and after the
// restore, with the end wait and with -n (no bell line, no wait).
TEST(BoardDisplays, SetUpAndRestore) {
  TempDir dir;
  const std::string jpeg = test_jpeg(dir, 16, 16);
  const std::string trace = dir.file("trace.txt");
  for (const Board& board : boards) {
    for (bool no_wait : {false, true}) {
      // HPF's D3h bit 7 is cleared at set-up and set again at restore only
      // when it was set.
      for (int d3 : {0x80, 0x00}) {
        if (d3 == 0 && board.option[1] != 'H') continue;
        const std::string what = std::string(board.name) + (no_wait ? " -n" : "") +
                                 " D3h " + std::to_string(d3);
        pc98::Settings settings;
        settings.hpf_d3 = static_cast<uint8_t>(d3);
        Shown shown = show(dir, board, jpeg, no_wait ? std::vector<std::string>{"-n"}
                                                     : std::vector<std::string>{},
                           {"PC98_TRACE=" + trace, "PC98_HPF_D3=" + std::to_string(d3)});
        ASSERT_EQ(shown.run.status, 0) << what << ": " << shown.run.err;
        EXPECT_EQ(shown.run.out, no_wait ? "" : "\x07\n") << what;
        EXPECT_EQ(shown.screen.width, no_wait ? 0 : 640) << what << ": a snapshot means a wait";

        // While the picture is up.
        if (!no_wait) {
          ASSERT_TRUE(replay_trace(trace, settings, true).read);
          const pc98::Machine& m = pc98::machine();
          ASSERT_NE(m.board(), nullptr) << what;
          EXPECT_TRUE(m.board()->shows_picture()) << what;
          EXPECT_EQ(m.text().shown(), board.option[1] == 'Z') << what;
        }

        ASSERT_TRUE(replay_trace(trace, settings).read);
        const pc98::Machine& m = pc98::machine();
        ASSERT_NE(m.board(), nullptr) << what;
        EXPECT_FALSE(m.board()->shows_picture()) << what;
        EXPECT_TRUE(m.text().shown()) << what;
        EXPECT_FALSE(m.graphics().display_on()) << what;
        EXPECT_EQ(m.board()->display_start(), 0) << what;
        if (auto* hpf = dynamic_cast<const pc98::HpfBoard*>(m.board())) {
          EXPECT_EQ(hpf->control(), 0x01) << what << ": bit 0 stays set";
          EXPECT_EQ(hpf->d3(), settings.hpf_d3) << what;
          EXPECT_EQ(hpf->ee(), 0xC0) << what;
        } else if (auto* spf = dynamic_cast<const pc98::SpfBoard*>(m.board())) {
          EXPECT_EQ(spf->register_value(0x1E), 0x8C) << what;
          EXPECT_EQ(spf->register_value(0x09), 0x0F) << what;
        } else if (auto* shazou = dynamic_cast<const pc98::ShazouBoard*>(m.board())) {
          EXPECT_EQ(shazou->control(), 0x0084) << what << ": bit 2 stays set";
          EXPECT_EQ(shazou->d8(), 0) << what;
        }
      }
    }
  }
}

// Ctrl-Break while the image decodes: the handler is served at the next
// DOS call (a read of the JPEG, or one of the decoder's trace lines; -d -d
// -d prints one per restart marker, which tells the test when to press
// it), restores the board and the text layer and ends with status 1,
// before the rest of the image and without the bell line.
TEST(BoardDisplays, CtrlBreakDuringTheDecode) {
  TempDir dir;
  JpegOptions options;
  options.restart_rows = 1;
  const int height = 2000;
  const std::string jpeg = test_jpeg(dir, 64, height, 3, options);
  const std::string trace = dir.file("trace.txt");
  for (const Board& board : boards) {
    RunResult r = run_program_interrupted({pxv_path(), "-d", "-d", "-d", board.option, jpeg},
                                          "RST3", {"PC98_TRACE=" + trace});
    ASSERT_EQ(r.status, 1) << board.name << ": " << r.err.substr(r.err.size() - 300);
    EXPECT_EQ(r.out, "") << board.name;
    size_t restarts = 0;
    for (size_t at = 0; (at = r.err.find("RST", at)) != std::string::npos; ++at) ++restarts;
    EXPECT_LT(restarts, height / 16 - 1) << board.name << ": the decode went on to its end";

    ASSERT_TRUE(replay_trace(trace).read);
    const pc98::Machine& m = pc98::machine();
    ASSERT_NE(m.board(), nullptr);
    EXPECT_FALSE(m.board()->shows_picture()) << board.name;
    EXPECT_TRUE(m.text().shown()) << board.name;
    EXPECT_EQ(m.board()->display_start(), 0) << board.name;
  }
}
