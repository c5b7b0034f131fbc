// PXC: the command line, the two files, and one compression run.
#include "encoder/pxc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error_reporter.h"
#include "common/option_scanner.h"
#include "common/output_files.h"
#include "common/progress_stream.h"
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

// On the error stream with status 2 (-?, a command-line error); on
// standard output with status 0 when asked for with --help.
[[noreturn]] void usage(const char* program, std::FILE* stream = stderr, int status = 2) {
  // One write for the whole text, as a help that is read at once.
  std::string text = std::string("usage: ") + program + " ";
  text += "[-Q quality 0..100] [-T] [-F] [-i] [-o] [-X size] [-Y size]";
  text += " inputfile outputfile\n";
  for (const char* line : usage_lines) text += line;
  console_write(stream, text);
  std::exit(status);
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

bool reads_header_file() {
  return !forced_format.targa && (forced_format.fal || forced_format.ipr);
}

// The output must be neither the input nor, for raw RGB input, a header
// file the reader looks for, there or not yet: the run would read the
// JPEG it is writing, and every later run would. A header the reader
// would open must be a file: a FIFO would block the open for ever.
void guard_files(const char* program, const char* input, const char* output) {
  if (same_file_operand(input, output))
    refuse(program, "output file %s is the input file\n", output);
  if (!reads_header_file()) return;
  for (const char* ext : {".fal", ".ipr"}) {
    const std::string header = with_extension(input, ext);
    if (same_destination(header.c_str(), output))
      refuse(program, "output file %s is the input's header file\n", output);
  }
  for (const char* ext : {".fal", ".ipr"}) {  // the reader's order: the first there is read
    const std::string header = with_extension(input, ext);
    struct stat status;
    if (stat(header.c_str(), &status) != 0) continue;
    if (!S_ISREG(status.st_mode))
      refuse(program, "header file %s is not a regular file\n", header.c_str());
    break;
  }
}

// What "-" may stand for. A refusal is one line and status 2.
void check_standard_streams(const char* program, const char* input, const char* output) {
  if (std::strcmp(input, "-") == 0 && reads_header_file())
    refuse(program, "%s reads a header file beside its input and needs the input's name, not -\n",
           forced_format.fal ? "-F" : "-i");
  if (std::strcmp(output, "-") == 0 && isatty(STDOUT_FILENO))
    refuse(program, "%s", "will not write a picture to a terminal; redirect standard output\n");
}

}  // namespace

int pxc_main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "pxc";
  static ErrorReporter reporter;
  static EncodeContext ctx;
  ctx.reporter = &reporter;
  encoder_setup(ctx);
  forced_format = ForcedFormat{};

  // Asked for first thing, --help and --version answer alone.
  if (!(argc > 1 && is_info_option(argv[1]))) console_write(stderr, banner);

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
      case option_help: usage(program, stdout, 0);
      case option_version: console_write(stdout, banner); return 0;
      default: usage(program);  // '?': refused, missing argument, or -?
    }
  }

  if (option_index != argc - 2) {
    console_printf(stderr, "%s: must name one input and one output file\n", program);
    usage(program);
  }

  const char* input = argv[option_index];
  const char* output = argv[option_index + 1];
  check_standard_streams(program, input, output);
  start_progress_stream(std::strcmp(output, "-") != 0);
  // The data file and its header are read as one pair, never one from a
  // run of pxv and the other from the next (the header is read in
  // open_input, which lets the pair go).
  if (reads_header_file()) hold_file_pair(input);
  ctx.input = std::strcmp(input, "-") == 0 ? stdin : dos_open(input, "rb");
  if (ctx.input == nullptr) refuse(program, "can't open %s\n", input);
  input_name = input;
  guard_files(program, input, output);
  ctx.output = open_run_output(output);
  if (ctx.output == nullptr) refuse(program, "can't open %s\n", output);

  select_input_module(ctx);
  encode_run(ctx);
  // The JPEG is whole: now it replaces what its name held.
  if (!commit_run_outputs()) reporter.fail("Output file write error");
  return 0;
}
