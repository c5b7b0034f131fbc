// Q0 data, the raw 8-bit R, G, B pixels that the FAL and IPR writers both
// write: height rows, top row first, width pixels of three bytes each, no
// header and no padding. The two writers differ only in their header file
// and texts, so they share these operations.
#pragma once

#include <string>

#include "viewer/core/decode_context.h"

// The texts that tell the two raw RGB writers apart.
struct Q0Header {
  const char* extension;     // ".fal"
  const char* open_failure;  // "Cannot open fal file.\n"
  const char* title;         // progress title
};

// Installs the shared operations with writer_open, the calling writer's
// open_output.
void install_q0_writer(DecodeContext& ctx, void (*writer_open)(DecodeContext&));

// The header file name: output_name with its extension replaced.
std::string header_path(const std::string& output_name, const char* extension);

// Creates the header file as an output of the run (common/output_files.h)
// and writes text into it, or ends the run with status 1: after
// header.open_failure when it cannot be created, with "Output file write
// error" when the text does not reach it. Then starts the progress display.
void q0_open_output(DecodeContext& ctx, const Q0Header& header, const std::string& text);
