// pxv -f's stage and its EXIF reading on any bytes: the first nine give
// a source picture's size (each side 1 to 96: enough rows for the window
// to wrap round), a fitted size within it (shape not kept: the stage takes
// any), the components, the source's batch size and, for one input in
// four, two workers to resample; the rest is an APP1 marker's body, whose
// orientation (libexif's reading of it) turns the fitted picture.
#include <algorithm>
#include <vector>

#include "common/error_reporter.h"
#include "common/run_arena.h"
#include "fuzz/fuzz_support.h"
#include "viewer/fit/exif_orientation.h"
#include "viewer/fit/picture_fit.h"

namespace {

int32_t side(InputBytes& in, int32_t most) { return in.le16() % most + 1; }

void discard(void*, int16_t, const RowBatch&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in(data, size);
  const PictureSize source{side(in, 96), side(in, 96)};
  const PictureSize stored{side(in, source.width), side(in, source.height)};
  const uint8_t shape = in.byte();
  const int16_t components = shape % 3 == 0 ? 1 : shape % 3 == 1 ? 3 : 4;
  const int batch = shape / 3 % 32 + 1;
  const int16_t workers = (shape & 0xC0) == 0xC0 ? 2 : 0;
  const Orientation orientation = exif_orientation(in.rest(), in.rest_size());
  const PictureSize fitted = turned_size(stored, orientation);
  std::vector<uint8_t> plane(static_cast<size_t>(source.width) * batch);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 37);
  std::vector<uint8_t*> rows(static_cast<size_t>(batch));
  for (int r = 0; r < batch; ++r) rows[r] = plane.data() + static_cast<size_t>(r) * source.width;
  RowBatch batch_rows{};
  for (int c = 0; c < components; ++c) batch_rows.component[c] = rows.data();
  RunArena arena;
  ErrorReporter reporter;
  try {
    PictureFit& fit = fit_open(arena, reporter,
                               {source, components, components != 4, orientation, fitted, workers},
                               {discard, nullptr});
    for (int32_t y = 0; y < source.height; y += batch)
      fit_write_rows(fit, static_cast<int16_t>(std::min<int32_t>(batch, source.height - y)), batch_rows);
    fit_close(fit);
  } catch (const FuzzStop&) {
  }
  return 0;
}
