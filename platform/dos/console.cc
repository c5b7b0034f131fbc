// Console output with the host's code page: UTF-8 as stored, or Shift-JIS
// when the locale says the console speaks it.
#include "platform/dos/console.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos/machine_hooks.h"
#include "platform/dos/terminal.h"

namespace {

bool console_sjis = false;
ConsoleTerminalSink terminal_sink = nullptr;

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

// PC-9801 sequence and what a host terminal takes for it. The clear and
// the function-key line are the PC-9801 text screen's: the user's terminal
// is not that screen (its scrollback holds what the user did before), and
// has no function-key line.
struct Translation {
  std::string_view pc98;
  std::string_view host;
};
constexpr Translation translations[] = {
    {"\x1b[2J", ""},
    {"\x1b[>5h", "\x1b[?25l"},
    {"\x1b[>5l", "\x1b[?25h"},
    {"\x1b[>1h", ""},
    {"\x1b[>1l", ""},
};

// The length of the ANSI control sequence at the front of text (ESC [
// parameters final), or 0.
size_t control_sequence_length(std::string_view text) {
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') return 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return 0;
  }
  return 0;
}

bool is_terminal(std::FILE* stream) {
  const int fd = fileno(stream);
  return fd >= 0 && isatty(fd);
}

void write_raw(std::FILE* stream, std::string_view text) {
  if (console_sjis && !is_plain_ascii(text)) {
    std::string converted = console_to_sjis(text);
    std::fwrite(converted.data(), 1, converted.size(), stream);
  } else {
    std::fwrite(text.data(), 1, text.size(), stream);
  }
}

// A cursor the text hid is shown again however the program ends.
void note_cursor(int fd, std::string_view host) {
  const size_t hidden = host.rfind("\x1b[?25l"), shown = host.rfind("\x1b[?25h");
  if (hidden == shown) return;  // neither
  terminal_cursor_hidden(fd, shown == std::string_view::npos ||
                                 (hidden != std::string_view::npos && hidden > shown));
}

// The locale's name as the C library picks it for LC_CTYPE.
const char* ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* name = std::getenv(variable); name != nullptr && *name != '\0') return name;
  return "";
}

}  // namespace

std::string console_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A line that held nothing but console sequences, one of them the
  // PC-9801's, was meant for its text screen: its line end goes with it.
  bool pc98_codes = false, only_codes = true;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '\x1b') {
      for (const Translation& t : translations) {
        if (text.substr(i).starts_with(t.pc98)) {
          out += t.host;
          i += t.pc98.size();
          replaced = pc98_codes = true;
          break;
        }
      }
    }
    if (replaced) continue;
    if (const size_t n = control_sequence_length(text.substr(i)); n > 0) {
      out += text.substr(i, n);
      i += n;
      continue;
    }
    only_codes = only_codes && text.substr(i) == "\n";
    out.push_back(text[i++]);
  }
  if (pc98_codes && only_codes && out.ends_with('\n')) out.pop_back();
  return out;
}

// Only the other names need the locale loaded, which costs a run a tenth
// of its start (its alias list, its character tables, the converters'
// index). The codeset part lies between '.' and '@'.
bool locale_name_rules_out_sjis(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string plain;
  for (char c : codeset)
    if (c != '-' && c != '_')
      plain.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return plain == "utf8";
}

void console_init() {
  console_sjis = false;
  if (locale_name_rules_out_sjis(ctype_locale_name())) return;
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

void set_console_terminal_sink(ConsoleTerminalSink sink) { terminal_sink = sink; }

void console_write(std::FILE* stream, std::string_view text) {
  dos_call_point(nullptr);
  if (terminal_sink && is_terminal(stream)) {
    terminal_sink(stream, text);
    return;
  }
  if (text.find('\x1b') != std::string_view::npos && is_terminal(stream)) {
    const std::string host = console_for_terminal(text);
    write_raw(stream, host);
    std::fflush(stream);  // the sequences take effect before the screen changes
    note_cursor(fileno(stream), host);
  } else {
    write_raw(stream, text);
  }
}

void console_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  console_write(stdout, line);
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
