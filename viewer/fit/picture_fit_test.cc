/*
 * Feeds made-up pictures through the fitting stage and checks the rows that reach its sink. The
 * picture tests mostly go through fit(), which opens a stage, hands it a Planes source batch by
 * batch, closes it and returns what receive() gathered. The test of short and overlong sources
 * works the stage itself, since it must hand over fewer or more rows than the request says.
 * Results are held against a second run with other settings, against letters turned by hand, or
 * against computed values. The last test needs no picture: it sets PX_THREADS and compares the
 * worker count.
 */
#include "viewer/fit/picture_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/fit/band_queue.h"

namespace {

// A source picture, planar, handed to the stage in batches as a decoder
// hands them; what comes out, planar again, and the batches it came in.
struct Planes {
  PictureSize size{};
  int16_t components = 0;
  std::vector<std::vector<uint8_t>> plane;  // a component's rows one after the other

  uint8_t at(int c, int32_t x, int32_t y) const { return plane[c][y * size.width + x]; }
};

// Samples are pushed row by row, the order at() reads them in. The cast keeps the low eight bits,
// so sample should return 0 to 255.
Planes planes_of(PictureSize size, int16_t components, int (*sample)(int x, int y, int c)) {
  Planes p{size, components, std::vector<std::vector<uint8_t>>(components)};
  for (int c = 0; c < components; ++c)
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) p.plane[c].push_back(static_cast<uint8_t>(sample(x, y, c)));
  return p;
}

// The size must be set before the first batch, since receive() takes its width as the length of a
// row; the planes start empty, one for each component.
struct Received {
  Planes picture;
  std::vector<int> batches;
};

// Rows are copied, as the batch's pointers lead into the stage's or the source's memory, and
// appended in order of arrival, so a batch out of turn shows up as wrong pixels.
void receive(void* target, int16_t count, const RowBatch& rows) {
  Received& got = *static_cast<Received*>(target);
  got.batches.push_back(count);
  for (int c = 0; c < got.picture.components; ++c)
    for (int r = 0; r < count; ++r)
      got.picture.plane[c].insert(got.picture.plane[c].end(), rows.component[c][r],
                                  rows.component[c][r] + got.picture.size.width);
}

// How the source hands its rows on: as planes, or as pixels.
enum class Rows { planes, pixels };

// The fitted size is the upright one, sides already swapped where the orientation swaps them. The
// sink runs on this thread, so all rows are in the result once fit_close returns.
Received fit(const Planes& source, PictureSize fitted, Orientation orientation, int16_t workers,
             int source_batch = 16, Rows form = Rows::planes) {
  RunArena arena;
  ErrorReporter errors;
  Received got{{fitted, source.components, std::vector<std::vector<uint8_t>>(source.components)}, {}};
  // Four components are CMYK, which is not filtered in linear light; gray and RGB are.
  const FitRequest request{source.size, source.components, source.components != 4, orientation,
                           fitted, workers};
  PictureFit& stage = fit_open(arena, errors, request, {receive, &got});
  std::vector<uint8_t*> rows[4];
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<const uint8_t*> pixel_rows;
  for (int32_t y = 0; y < source.size.height; y += source_batch) {
    // The last batch may be short: 750 rows in batches of 16 end with one of 14.
    const int count = std::min<int32_t>(source_batch, source.size.height - y);
    if (form == Rows::pixels) {
      pixels.assign(count, {});
      pixel_rows.clear();
      for (int r = 0; r < count; ++r) {
        for (int32_t x = 0; x < source.size.width; ++x)
          for (int c = 0; c < source.components; ++c) pixels[r].push_back(source.at(c, x, y + r));
        // The pointer is taken once the row is full, because push_back may move its samples; the
        // outer vector keeps its length until the next batch.
        pixel_rows.push_back(pixels[r].data());
      }
      fit_write_pixels(stage, static_cast<int16_t>(count), pixel_rows.data());
      continue;
    }
    RowBatch batch{};
    for (int c = 0; c < source.components; ++c) {
      rows[c].clear();
      // The batch's type wants pointers to writable samples, though the stage just reads them.
      for (int r = 0; r < count; ++r)
        rows[c].push_back(const_cast<uint8_t*>(source.plane[c].data()) + (y + r) * source.size.width);
      batch.component[c] = rows[c].data();
    }
    fit_write_rows(stage, static_cast<int16_t>(count), batch);
  }
  fit_close(stage);
  return got;
}

// The unsigned product wraps, and its top byte is the sample, 0 to 255. Neighbours differ widely,
// so a row or column out of place is unlikely to pass unseen.
int noise(int x, int y, int c) {
  return static_cast<int>((x * 7919u + y * 104729u + c * 31u + (x * y) % 97u) * 2654435761u >> 24);
}

// Where upright pixel (u, v) of a width x height upright picture comes
// from in the stored one, as EXIF describes each orientation.
void stored_position(int o, int32_t u, int32_t v, int32_t width, int32_t height, int32_t& x, int32_t& y) {
  // From 5 on the sides are swapped: x runs over the upright height and y over its width. With
  // 60x80 upright and orientation 6, the top left pixel comes from x = 0, y = 59, the bottom left
  // of the stored 80x60.
  switch (o) {
    case 1: x = u, y = v; break;
    case 2: x = width - 1 - u, y = v; break;
    case 3: x = width - 1 - u, y = height - 1 - v; break;
    case 4: x = u, y = height - 1 - v; break;
    case 5: x = v, y = u; break;
    case 6: x = v, y = width - 1 - u; break;
    case 7: x = height - 1 - v, y = width - 1 - u; break;
    default: x = height - 1 - v, y = u; break;
  }
}

TEST(PictureFit, EachOrientationTurnsTheFittedPicture) {
  // A picture that is no two ways alike, fitted from 120x90 to 80x60 (or
  // 60x80 upright when the sides swap): the fitted picture of each
  // orientation is the upright one's, turned as EXIF says.
  const Planes source = planes_of({120, 90}, 3, noise);
  // Equality can be exact because the stage resamples in the stored layout, 80x60 for all eight,
  // and turns afterwards.
  const Received plain = fit(source, {80, 60}, Orientation::upright, 0);
  for (int o = 1; o <= 8; ++o) {
    const Orientation orientation = orientation_of(o);
    const PictureSize upright = turned_size({80, 60}, orientation);
    const Received got = fit(source, upright, orientation, 2);
    // Stops here on a wrong count, since at() below checks no bounds. The product is 4800 whether
    // or not the sides swap.
    ASSERT_EQ(got.picture.plane[0].size(), 80u * 60) << o;
    for (int c = 0; c < 3; ++c)
      for (int32_t v = 0; v < upright.height; ++v)
        for (int32_t u = 0; u < upright.width; ++u) {
          int32_t x, y;
          stored_position(o, u, v, upright.width, upright.height, x, y);
          ASSERT_EQ(got.picture.at(c, u, v), plain.picture.at(c, x, y)) << o << " at " << u << "," << v;
        }
  }
}

TEST(PictureFit, APictureThatKeepsItsSizeIsOnlyTurned) {
  //   a b c
  //   d e f
  const Planes source = planes_of({3, 2}, 1, [](int x, int y, int) { return 'a' + 3 * y + x; });
  // Entry o - 1 holds the upright rows, top to bottom. For 6, the stored left column read upwards,
  // d then a, becomes the top row.
  const char* upright[] = {"abc/def", "cba/fed", "fed/cba", "def/abc",
                           "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
  for (int o = 1; o <= 8; ++o) {
    const Orientation orientation = orientation_of(o);
    const PictureSize size = turned_size({3, 2}, orientation);
    const Received got = fit(source, size, orientation, 0, 1);
    std::string shown;
    for (int32_t v = 0; v < size.height; ++v)
      shown += (v ? "/" : "") + std::string(got.picture.plane[0].begin() + v * size.width,
                                            got.picture.plane[0].begin() + (v + 1) * size.width);
    EXPECT_EQ(shown, upright[o - 1]) << o;
  }
}

TEST(PictureFit, TheSameBytesForAnyNumberOfWorkers) {
  // The plan of the bands leaves the workers out, but the window of source rows is sized by them,
  // so these runs may also differ in how slots are reused.
  const Planes source = planes_of({1000, 750}, 3, noise);
  const Received alone = fit(source, {533, 400}, Orientation::turned_right, 0);
  for (const int16_t workers : {1, 3, 4}) {
    const Received shared = fit(source, {533, 400}, Orientation::turned_right, workers);
    EXPECT_EQ(shared.picture.plane, alone.picture.plane) << workers << " workers";
  }
}

TEST(PictureFit, PixelsComeOutAsPlanes) {
  const struct {
    PictureSize source, fitted;
    int16_t components;
    Orientation orientation;
  } cases[] = {
      {{300, 200}, {120, 80}, 3, Orientation::mirrored},
      {{300, 200}, {80, 120}, 1, Orientation::transversed},
      {{64, 48}, {64, 48}, 4, Orientation::upright},
      {{64, 48}, {48, 64}, 3, Orientation::turned_right},
  };
  for (const auto& c : cases) {
    const Planes source = planes_of(c.source, c.components, noise);
    // Batches of 8 matter for the third case: its planes pass straight to the sink in the source's
    // batches, while its pixels are regrouped by fit_batch_rows. With 16 the two lists of batches
    // would differ.
    const Received planes = fit(source, c.fitted, c.orientation, 2, 8, Rows::planes);
    const Received pixels = fit(source, c.fitted, c.orientation, 2, 8, Rows::pixels);
    EXPECT_EQ(pixels.picture.plane, planes.picture.plane) << c.components;
    EXPECT_EQ(pixels.batches, planes.batches) << c.components;
  }
}

TEST(PictureFit, RowsGoOnInBatchesOfEightTopToBottom) {
  const struct {
    PictureSize source, fitted;
    int16_t components;
    Orientation orientation;
  } cases[] = {
      {{1500, 1125}, {533, 400}, 3, Orientation::upright},
      {{1500, 1125}, {533, 400}, 1, Orientation::mirrored},
      {{1125, 1500}, {533, 400}, 4, Orientation::turned_left},
      {{200, 37}, {100, 19}, 3, Orientation::upright},
      {{30, 20}, {30, 20}, 3, Orientation::upside_down},
  };
  for (const auto& c : cases) {
    const Planes source = planes_of(c.source, c.components, noise);
    // Batches of 13 never line up with the fitted 8, so rows must be held over between calls.
    const Received got = fit(source, c.fitted, c.orientation, 2, 13);
    int32_t rows = 0;
    for (size_t i = 0; i < got.batches.size(); ++i) {
      // The last batch is exempt, as it takes what is left: 19 fitted rows go out as 8, 8 and 3.
      if (i + 1 < got.batches.size()) {
        EXPECT_EQ(got.batches[i], fit_batch_rows);
      }
      rows += got.batches[i];
    }
    EXPECT_EQ(rows, c.fitted.height) << c.source.width;
    EXPECT_EQ(got.picture.plane[c.components - 1].size(), static_cast<size_t>(c.fitted.width) * c.fitted.height);
  }
}

TEST(PictureFit, AnUprightPictureThatFitsPassesAsItComes) {
  const Planes source = planes_of({320, 200}, 3, noise);
  const Received got = fit(source, {320, 200}, Orientation::upright, 2, 16);
  EXPECT_EQ(got.picture.plane, source.plane);
  // 200 rows by 16 make twelve full batches and one of 8; regrouped by eight they would be 25.
  EXPECT_EQ(got.batches.size(), 13u);  // the source's own batches
}

TEST(PictureFit, StripesHalvedAreTheLightOfMidGray) {
  // Black and white in equal parts are half the light, which sRGB encodes as about 187.5;
  // averaging the stored values would give 127.5.
  const Planes source = planes_of({1280, 800}, 1, [](int x, int, int) { return x % 2 ? 255 : 0; });
  const Received got = fit(source, {640, 400}, Orientation::upright, 3);
  double sum = 0;
  for (const uint8_t v : got.picture.plane[0]) sum += v;
  EXPECT_NEAR(sum / got.picture.plane[0].size(), 187.5, 0.5);
  // The tolerance admits 187 and 188. Three columns at either side count in the mean alone.
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 3; x < 637; ++x) ASSERT_NEAR(got.picture.at(0, x, y), 187.5, 0.5) << x << "," << y;
}

TEST(PictureFit, ASourceThatEndsShortOrRunsOnGivesThePicturesRows) {
  // A source that stops early (its run is failing) or hands more rows than
  // it said: the stage neither waits for rows that never come nor takes
  // rows past the picture. A resampled picture still goes out whole; one
  // only turned or passed on, as far as its rows came.
  for (const int32_t handed : {0, 100, 599, 700}) {
    for (const Orientation orientation : {Orientation::upright, Orientation::upside_down}) {
      for (const PictureSize fitted : {PictureSize{400, 300}, PictureSize{800, 600}}) {
        RunArena arena;
        ErrorReporter errors;
        Received got{{fitted, 3, std::vector<std::vector<uint8_t>>(3)}, {}};
        PictureFit& stage = fit_open(arena, errors, {{800, 600}, 3, true, orientation, fitted, 2},
                                     {receive, &got});
        std::vector<uint8_t> row(800 * 3, 99);
        const uint8_t* rows[1] = {row.data()};
        for (int32_t y = 0; y < handed; ++y) fit_write_pixels(stage, 1, rows);
        fit_close(stage);
        int32_t total = 0;
        for (const int b : got.batches) total += b;
        // Closing runs the bands not yet started on whatever the window holds, so even no rows
        // give 300. Without resampling a bound is all that holds: of 599 upright rows 592 go out,
        // as the last 7 make no whole batch and the picture is not complete.
        if (fitted.width == 400)
          EXPECT_EQ(total, fitted.height) << handed << " rows handed";
        else
          EXPECT_LE(total, std::min(handed, fitted.height)) << handed << " rows handed";
      }
    }
  }
}

// The processors but the decoding one, at most four; PX_THREADS stands
// for the processors.
TEST(BandWorkers, TheProcessorsButOneAndNotMoreThanFour) {
  struct Case {
    const char* setting;  // nullptr: not set
    int16_t expected;     // -1: the cores' count
  };
  const Case cases[] = {{"1", 0}, {"2", 1}, {"4", 3}, {"5", 4}, {"64", 4}, {"0", -1}, {nullptr, -1}};
  unsetenv("PX_THREADS");
  // Counted while the variable is unset, so that the machine's own processors are the measure for
  // the -1 cases.
  const int cores = work_thread_count(1 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(not set)" : c.setting);
    if (c.setting == nullptr)
      unsetenv("PX_THREADS");
    else
      setenv("PX_THREADS", c.setting, 1);
    // A setting of 0 is expected to act like none: eight cores give 4 workers, two give 1.
    EXPECT_EQ(band_workers_available(), c.expected >= 0 ? c.expected : std::min(cores - 1, 4));
  }
  unsetenv("PX_THREADS");
}

}  // namespace
