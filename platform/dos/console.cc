// Console output with the host's code page: UTF-8 as stored, or Shift-JIS
// when the locale says the console speaks it.
#include "platform/dos/console.h"

#include <clocale>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <vector>

namespace {

bool console_sjis = false;

bool codeset_is_sjis(const char* codeset) {
  static const char* const names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932",
                                      "WINDOWS-31J", "MS_KANJI"};
  for (const char* name : names)
    if (strcasecmp(codeset, name) == 0) return true;
  return false;
}

bool is_plain_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

void console_init() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  console_sjis = codeset != nullptr && codeset_is_sjis(codeset);
  std::setlocale(LC_CTYPE, "C");  // keep number scanning and printing plain
}

std::string console_to_sjis(std::string_view utf8) {
  std::string out;
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::vector<char> in(utf8.begin(), utf8.end());
  char* src = in.data();
  size_t src_left = in.size();
  char buffer[256];
  while (src_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // An unconvertible or broken sequence: skip one byte of it.
      out.push_back('?');
      ++src;
      --src_left;
      while (src_left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
        ++src;
        --src_left;
      }
    }
  }
  iconv_close(cd);
  return out;
}

void console_write(std::FILE* stream, std::string_view text) {
  if (console_sjis && !is_plain_ascii(text)) {
    std::string converted = console_to_sjis(text);
    std::fwrite(converted.data(), 1, converted.size(), stream);
  } else {
    std::fwrite(text.data(), 1, text.size(), stream);
  }
}

void console_vprintf(std::FILE* stream, const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    console_write(stream, std::string_view(small, n));
    return;
  }
  std::string large(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, args);
  large.resize(n);
  console_write(stream, large);
}

void console_printf(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  console_vprintf(stream, format, args);
  va_end(args);
}
