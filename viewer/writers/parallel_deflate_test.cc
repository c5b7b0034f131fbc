// The parallel deflate engine: its stream inflates to the coded rows with
// a sound Adler-32, each piece comes with its own CRC-32, the bytes are the
// same for every thread count, each chunk's dictionary is the data before
// it, and a sink that refuses stops the stream.
#include "viewer/writers/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "viewer/writers/png_filter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the sink has taken so far. A refused piece changes nothing here, so piece_sizes.size() is
// both the count of pieces taken and the number, from 0, of the piece that comes next.
struct Collected {
  Bytes stream;
  std::vector<size_t> piece_sizes;
  bool crcs_right = true;
  int refuse_from = -1;  // the piece from which on the sink refuses
};

bool collect(void* context, const uint8_t* bytes, size_t size, uint32_t crc) {
  auto& c = *static_cast<Collected*>(context);
  if (c.refuse_from >= 0 && static_cast<int>(c.piece_sizes.size()) >= c.refuse_from) return false;
  c.crcs_right = c.crcs_right && crc == crc32(0, bytes, static_cast<uInt>(size));
  c.stream.insert(c.stream.end(), bytes, bytes + size);
  c.piece_sizes.push_back(size);
  return true;
}

// A coder that keeps the row as it is behind a zero byte.
void copy_coder(const void* form, const uint8_t* row, const uint8_t*, uint8_t* coded) {
  const auto bytes = *static_cast<const size_t*>(form);
  coded[0] = 0;
  std::copy_n(row, bytes, coded + 1);
}

struct Outcome {
  Collected out;
  int threads_started = 0;
  bool ok = true;
};

// rows (each row_bytes) through the engine, coded by the coder.
Outcome deflate_rows(const std::vector<Bytes>& rows, int threads, size_t chunk_bytes,
                     const PngRowForm* png_form, int refuse_from = -1, size_t piece_bytes = 1,
                     int window_bits = 15) {
  // The coder reads the row length through a pointer, on worker threads too, so it is set before
  // the engine exists and left alone while it runs. All calls share it, so two runs must not
  // overlap.
  static size_t copy_bytes;
  copy_bytes = rows[0].size();
  DeflateRows form;
  form.rows = static_cast<int32_t>(rows.size());
  form.row_bytes = rows[0].size();
  form.coded_bytes = png_form ? png_coded_bytes(*png_form) : rows[0].size() + 1;
  form.coder = png_form ? png_code_row : copy_coder;
  form.coder_form = png_form ? static_cast<const void*>(png_form) : &copy_bytes;
  form.chunk_bytes = chunk_bytes;
  // With the default of 1 a single chunk fills a piece, so piece_sizes then lists the chunks'
  // sizes; the tests count chunks by it.
  form.piece_bytes = piece_bytes;
  form.window_bits = window_bits;
  Outcome run;
  run.out.refuse_from = refuse_from;
  ParallelDeflate engine(form, threads, DeflateSink{collect, &run.out});
  for (const Bytes& row : rows) {
    std::copy(row.begin(), row.end(), engine.next_row());
    // The call stands left of && so that it is made even after a failure; with the operands
    // swapped the remaining rows would not reach put_row().
    run.ok = engine.put_row() && run.ok;
  }
  run.ok = engine.finish() && run.ok;
  run.threads_started = engine.started_threads();
  return run;
}

Bytes inflated(const Bytes& stream, size_t expected_size) {
  // The spare byte lets a stream that is one byte too long come out longer than expected instead
  // of failing to fit. An error from zlib, a wrong Adler-32 among them, gives an empty result.
  Bytes out(expected_size + 1);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, stream.data(), stream.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}

// A gradient with noise of 0 to 8 added; the same seed gives the same rows. Byte 4 of row 2 is (2
// + 6 + 50) / 4 = 14 plus its noise.
std::vector<Bytes> photo_like_rows(int32_t count, size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Bytes> rows(static_cast<size_t>(count), Bytes(bytes));
  for (int32_t y = 0; y < count; ++y)
    for (size_t x = 0; x < bytes; ++x)
      rows[y][x] = static_cast<uint8_t>((x / 3 * 2 + y * 3 + (x % 3) * 50) / 4 + random() % 9);
  return rows;
}

// What the PNG coder makes of the rows, in one piece.
Bytes png_coded(const std::vector<Bytes>& rows, const PngRowForm& form) {
  // Each row has 16 zero bytes before it, which the coder reads as the pixel left of the first,
  // and the first row held stays all zeros as the one above the picture. Picture row y therefore
  // starts at (y + 1) * stride + 16.
  const size_t stride = 16 + form.row_bytes;
  Bytes held(stride * (rows.size() + 1), 0);
  for (size_t y = 0; y < rows.size(); ++y)
    std::copy(rows[y].begin(), rows[y].end(), held.begin() + (y + 1) * stride + 16);
  Bytes coded(png_coded_bytes(form) * rows.size());
  for (size_t y = 0; y < rows.size(); ++y)
    png_code_row(&form, held.data() + (y + 1) * stride + 16, held.data() + y * stride + 16,
                 coded.data() + y * png_coded_bytes(form));
  return coded;
}

TEST(ParallelDeflate, SameStreamForEveryThreadCount) {
  // RGB rows of 97 pixels are 292 coded bytes, so a chunk of 4096 needs at least 15 of them. Gray
  // rows of 41 bytes make chunks of about 1 KiB, so a 32 KiB dictionary spans many chunks, while
  // an RGB row of 36001 bytes is longer than the dictionary by itself.
  const struct {
    const char* what;
    int32_t width, height;
    int16_t samples;
    size_t chunk_bytes;
    int window_bits;
  } cases[] = {
      {"RGB, many chunks", 97, 300, 3, 4096, 15},
      {"RGB, many chunks, a 16 KiB window", 97, 300, 3, 4096, 14},
      {"gray, rows shorter than the window", 40, 2500, 1, 1000, 15},
      {"RGB rows longer than the window", 12000, 9, 3, 1, 15},
      {"one chunk", 30, 20, 3, 256 * 1024, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PngRowForm form = png_sample_rows(c.width, c.height, c.samples);
    const std::vector<Bytes> rows = photo_like_rows(c.height, form.row_bytes, c.width);
    const Bytes coded = png_coded(rows, form);
    Outcome first;
    // 1 has to come first: its run becomes the reference the other counts are compared with.
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      Outcome run = deflate_rows(rows, threads, c.chunk_bytes, &form, -1, 1, c.window_bits);
      ASSERT_TRUE(run.ok);
      EXPECT_TRUE(run.out.crcs_right);
      ASSERT_GE(run.out.stream.size(), 2u);
      // Deflate with the window's size, level 6's hint, the check sound.
      const unsigned cmf = run.out.stream[0], flags = run.out.stream[1];
      // The high four bits are the window's exponent less 8 and the low four the method, 8 for
      // deflate: 15 gives 0x78, 14 gives 0x68.
      EXPECT_EQ(cmf, static_cast<unsigned>(c.window_bits - 8) << 4 | 8);
      EXPECT_EQ(flags >> 6, 2u);
      EXPECT_EQ((cmf * 256 + flags) % 31, 0u);
      EXPECT_EQ(inflated(run.out.stream, coded.size()), coded);
      if (threads == 1) {
        first = run;
        EXPECT_EQ(run.threads_started, 0);
        continue;
      }
      EXPECT_EQ(run.out.stream, first.out.stream);
      EXPECT_EQ(run.out.piece_sizes, first.out.piece_sizes);
      // A picture of one chunk starts no thread.
      EXPECT_EQ(run.threads_started > 0, first.out.piece_sizes.size() > 1);
    }
  }
}

TEST(ParallelDeflate, EachChunkReachesBackIntoTheOneBefore) {
  // Two rows of noise, repeated: only a chunk that may refer to the rows
  // before it avoids storing them again.
  std::mt19937 random(3);
  Bytes a(3000), b(3000);
  for (auto& v : a) v = static_cast<uint8_t>(random());
  for (auto& v : b) v = static_cast<uint8_t>(random());
  std::vector<Bytes> rows;
  for (int i = 0; i < 400; ++i) rows.push_back(i % 2 ? a : b);
  const Outcome run = deflate_rows(rows, 4, 8192, nullptr);
  ASSERT_TRUE(run.ok);
  ASSERT_GT(run.out.piece_sizes.size(), 20u);
  // Noise does not compress, so the two rows cost about 6000 bytes once. A chunk without a
  // dictionary would pay for them again; here the chunks have 100 bytes each on average for their
  // references and their own ends.
  EXPECT_LT(run.out.stream.size(), 2 * 6000 + 100 * run.out.piece_sizes.size());
  EXPECT_EQ(inflated(run.out.stream, 400 * 3001).size(), 400u * 3001);
}

TEST(ParallelDeflate, GathersChunksIntoPieces) {
  const PngRowForm form = png_sample_rows(12000, 30, 3);
  const std::vector<Bytes> rows = photo_like_rows(30, form.row_bytes, 5);
  const Outcome chunks = deflate_rows(rows, 3, 1, &form);
  ASSERT_TRUE(chunks.ok);
  ASSERT_GT(chunks.out.piece_sizes.size(), 6u);
  // One byte more than the first chunk forces at least two chunks into the first piece; 1 << 30 is
  // more than the whole stream, which then arrives as one short piece.
  for (size_t piece_bytes : {chunks.out.piece_sizes[0] + 1, size_t{1} << 30}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece_bytes);
    const Outcome pieces = deflate_rows(rows, 3, 1, &form, -1, piece_bytes);
    ASSERT_TRUE(pieces.ok);
    EXPECT_EQ(pieces.out.stream, chunks.out.stream);
    EXPECT_TRUE(pieces.out.crcs_right);
    // Each piece ends where a chunk ends, and only the last is short.
    size_t chunk_end = 0, chunk = 0;
    for (size_t i = 0; i < pieces.out.piece_sizes.size(); ++i) {
      const size_t size = pieces.out.piece_sizes[i];
      if (i + 1 < pieces.out.piece_sizes.size()) {
        EXPECT_GE(size, piece_bytes);
      }
      // Chunks are added up until they reach the piece's end; had the piece ended inside a chunk,
      // chunk_end would overshoot end.
      const size_t end = chunk_end + size;
      while (chunk_end < end) chunk_end += chunks.out.piece_sizes[chunk++];
      EXPECT_EQ(chunk_end, end);
    }
  }
}

TEST(ParallelDeflate, StopsWhenTheSinkRefuses) {
  const PngRowForm form = png_sample_rows(97, 300, 3);
  const std::vector<Bytes> rows = photo_like_rows(300, form.row_bytes, 1);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const Outcome run = deflate_rows(rows, threads, 4096, &form, 2);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.out.piece_sizes.size(), 2u);
  }
}

TEST(ParallelDeflate, LeftUnfinishedItWaitsForItsWorkers) {
  const PngRowForm form = png_sample_rows(97, 300, 3);
  const std::vector<Bytes> rows = photo_like_rows(300, form.row_bytes, 2);
  Collected out;
  DeflateRows deflate_form;
  deflate_form.rows = 300;
  deflate_form.row_bytes = form.row_bytes;
  deflate_form.coded_bytes = png_coded_bytes(form);
  deflate_form.coder = png_code_row;
  deflate_form.coder_form = &form;
  deflate_form.chunk_bytes = 4096;
  {
    // form and out are declared outside the block because the engine is given pointers to them and
    // may use them until its destructor has run.
    ParallelDeflate engine(deflate_form, 6, DeflateSink{collect, &out});
    // 100 rows are never given and finish() is not called, so the block's end destroys an engine
    // in the middle of its picture.
    for (int y = 0; y < 200; ++y) {
      std::copy(rows[y].begin(), rows[y].end(), engine.next_row());
      ASSERT_TRUE(engine.put_row());
    }
    EXPECT_GT(engine.started_threads(), 0);
  }
  EXPECT_TRUE(out.crcs_right);
}

}  // namespace
