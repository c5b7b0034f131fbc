// Image after image through decode_run in one process, as the fuzz targets
// run them: each run makes its module's record afresh, so nothing that one
// image leaves in its module (a colour map, a row form, the progress marks'
// state, a board's scroll counters) reaches the next.
#include "viewer/decode_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/output_files.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "tests/support/test_support.h"

namespace {

struct Options {
  bool map_colors = false;  // -q 16
};

class DecodeRuns : public testing::Test {
 protected:
  DecodeRuns() { pc98::power_up(); }  // as pxv's main does

  // Everything the run put out: the output file and the header beside it,
  // standard output (the progress display), and for a board what it shows.
  std::string decode(OutputKind kind, const std::string& jpeg, Options options) {
    ErrorReporter reporter;
    DecodeContext ctx;
    ctx.errors = &reporter;
    if (options.map_colors) {
      ctx.map_colors = true;
      ctx.wanted_colors = 16;
    }
    ctx.settings.output_kind = kind;
    ctx.settings.no_key_wait = true;
    const std::string output_name = dir.file("out.rgb");
    ctx.settings.output_name = output_name;
    ctx.in_file = std::fopen(jpeg.c_str(), "rb");
    if (!is_display_kind(kind)) ctx.out_file = std::fopen(output_name.c_str(), "wb");
    testing::internal::CaptureStdout();
    decode_run(ctx);
    EXPECT_TRUE(commit_run_outputs());  // the header file, made an output of the run
    std::string result = testing::internal::GetCapturedStdout();
    std::fclose(ctx.in_file);
    if (ctx.out_file != nullptr) {
      std::fclose(ctx.out_file);
      result += "|" + read_file(output_name);
      for (const char* header : {"out.fal", "out.ipr"})
        if (file_exists(dir.file(header))) result += "|" + read_file(dir.file(header));
    } else {
      const pc98::Board* board = pc98::machine().board();
      std::vector<uint8_t> picture(640 * 400 * 3);
      board->compose(picture.data());
      result += "|" + std::to_string(board->display_start()) + "|" +
                std::string(picture.begin(), picture.end());
    }
    return result;
  }

  TempDir dir;
};

}  // namespace

// The short image alone, then a tall colour-mapped one, then the short one
// again: it comes out as it did the first time.
TEST_F(DecodeRuns, EachRunStartsClean) {
  const std::string tall = dir.file("tall.jpg"), short_one = dir.file("short.jpg");
  ASSERT_TRUE(write_jpeg(tall, make_test_card(48, 520)));
  ASSERT_TRUE(write_jpeg(short_one, make_test_card(40, 30)));
  const struct {
    OutputKind kind;
    const char* name;
  } kinds[] = {{OutputKind::FAL, "FAL"}, {OutputKind::IPR, "IPR"},   {OutputKind::GIF, "GIF"},
               {OutputKind::PPM, "PPM"}, {OutputKind::Targa, "Targa"}, {OutputKind::HPF, "HPF"}};
  for (const auto& k : kinds) {
    const std::string alone = decode(k.kind, short_one, {});
    const std::string first = decode(k.kind, tall, {.map_colors = true});
    // Whole pictures: too long to print when they differ.
    EXPECT_FALSE(first == alone) << k.name;
    EXPECT_TRUE(decode(k.kind, short_one, {}) == alone) << k.name;
  }
}
