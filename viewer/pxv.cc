// PXV: the command line, the operand rule, the files, and one decoding run.
#include "viewer/pxv.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/error_reporter.h"
#include "common/option_scanner.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/decode_run.h"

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
    "  '-b'\t\t\tEnable cross-block smoothing.\n",
    "  '-g'\t\t\tForce grayscale output.\n",
    "  '-D'\t\t\tSuppress dithering in color quantization.\n",
    "  '-d'\t\t\tEnable debug printout.\n",
    "  '-q N'\t\tN 色に減色する\n",
    "  '-x N'\t\tN ドット目から表示する\n",
    "  '-K'\t\t\t高画質モード\n",
    "  '-n'\t\t\tキー入力待ちをしない\n",
    "  '-p'\t\t\t２画面切り替えを行わない\n",
    "  '-?'\t\t\tHelp\n",
};

[[noreturn]] void usage(const char* program) {
  console_printf(stderr, "usage: %s ", program);
  console_write(stderr, "[optinon(s)] inputfile.??? [outputfile.???]\n");
  for (const char* line : usage_lines) console_write(stderr, line);
  std::exit(2);
}

// A "%d" conversion that must yield exactly one value. The value lands in a
// 16-bit int, as on the original machine: larger numbers wrap.
bool scan_int16(const char* text, int16_t& value) {
  int v;
  if (!scan_option_number(text, v)) return false;
  value = static_cast<int16_t>(v);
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
void guard_outputs(const char* program, const char* input, const char* output) {
  if (same_file(input, output))
    refuse(program, "output file %s is the input file\n", output);
  const char* header_ext = output_kind == OutputKind::FAL   ? ".fal"
                           : output_kind == OutputKind::IPR ? ".ipr"
                                                            : nullptr;
  if (header_ext == nullptr) return;
  if (same_extension(split_dos_path(output).ext, header_ext))
    refuse(program, "output file %s would be overwritten by its header file\n",
           output);
  std::string header = with_extension(output, header_ext);
  if (same_file(input, header.c_str()))
    refuse(program, "header file %s is the input file\n", header.c_str());
}

}  // namespace

int pxv_main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "pxv";
  static ErrorReporter reporter;
  static DecodeContext ctx;
  ctx.errors = &reporter;
  output_kind = OutputKind::FAL;

  console_write(stderr, banner);

  for (;;) {
    int c = next_option(argc, argv, "GHSWZmFiPTNMKx:npbdgq:2D?");
    if (c == option_end) break;
    switch (c) {
      case 'G': output_kind = OutputKind::GIF; break;
      case 'H': output_kind = OutputKind::HPF; break;
      case 'S': output_kind = OutputKind::SPF; break;
      case 'W': output_kind = OutputKind::Rikiwaza; break;
      case 'Z': output_kind = OutputKind::Shazou; break;
      case 'm': output_kind = OutputKind::M386; break;
      case 'F': output_kind = OutputKind::FAL; break;
      case 'i': output_kind = OutputKind::IPR; break;
      case 'P': output_kind = OutputKind::PPM; break;
      case 'T': output_kind = OutputKind::Targa; break;
      case 'N': output_kind = OutputKind::PNG; break;
      case 'M': output_kind = OutputKind::MAG; break;
      case 'K': fast_path = 0; break;
      case 'x':
        if (!scan_int16(option_argument, start_column)) usage(program);
        break;
      case 'n': no_key_wait = true; break;
      case 'p': no_page_flip = true; break;
      case 'b': ctx.smooth_blocks = true; break;
      case 'd': ++reporter.verbosity; break;
      case 'g': ctx.output_space = ColorSpace::Grayscale; break;
      case 'q':
        if (!scan_int16(option_argument, ctx.wanted_colors)) usage(program);
        ctx.map_colors = true;
        break;
      case '2': ctx.two_pass_map = true; break;
      case 'D': ctx.dither = false; break;
      default: usage(program);  // '?': refused, missing argument, or -?
    }
  }

  const bool display = is_display_kind(output_kind);
  if (option_index != argc - (display ? 1 : 2)) usage(program);

  const char* input = argv[option_index];
  ctx.in_file = dos_open(input, "rb");
  if (ctx.in_file == nullptr) {
    console_printf(stderr, "%s: can't open %s\n", program, input);
    return 2;
  }
  if (!display) {
    const char* output = argv[option_index + 1];
    guard_outputs(program, input, output);
    ctx.out_file = dos_open(output, "wb");
    if (ctx.out_file == nullptr) {
      console_printf(stderr, "%s: Can't open %s\n", program, output);
      return 2;
    }
    output_name = output;
  }

  decode_run(ctx);
  return 0;
}
