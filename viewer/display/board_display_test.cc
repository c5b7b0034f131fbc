// The scrolling board displays in one process that shows image after
// image: each image gets a fresh record of its module, so a short image
// after a tall one does not scroll.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "viewer/display/hpf_display.h"
#include "viewer/display/shazou_display.h"

namespace {

// Shows a gray image of height rows, 16 wide, and returns the board's
// display start once the last row is on the screen.
uint16_t show(void (*select)(DecodeContext&), int32_t height) {
  pc98::power_up();  // as pxv's main does
  DecodeContext ctx;
  ctx.settings.no_key_wait = true;
  ctx.width = 16;
  ctx.height = height;
  ctx.output_space = ColorSpace::Grayscale;
  ctx.converted_components = ctx.delivered_components = 1;
  select(ctx);
  ctx.module->open_output(ctx);
  std::vector<uint8_t> row(16, 0x80);
  std::vector<uint8_t*> rows(8, row.data());
  RowBatch batch{{rows.data()}};
  for (int32_t done = 0; done < height; done += 8)
    ctx.module->write_rows(ctx, static_cast<int16_t>(std::min(8, height - done)), batch);
  const uint16_t start = pc98::machine().board()->display_start();
  ctx.module->close_output(ctx);
  return start;
}

void short_after_tall(void (*select)(DecodeContext&)) {
  EXPECT_NE(show(select, 500), 0);
  EXPECT_EQ(show(select, 100), 0);
}

}  // namespace

TEST(BoardDisplays, HpfStartsEachImageAfresh) { short_after_tall(select_hpf_display); }

TEST(BoardDisplays, ShazouStartsEachImageAfresh) { short_after_tall(select_shazou_display); }
