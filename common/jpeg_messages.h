// Glue between libjpeg's error manager and the run's ErrorReporter: the
// library's fatal errors end the run through fail, its warnings and trace
// messages go to trace with their levels.
#pragma once

#define JPEG_INTERNALS
#include <cstdio>
#include <jpeglib.h>

#include "common/error_reporter.h"

struct JpegMessages {
  jpeg_error_mgr manager;  // first, so the library's pointer is ours too
  ErrorReporter* reporter;
  // The file ended inside a scan's data, where the Huffman decoder reads
  // ahead: harmless unless the decoder then runs short. Reported once every
  // row is decoded.
  bool end_of_file_held;
  jpeg_progress_mgr progress;  // the decoder's: watch_arithmetic_data
};

// Fills messages for reporter and returns the manager to put in cinfo->err.
// Trace messages of level N are shown while library_level >= N; a warning
// (level -1) is shown the first time, and every time once library_level is
// 3 or more, as the library itself does. Warnings that image data is lost
// end the run through fail: damaged data, stray bytes inside a scan or
// before a restart marker, an end of file before the picture's data are
// all there. Stray bytes elsewhere, and an end of file where only the end
// marker is missing, are warnings.
jpeg_error_mgr* attach_jpeg_messages(JpegMessages& messages,
                                     ErrorReporter& reporter,
                                     int library_level);

// Ends the run through reporter with the library's own text for message
// code (its one number, for a text that has one), as the library's error
// exit would: for the refusals made in its words where no compressor or
// decompressor is there to make them (a reader's size or memory, pxv's
// colour counts for a picture that is no JPEG).
[[noreturn]] void fail_in_library_words(ErrorReporter& reporter, int code, int number = 0);

// For a decoder (messages attached): the end of an arithmetic-coded scan's
// data met before the scan's last rows ends the run as a cut file,
// "Premature end of JPEG file", as an end of file there does. That decoder
// stops at the end marker (or at anything that looks like a marker) without
// a word and makes up the rest of its scan from zeros; a 381-byte file may
// so claim 65500 x 65500 pixels. Watched between rows, through the
// library's progress hook. Scans of AC coefficients alone, and scans of
// chrominance alone, are left out: a progressive file's high bands need no
// bytes where the picture is smooth, chrominance none where it is neutral,
// and there the data of an intact file end early.
void watch_arithmetic_data(jpeg_decompress_struct* cinfo);

// Called once every row of the picture has been decoded: an end of file
// held back so far cost nothing, and is reported now as a warning.
void all_rows_decoded(jpeg_decompress_struct* cinfo);
