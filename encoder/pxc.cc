// PXC: the command line, the two files, and one compression run.
#include "encoder/pxc.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/error_reporter.h"
#include "common/option_scanner.h"
#include "encoder/core/encoder_settings.h"
#include "encoder/encode_run.h"
#include "encoder/select_input_module.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

const char banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";

// -I, -d and -a work but are not listed.
const char* const usage_lines[] = {
    "    '-Q'\t\t\tQuality factor.\n",
    "    '-T'\t\t\tInput file is Targa format.\n",
    "    '-F'\t\t\tInput file is FAL format.\n",
    "    '-i'\t\t\tInput file is IPR format.\n",
    "    '-o'\t\t\tEnable entropy parm optimization.\n",
    "    '-X'\t\t\tX size.\n",
    "    '-Y'\t\t\tY size.\n",
    "    '-?'\t\t\tHelp.\n",
};

[[noreturn]] void usage(const char* program) {
  console_printf(stderr, "usage: %s ", program);
  console_write(stderr, "[-Q quality 0..100] [-T] [-F] [-i] [-o] [-X size] [-Y size]");
  console_write(stderr, " inputfile outputfile\n");
  for (const char* line : usage_lines) console_write(stderr, line);
  std::exit(2);
}

[[noreturn]] void refuse(const char* program, const char* format, const char* name) {
  console_printf(stderr, "%s: ", program);
  console_printf(stderr, format, name);
  std::exit(2);
}

int number_argument(const char* program) {
  int value;
  if (!scan_option_number(option_argument, value)) usage(program);
  return value;
}

// Opening the output truncates it, so it must be neither the input nor,
// for raw RGB input, the header file the reader is about to look for.
void guard_output(const char* program, const char* input, const char* output) {
  if (same_file(input, output)) refuse(program, "output file %s is the input file\n", output);
  if (forced_format.targa || !(forced_format.fal || forced_format.ipr)) return;
  for (const char* ext : {".fal", ".ipr"}) {
    const std::string header = with_extension(input, ext);
    if (same_file(header.c_str(), output))
      refuse(program, "output file %s is the input's header file\n", output);
  }
}

}  // namespace

int pxc_main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "pxc";
  static ErrorReporter reporter;
  static EncodeContext ctx;
  ctx.reporter = &reporter;
  encoder_setup(ctx);
  forced_format = ForcedFormat{};

  console_write(stderr, banner);

  for (;;) {
    int c = next_option(argc, argv, "IQ:X:Y:TFiaod?");
    if (c == option_end) break;
    switch (c) {
      case 'I': ctx.interleaved = false; break;
      case 'Q': set_quality(ctx, number_argument(program)); break;
      case 'X': x_size = number_argument(program); break;
      case 'Y': y_size = number_argument(program); break;
      case 'T': forced_format.targa = true; break;
      case 'F': forced_format.fal = true; break;
      case 'i': forced_format.ipr = true; break;
      case 'o': ctx.optimize_huffman = true; break;
      case 'd': ++reporter.verbosity; break;
      case 'a':
        console_printf(stderr, "%s: sorry, arithmetic coding not supported\n", program);
        return 2;
      default: usage(program);  // '?': refused, missing argument, or -?
    }
  }

  if (option_index != argc - 2) {
    console_printf(stderr, "%s: must name one input and one output file\n", program);
    usage(program);
  }

  const char* input = argv[option_index];
  const char* output = argv[option_index + 1];
  ctx.input = dos_open(input, "rb");
  if (ctx.input == nullptr) refuse(program, "can't open %s\n", input);
  input_name = input;
  guard_output(program, input, output);
  ctx.output = dos_open(output, "wb");
  if (ctx.output == nullptr) refuse(program, "can't open %s\n", output);

  select_input_module(ctx);
  encode_run(ctx);
  return 0;
}
