/*
 * Drives a reader module through open_input, its rows and close_input, gathering the pixels and
 * the read_row in force at each step. read_with_module puts the bytes behind a stream, installs
 * the module and calls read_all; a reader's failure arrives as an exception through fail_hook and
 * is recorded as a test failure.
 */
#include "tests/support/reader_test_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

struct ReaderFailed {};

void read_all(ReadContext& ctx, ReaderResult& result) {
  ctx.module->open_input(ctx);
  result.row_operations.push_back(ctx.module->read_row);
  result.color_space = ctx.color_space;
  Image& image = result.image;
  image.width = ctx.width;
  image.height = ctx.height;
  image.components = ctx.components;
  image.pixels.resize(static_cast<size_t>(ctx.width) * ctx.height * ctx.components);
  // read_row fills one plane a component; the loop below interleaves them into image.
  std::vector<std::vector<uint8_t>> planes(ctx.components, std::vector<uint8_t>(ctx.width));
  std::vector<uint8_t*> rows;
  for (auto& plane : planes) rows.push_back(plane.data());
  for (int32_t y = 0; y < ctx.height; ++y) {
    ctx.module->read_row(ctx, rows.data());
    result.row_operations.push_back(ctx.module->read_row);
    for (int32_t x = 0; x < ctx.width; ++x)
      for (int c = 0; c < ctx.components; ++c) image.at(x, y)[c] = planes[c][x];
  }
  ctx.module->close_input(ctx);
}

}  // namespace

ReaderResult read_with_module(void (*install)(ReadContext&), const std::string& file,
                              bool regular_file) {
  // fmemopen takes a writable buffer, which file, being const, is not.
  std::string bytes = file;
  std::FILE* input;
  if (regular_file) {
    input = std::tmpfile();
    std::fwrite(file.data(), 1, file.size(), input);
    std::rewind(input);
  } else {
    input = fmemopen(bytes.data(), bytes.size(), "rb");
  }

  ErrorReporter reporter;
  LoneRead reading(reporter, input);
  ReadContext& ctx = reading.ctx;
  install(ctx);

  // A failing reader (its message is on stderr) fails the test, not the
  // whole test program.
  ErrorReporter::fail_hook = [] { throw ReaderFailed{}; };
  ReaderResult result;
  try {
    read_all(ctx, result);
  } catch (const ReaderFailed&) {
    ADD_FAILURE() << "the reader failed";
  }
  // The hook is shared by the whole program, so a later test would otherwise still throw
  // ReaderFailed.
  ErrorReporter::fail_hook = nullptr;
  std::fclose(input);
  return result;
}

