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
};

// Fills messages for reporter and returns the manager to put in cinfo->err.
// Trace messages of level N are shown while library_level >= N; a warning
// (level -1) is shown the first time, and every time once library_level is
// 3 or more, as the library itself does. Warnings that the image data is
// damaged or truncated are fatal: they end the run through fail.
jpeg_error_mgr* attach_jpeg_messages(JpegMessages& messages,
                                     ErrorReporter& reporter,
                                     int library_level);
