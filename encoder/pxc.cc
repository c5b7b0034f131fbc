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

// What --help says beyond the usage: the options it leaves out, and how
// the reader is chosen.
const char help_tail[] =
    "    '-I'\t\t\tSeparate scans per component (gray input only).\n"
    "    '-d'\t\t\tShow the input readers' warnings.\n"
    "\n"
    "Without -T, -F or -i the input's first byte picks its reader: G GIF,\n"
    "P PPM/PGM, 0x00 Targa, 0x89 PNG, M MAG. See the manual, man pxc.\n";

std::string usage_text(const char* program) {
  std::string text = std::string("usage: ") + program + " ";
  text += "[-Q quality 0..100] [-T] [-F] [-i] [-o] [-X size] [-Y size]";
  text += " inputfile outputfile\n";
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

[[noreturn]] void refuse(const char* program, const char* format, const char* name) {
  console_printf(stderr, "%s: ", program);
  console_printf(stderr, format, name);
  std::exit(2);
}

int number_argument(const char* program, const char* reason) {
  int value;
  if (!scan_option_number(option_argument, value)) usage(program, reason);
  return value;
}

bool reads_header_file(const ForcedFormat& forced) {
  return !forced.targa && (forced.fal || forced.ipr);
}

// The output must be neither the input nor, for raw RGB input, a header
// file the reader looks for, there or not yet: the run would read the
// JPEG it is writing, and every later run would. A header the reader
// would open must be a file: a FIFO would block the open for ever.
void guard_files(const EncodeContext& ctx, const char* program, const char* input,
                 const char* output) {
  if (same_file_operand(input, output))
    refuse(program, "output file %s is the input file\n", output);
  if (!reads_header_file(ctx.settings.forced_format)) return;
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
void check_standard_streams(const EncodeContext& ctx, const char* program, const char* input,
                            const char* output) {
  const ForcedFormat& forced = ctx.settings.forced_format;
  if (std::strcmp(input, "-") == 0 && reads_header_file(forced))
    refuse(program, "%s reads a header file beside its input and needs the input's name, not -\n",
           forced.fal ? "-F" : "-i");
  if (std::strcmp(output, "-") == 0 && isatty(STDOUT_FILENO))
    refuse(program, "%s", "will not write a picture to a terminal; redirect standard output\n");
}

}  // namespace

int pxc_main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "pxc";
  static ErrorReporter reporter;
  static EncodeContext ctx;
  ctx.errors = &reporter;
  ctx.input.errors = &reporter;
  EncoderSettings& settings = ctx.settings;
  ReaderSettings& reading = ctx.input.settings;
  encoder_setup(ctx);

  // Asked for first thing, --help and --version answer alone.
  if (!(argc > 1 && is_info_option(argv[1]))) console_write(stderr, banner);

  for (;;) {
    int c = next_option(argc, argv, "IQ:X:Y:TFiaod?");
    if (c == option_end) break;
    switch (c) {
      case 'I': ctx.interleaved = false; break;
      case 'Q': set_quality(ctx, number_argument(program, "-Q needs a number: the quality")); break;
      case 'X': reading.x_size = number_argument(program, "-X needs a number: the width"); break;
      case 'Y': reading.y_size = number_argument(program, "-Y needs a number: the height"); break;
      case 'T': settings.forced_format.targa = true; break;
      case 'F': settings.forced_format.fal = true; break;
      case 'i': settings.forced_format.ipr = true; break;
      case 'o': ctx.optimize_huffman = true; break;
      case 'd': ++reporter.verbosity; break;
      case 'a':
        console_printf(stderr, "%s: sorry, arithmetic coding not supported\n", program);
        return 2;
      case option_help: help(program);
      case option_version: console_write(stdout, banner); return 0;
      default: usage(program);  // '?': refused, missing argument, or -?
    }
  }

  if (option_index != argc - 2) usage(program, "must name one input and one output file");

  const char* input = argv[option_index];
  const char* output = argv[option_index + 1];
  check_standard_streams(ctx, program, input, output);
  settings.progress_shown = std::strcmp(output, "-") != 0;
  start_progress_stream(settings.progress_shown);
  // The data file and its header are read as one pair, never one from a
  // run of pxv and the other from the next (the header is read in
  // open_input, which lets the pair go).
  if (reads_header_file(settings.forced_format)) hold_file_pair(input);
  ctx.input.in_file = std::strcmp(input, "-") == 0 ? stdin : dos_open(input, "rb");
  if (ctx.input.in_file == nullptr) refuse(program, "can't open %s\n", input);
  reading.input_name = input;
  guard_files(ctx, program, input, output);
  ctx.out_file = open_run_output(output);
  if (ctx.out_file == nullptr) refuse(program, "can't open %s\n", output);

  select_input_module(ctx);
  encode_run(ctx);
  // The JPEG is whole: now it replaces what its name held.
  if (!commit_run_outputs()) reporter.fail("Output file write error");
  return 0;
}
