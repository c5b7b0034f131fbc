// The source of pxv's rows, chosen by the input itself as pxc chooses its
// reader: raw RGB (Q0) data where a header beside it gives the size its
// length holds exactly, else the first byte: 0xFF (a JPEG's SOI marker
// begins with it) the JPEG decoder; 0x00 Targa, 'G' GIF, 'P' PPM/PGM, 'M'
// MAG, 0x89 PNG a reader of readers/; anything else is none, which the run
// refuses with "Unrecognized input file format" (once its outputs are
// open, where a JPEG's damage is found too). The raw data come first because their
// first bytes are a pixel's, any value at all (a black one reads as a
// Targa file's, a white one as a JPEG's); a file whose length is exactly
// what a header beside it claims is no coincidence a JPEG or a GIF makes.
#pragma once

#include <string>

#include "readers/core/read_context.h"
#include "viewer/core/decode_context.h"

enum class SourceKind {
  jpeg,          // the decoder's
  reader,        // a reader's, installed in the reading record
  unrecognized,  // nobody's
};

struct PictureSource {
  SourceKind kind = SourceKind::unrecognized;
  std::string q0_header;  // the header file of raw RGB input, else empty
};

// The reading record of a picture that is no JPEG, beside the run's
// context: the same file, reporter, arena and stores. input_name is the
// file's name, or "-" for standard input.
ReadContext& make_reading(DecodeContext& ctx, const char* input_name);

// input is the reading record beside ctx: the same file, reporter, arena
// and stores; input.settings.input_name names the file, empty for "-".
// An empty file goes to the decoder, whose words refuse it.
PictureSource select_source(DecodeContext& ctx, ReadContext& input);

// Whether a raw RGB header is beside name (NAME.fal or NAME.ipr is there):
// such an input is read holding the pair's lock from before it is opened
// (common/output_files.h), as pxc -F holds it.
bool q0_header_beside(const std::string& name);
