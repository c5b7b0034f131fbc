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

JpegMessages& messages_of(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegMessages*>(cinfo->err);
}

ErrorReporter& reporter_of(j_common_ptr cinfo) { return *messages_of(cinfo).reporter; }

[[noreturn]] void fatal_error(j_common_ptr cinfo) {
  std::string text = library_text(cinfo);
  reporter_of(cinfo).fail(text.c_str());
}

// What a warning means for the picture. The library would go on after any
// of them and fill what is missing with gray; a conversion that silently
// loses part of the picture must not end as a success.
enum class Verdict {
  harmless,  // a warning, and the run goes on
  lost,      // image data is lost: the run ends
  held,      // an end of file that may yet turn out harmless
};

// Whether the entropy decoder is inside a scan's data: from the start of a
// scan's data to the end of its last row of MCUs. Between scans the last
// one has all its rows done.
bool in_scan_data(const jpeg_decompress_struct* cinfo) {
  return cinfo->global_state >= DSTATE_PRELOAD && cinfo->input_iMCU_row < cinfo->total_iMCU_rows;
}

// Whether the scans read so far hold the whole picture: every component has
// had a scan (the library keeps its quantization table from then on) and,
// in a progressive file, every coefficient has come to its last bit. The
// progression exists only when the frame was progressive from the start:
// a stray second frame header sets progressive_mode before it is refused.
bool picture_covered(const jpeg_decompress_struct* cinfo) {
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    if (cinfo->comp_info[ci].quant_table == nullptr) return false;
    if (cinfo->coef_bits == nullptr) continue;
    for (int k = 0; k < DCTSIZE2; ++k)
      if (cinfo->coef_bits[ci][k] != 0) return false;
  }
  return true;
}

// The end of the file. In the headers, or before every scan the picture
// needs, it loses the picture. Inside the last scan's data the decoder may
// only be reading ahead: the Huffman decoder says whether it then runs
// short (the marker warning below), so the end of file is held until the
// rows are done. The arithmetic decoder gives no such sign (it fills in
// zeros at the end of every scan, complete or not), so there only the row
// of MCUs tells: before the last one data are missing; in the last one a
// file cut short cannot be told from one that lacks only its end marker.
Verdict end_of_file(const jpeg_decompress_struct* cinfo) {
  if (cinfo->global_state < DSTATE_PRELOAD || !picture_covered(cinfo)) return Verdict::lost;
  if (!in_scan_data(cinfo)) return Verdict::harmless;  // only the end marker is missing
  if (!cinfo->arith_code) return Verdict::held;
  return cinfo->input_iMCU_row + 1 < cinfo->total_iMCU_rows ? Verdict::lost : Verdict::harmless;
}

// Bytes that belong to no segment, skipped on the way to the next marker.
// Between segments (before a table, frame or scan header, or after the last
// scan of a Huffman-coded file) they hold nothing of the picture. Before a
// restart marker, or while a scan's data are still being read, the scan lost
// its way. After the first scan of an arithmetic-coded file they are lost
// data too: that decoder stops at anything that looks like a marker without
// a word and leaves the rest of its scan to be skipped here, and junk it
// reads ahead becomes part of its last decisions.
Verdict extraneous_bytes(const jpeg_decompress_struct* cinfo) {
  const int marker = cinfo->err->msg_parm.i[1];
  const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
  const bool after_arithmetic_data = cinfo->arith_code && cinfo->global_state >= DSTATE_PRELOAD;
  return restart || in_scan_data(cinfo) || after_arithmetic_data ? Verdict::lost
                                                                 : Verdict::harmless;
}

Verdict verdict(j_common_ptr common) {
  if (!common->is_decompressor) return Verdict::harmless;
  const auto* cinfo = reinterpret_cast<const jpeg_decompress_struct*>(common);
  switch (common->err->msg_code) {
    case JWRN_JPEG_EOF:
      return end_of_file(cinfo);
    case JWRN_EXTRANEOUS_DATA:
      return extraneous_bytes(cinfo);
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      return Verdict::lost;
    default:
      return Verdict::harmless;
  }
}

void show_warning(j_common_ptr cinfo) {
  jpeg_error_mgr* err = cinfo->err;
  const bool show = err->num_warnings == 0 || err->trace_level >= 3;
  err->num_warnings++;
  if (!show) return;
  std::string text = library_text(cinfo);
  reporter_of(cinfo).trace(text.c_str());
}

void emit_message(j_common_ptr cinfo, int level) {
  jpeg_error_mgr* err = cinfo->err;
  JpegMessages& messages = messages_of(cinfo);
  if (level >= 0) {
    if (err->trace_level < level) return;
    std::string text = library_text(cinfo);
    reporter_of(cinfo).trace(text.c_str());
    return;
  }
  switch (verdict(cinfo)) {
    case Verdict::lost:
      // After an end of file held back, the decoder's running short is that
      // end of file, and is reported as such.
      if (messages.end_of_file_held) err->msg_code = JWRN_JPEG_EOF;
      fatal_error(cinfo);
    case Verdict::held:
      messages.end_of_file_held = true;
      return;
    case Verdict::harmless:
      show_warning(cinfo);
      return;
  }
}

void output_message(j_common_ptr cinfo) {
  std::string text = library_text(cinfo);
  reporter_of(cinfo).trace(text.c_str());
}

// Whether the scan codes the first component (luminance, or gray). A scan of
// chrominance alone needs no bytes where the picture is neutral, and there
// the data of an intact file end early.
bool scan_has_first_component(const jpeg_decompress_struct* cinfo) {
  for (int i = 0; i < cinfo->comps_in_scan; ++i)
    if (cinfo->cur_comp_info[i] != nullptr && cinfo->cur_comp_info[i]->component_index == 0)
      return true;
  return false;
}

// Between rows (and, for a multi-scan file, between the rows of every scan
// as it is read): the decoder has met a marker other than a restart marker
// while more than the row of MCUs after this one is still to come. In the last two rows a file cut
// short cannot be told from an intact one whose last bytes are in the
// decoder's register already; the end of file is judged the same way.
void check_arithmetic_data(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<jpeg_decompress_struct*>(common);
  if (!cinfo->arith_code || cinfo->unread_marker == 0 || cinfo->Ss != 0) return;
  if (cinfo->global_state < DSTATE_PRELOAD || !scan_has_first_component(cinfo)) return;
  const bool restart = cinfo->unread_marker >= JPEG_RST0 && cinfo->unread_marker <= JPEG_RST0 + 7;
  if (restart) return;  // the data go on after it
  if (cinfo->input_iMCU_row + 1 < cinfo->total_iMCU_rows) ERREXIT(cinfo, JWRN_JPEG_EOF);
}

}  // namespace

void watch_arithmetic_data(jpeg_decompress_struct* cinfo) {
  JpegMessages& messages = messages_of(reinterpret_cast<j_common_ptr>(cinfo));
  messages.progress = {};
  messages.progress.progress_monitor = check_arithmetic_data;
  cinfo->progress = &messages.progress;
}

jpeg_error_mgr* attach_jpeg_messages(JpegMessages& messages,
                                     ErrorReporter& reporter,
                                     int library_level) {
  jpeg_std_error(&messages.manager);
  messages.reporter = &reporter;
  messages.end_of_file_held = false;
  messages.manager.error_exit = fatal_error;
  messages.manager.emit_message = emit_message;
  messages.manager.output_message = output_message;
  messages.manager.trace_level = library_level;
  return &messages.manager;
}

void fail_in_library_words(ErrorReporter& reporter, int code, int number) {
  jpeg_error_mgr manager;
  jpeg_std_error(&manager);
  manager.msg_code = code;
  manager.msg_parm.i[0] = number;
  jpeg_common_struct common{};
  common.err = &manager;
  const std::string text = library_text(&common);
  reporter.fail(text.c_str());
}

void all_rows_decoded(jpeg_decompress_struct* cinfo) {
  JpegMessages& messages = messages_of(reinterpret_cast<j_common_ptr>(cinfo));
  if (!messages.end_of_file_held) return;
  messages.end_of_file_held = false;
  cinfo->err->msg_code = JWRN_JPEG_EOF;
  show_warning(reinterpret_cast<j_common_ptr>(cinfo));
}
