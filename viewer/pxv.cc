// PXV: the command line, the operand rule, the files, and one decoding run.
#include "viewer/pxv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include "common/error_reporter.h"
#include "common/option_scanner.h"
#include "common/output_files.h"
#include "common/progress_stream.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/terminal.h"
#include "platform/pc98/live_view.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/decode_run.h"
#include "viewer/output_choice.h"
#include "viewer/reader_run.h"
#include "viewer/select_source.h"
#include "viewer/shared_palette.h"

namespace {

const char banner[] = "PXV 1.00  JPEG viewer and converter for the PC-9801\n";

const char* const usage_lines[] = {
    "  '-W'\t\t\t力技 output.\n",
    "  '-H'\t\t\tHPF  output.\n",
    "  '-S'\t\t\tSPF  output.\n",
    "  '-m'\t\t\t386M output.\n",
    "  '-Z'\t\t\t写像 output.\n",
    "  '-F'\t\t\tFAL  output format.\n",
    "  '-i'\t\t\tIPR  output format.\n",
    "  '-G'\t\t\tGIF  output format.\n",
    "  '-P'\t\t\tPPM  output format.\n",
    "  '-T'\t\t\tTarga output format.\n",
    "  '-N'\t\t\tPNG  output format.\n",
    "  '-M'\t\t\tMAG  output format.\n",
    "  '-A'\t\t\t16色 output.\n",
    "  '-b'\t\t\tEnable cross-block smoothing.\n",
    "  '-g'\t\t\tForce grayscale output.\n",
    "  '-D'\t\t\tSuppress dithering in color quantization.\n",
    "  '-c FILE'\t\tMAG palette from FILE (MAG, GIF or PNG).\n",
    "  '-d'\t\t\tEnable debug printout.\n",
    "  '-q N'\t\tN 色に減色する\n",
    "  '-x N'\t\tN ドット目から表示する\n",
    "  '-K'\t\t\t高画質モード\n",
    "  '-n'\t\t\tキー入力待ちをしない\n",
    "  '-p'\t\t\t２画面切り替えを行わない\n",
    "  '-f'\t\t\tFit the picture to the screen, upright.\n",
    "  '-?'\t\t\tHelp\n",
};

// What --help says beyond the usage.
const char help_tail[] =
    "\n"
    "The input is a JPEG or any picture pxc reads, found by its first bytes:\n"
    "GIF, PPM/PGM, Targa, PNG, MAG, or raw RGB data where a .fal or .ipr\n"
    "header beside it gives the size the data hold.\n"
    "The output is FAL (raw RGB data and a .fal header) unless a letter says\n"
    "otherwise or, without one, the output's name does: .png PNG, .gif GIF,\n"
    ".ppm .pgm .pnm PPM, .tga Targa, .mag MAG, in any case of letters.\n"
    "The screens are an emulated PC-9801, set up by PC98_* variables (the\n"
    "window, snapshots, the board): see the manual, man pxv.\n";

std::string usage_text(const char* program) {
  std::string text = std::string("usage: ") + program + " ";
  text += "[optinon(s)] inputfile.??? [outputfile.???]\n";
  for (const char* line : usage_lines) text += line;
  return text;
}

// On the error stream with status 2 (-?, a command-line error, after the
// line that says what is wrong). One write for the whole text, as a help
// that is read at once.
[[noreturn]] void usage(const char* program, const std::string& reason = "") {
  std::string text = reason.empty() ? "" : std::string(program) + ": " + reason + "\n";
  console_write(stderr, text + usage_text(program));
  std::exit(2);
}

// --help: the usage and what it leaves out, on standard output, status 0.
[[noreturn]] void help(const char* program) {
  console_write(stdout, usage_text(program) + help_tail);
  std::exit(0);
}

// A "%d" conversion that must yield exactly one value, held in a 16-bit
// int as on the original machine. A number beyond that range is taken as
// the range's end rather than wrapped: -q 99999 asks for too many colours,
// as -q 257 does, never for a few.
bool scan_int16(const char* text, int16_t& value) {
  int v;
  if (!scan_option_number(text, v)) return false;
  value = static_cast<int16_t>(std::clamp<int>(v, INT16_MIN, INT16_MAX));
  return true;
}

[[noreturn]] void refuse(const char* program, const char* format,
                         const char* name) {
  console_printf(stderr, "%s: ", program);
  console_printf(stderr, format, name);
  std::exit(2);
}

// The output and, for raw RGB output, its header file must not be the input,
// and the header must not be the output itself.
void guard_outputs(OutputKind kind, const char* program, const char* input, const char* output) {
  if (same_file_operand(input, output))
    refuse(program, "output file %s is the input file\n", output);
  const char* header_ext = header_extension(kind);
  if (header_ext == nullptr) return;
  std::string header = with_extension(output, header_ext);
  if (same_extension(split_dos_path(output).ext, header_ext) ||
      same_destination(output, header.c_str()))
    refuse(program, "output file %s would be overwritten by its header file\n",
           output);
  if (same_file_operand(input, header.c_str()))
    refuse(program, "header file %s is the input file\n", header.c_str());
}

// Raw RGB input is read with its header: an output that would replace the
// header is refused, as the input itself is.
void guard_header(OutputKind kind, const char* program, const std::string& input_header,
                  const char* output) {
  if (input_header.empty()) return;
  const char* header_ext = header_extension(kind);
  if (same_destination(input_header.c_str(), output) ||
      (header_ext != nullptr &&
       same_destination(input_header.c_str(), with_extension(output, header_ext).c_str())))
    refuse(program, "output file %s is the input's header file\n", output);
}

// What "-" may stand for. A refusal is one line and status 2.
void check_standard_streams(OutputKind kind, const char* program, const char* output) {
  if (output == nullptr || std::strcmp(output, "-") != 0) return;
  if (header_extension(kind) != nullptr)
    refuse(program, "%s writes a header file beside its output and needs the output's name, "
           "not -\n", kind == OutputKind::FAL ? "-F" : "-i");
  if (isatty(STDOUT_FILENO))
    refuse(program, "%s", "will not write a picture to a terminal; redirect standard output\n");
}

// The kind the run writes or shows. A letter that the output's name
// disagrees with wins, and one line says what the file holds.
OutputKind settle_output_kind(const char* program, std::optional<OutputKind> letter,
                              const char* output) {
  if (letter && output)
    if (const std::string warning = disagreeing_name_warning(*letter, output); !warning.empty())
      console_printf(stderr, "%s: warning: %s\n", program, warning.c_str());
  return chosen_output_kind(letter, output);
}

const char* palette_file_name(const char* program, const char* argument) {
  if (*argument == '\0') usage(program, "-c needs a palette file: MAG, GIF or PNG");
  return argument;
}

// -c: only MAG output and the 16-colour screen take a palette file; of it
// the first 16 entries, or -q's number (the screen shows 16 at most).
void take_shared_palette(DecodeContext& ctx, const char* program) {
  const OutputKind kind = ctx.settings.output_kind;
  const std::string refusal = palette_file_refusal(kind);
  if (!refusal.empty()) refuse(program, "%s\n", refusal.c_str());
  const int most = kind == OutputKind::MAG ? 256 : 16;
  const int colors = ctx.map_colors ? std::clamp<int>(ctx.wanted_colors, 1, most) : 16;
  ctx.settings.shared_palette =
      load_shared_palette(program, ctx.settings.palette_file.c_str(), colors, *ctx.errors);
}

}  // namespace

int pxv_main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "pxv";
  static ErrorReporter reporter;
  static DecodeContext ctx;
  ctx.errors = &reporter;
  ViewerSettings& settings = ctx.settings;

  // Asked for first thing, --help and --version answer alone.
  if (!(argc > 1 && is_info_option(argv[1]))) console_write(stderr, banner);

  std::optional<OutputKind> output_letter;  // the last one given wins
  for (;;) {
    int c = next_option(argc, argv, "GHSWZmFiPTNMAKx:npbdgq:2Df?c:");
    if (c == option_end) break;
    switch (c) {
      case 'G': case 'H': case 'S': case 'W': case 'Z': case 'm':
      case 'F': case 'i': case 'P': case 'T': case 'N': case 'M': case 'A':
        output_letter = kind_of_letter(c);
        break;
      case 'K': settings.fast_path = 0; break;
      case 'x':
        if (!scan_int16(option_argument, settings.start_column))
          usage(program, "-x needs a number: the first image column shown");
        break;
      case 'n': settings.no_key_wait = true; break;
      case 'p': settings.no_page_flip = true; break;
      case 'b': ctx.smooth_blocks = true; break;
      case 'd': ++reporter.verbosity; break;
      case 'g': ctx.output_space = ColorSpace::Grayscale; break;
      case 'q':
        if (!scan_int16(option_argument, ctx.wanted_colors))
          usage(program, "-q needs a number of colours");
        ctx.map_colors = true;
        break;
      case '2': ctx.two_pass_map = true; break;
      case 'D': ctx.dither = false; break;
      case 'f': settings.fit_to_screen = true; break;
      case 'c': settings.palette_file = palette_file_name(program, option_argument); break;
      case option_help: help(program);
      case option_version: console_write(stdout, banner); return 0;
      default: usage(program);  // '?': refused, missing argument, or -?
    }
  }

  const bool display = output_letter && is_display_kind(*output_letter);
  if (display && option_index == argc - 2 && std::strcmp(argv[argc - 1], "-") == 0)
    refuse(program, "%s", "a screen output writes no file; - names none\n");
  if (option_index != argc - (display ? 1 : 2))
    usage(program, argc == 1 ? "" : operand_reason(output_letter, argc - option_index));

  const char* input = argv[option_index];
  const char* output = display ? nullptr : argv[option_index + 1];
  settings.output_kind = settle_output_kind(program, output_letter, output);
  check_standard_streams(settings.output_kind, program, output);
  if (!settings.palette_file.empty()) take_shared_palette(ctx, program);
  settings.progress_shown = output == nullptr || std::strcmp(output, "-") != 0;
  start_progress_stream(settings.progress_shown);

  const bool from_stdin = std::strcmp(input, "-") == 0;
  set_standard_input_is_data(from_stdin);  // a screen's keys come from elsewhere then
  pc98::name_shown_picture(input);
  // Raw RGB data and their header are read as one pair, as pxc -F reads them.
  if (!from_stdin && q0_header_beside(input)) hold_file_pair(input);
  ctx.in_file = from_stdin ? stdin : dos_open(input, "rb");
  if (ctx.in_file == nullptr) {
    console_printf(stderr, "%s: can't open %s\n", program, input);
    return 2;
  }
  ReadContext& reading = make_reading(ctx, input);
  const PictureSource source = select_source(ctx, reading);
  if (!display) {
    guard_outputs(settings.output_kind, program, input, output);
    guard_header(settings.output_kind, program, source.q0_header, output);
    ctx.out_file = open_run_output(output);
    if (ctx.out_file == nullptr) {
      console_printf(stderr, "%s: Can't open %s\n", program, output);
      return 2;
    }
    settings.output_name = output;
  }

  switch (source.kind) {
    case SourceKind::jpeg: decode_run(ctx); break;
    case SourceKind::reader: reader_run(ctx, reading); break;
    case SourceKind::unrecognized: reporter.fail("Unrecognized input file format");
  }
  // Every output is whole: now they replace what their names held.
  if (!commit_run_outputs()) reporter.fail("Output file write error");
  return 0;
}
