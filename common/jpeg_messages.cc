#include "common/jpeg_messages.h"

#include <string>

namespace {

// The library formats its own message; doubling '%' lets the reporter take
// the text as a format without reading arguments it was never given.
std::string library_text(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buffer);
  std::string text;
  for (const char* p = buffer; *p; ++p) {
    text.push_back(*p);
    if (*p == '%') text.push_back('%');
  }
  return text;
}

ErrorReporter& reporter_of(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegMessages*>(cinfo->err)->reporter;
}

[[noreturn]] void fatal_error(j_common_ptr cinfo) {
  std::string text = library_text(cinfo);
  reporter_of(cinfo).fail(text.c_str());
}

// Warnings that mean the image data is damaged or cut short. The library
// would go on and fill the rest with gray; a conversion that silently loses
// part of the picture must not end as a success, so these end the run.
bool damages_image(int code) {
  switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

void emit_message(j_common_ptr cinfo, int level) {
  jpeg_error_mgr* err = cinfo->err;
  if (level < 0 && damages_image(err->msg_code)) fatal_error(cinfo);
  if (level < 0) {
    bool show = err->num_warnings == 0 || err->trace_level >= 3;
    err->num_warnings++;
    if (!show) return;
  } else if (err->trace_level < level) {
    return;
  }
  std::string text = library_text(cinfo);
  reporter_of(cinfo).trace(text.c_str());
}

void output_message(j_common_ptr cinfo) {
  std::string text = library_text(cinfo);
  reporter_of(cinfo).trace(text.c_str());
}

}  // namespace

jpeg_error_mgr* attach_jpeg_messages(JpegMessages& messages,
                                     ErrorReporter& reporter,
                                     int library_level) {
  jpeg_std_error(&messages.manager);
  messages.reporter = &reporter;
  messages.manager.error_exit = fatal_error;
  messages.manager.emit_message = emit_message;
  messages.manager.output_message = output_message;
  messages.manager.trace_level = library_level;
  return &messages.manager;
}
