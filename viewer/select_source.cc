/*
 * Picks the source without using up input: the raw RGB test compares sizes through fstat, and the
 * test by first byte puts that byte back, so the chosen source reads from the start. A chosen
 * reader is left installed in the reading record, which shares the decode context's file, reporter
 * and arena.
 */
#include "viewer/select_source.h"

#include <sys/stat.h>

#include <cstring>

#include "common/output_files.h"
#include "platform/dos/dos_path.h"
#include "readers/fal_reader.h"
#include "readers/ipr_reader.h"
#include "readers/q0_reader.h"
#include "readers/select_reader.h"

namespace {

// The raw RGB reader for input, where its header's size is what the file
// holds, byte for byte; the header's name, else empty.
std::string install_q0_source(ReadContext& input) {
  const std::string& name = input.settings.input_name;
  // Standard input has no name, so no header can be looked up beside it.
  if (name.empty()) return {};
  const Q0HeaderSize header = read_q0_header(name);
  struct stat status;
  if (header.kind == Q0HeaderKind::none || !header.sound || header.width <= 0 ||
      header.height <= 0 || fstat(fileno(input.in_file), &status) != 0 || !S_ISREG(status.st_mode))
    return {};
  // Widened before multiplying: 30000 x 30000 pixels make 2,700,000,000 bytes, more than a signed
  // 32-bit product holds.
  const uint64_t bytes = 3 * uint64_t(header.width) * uint64_t(header.height);
  if (static_cast<uint64_t>(status.st_size) != bytes) return {};
  if (header.kind == Q0HeaderKind::fal) {
    install_fal_reader(input);
    return with_extension(name, ".fal");
  }
  install_ipr_reader(input);
  return with_extension(name, ".ipr");
}

}  // namespace

ReadContext& make_reading(DecodeContext& ctx, const char* input_name) {
  ReadContext& reading = ctx.arena.make<ReadContext>();
  reading.arena = &ctx.arena;
  reading.errors = ctx.errors;
  reading.in_file = ctx.in_file;
  reading.full_image_bytes = &ctx.full_image_bytes;
  if (std::strcmp(input_name, "-") != 0) reading.settings.input_name = input_name;
  return reading;
}

// Tests only that a header exists, not that its size fits the data.
bool q0_header_beside(const std::string& name) {
  struct stat status;
  return stat(with_extension(name, ".fal").c_str(), &status) == 0 ||
         stat(with_extension(name, ".ipr").c_str(), &status) == 0;
}

PictureSource select_source(DecodeContext& ctx, ReadContext& input) {
  PictureSource source;
  source.q0_header = install_q0_source(input);
  if (!source.q0_header.empty()) {
    source.kind = SourceKind::reader;  // which lets the pair's lock go once it has the header
    return source;
  }
  release_file_pair();

  const int first = std::getc(ctx.in_file);
  if (first == EOF || first == 0xFF)
    source.kind = SourceKind::jpeg;
  else if (install_reader_for(input, first))
    source.kind = SourceKind::reader;
  // An empty file has no byte to put back.
  if (first != EOF && std::ungetc(first, ctx.in_file) == EOF) ctx.errors->fail("ungetc failed");
  return source;
}
