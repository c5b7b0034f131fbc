// What the end-to-end tests need to run the programs as a user does.
#pragma once

#include <spawn.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/testcard.h"

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // error stream
};

// Runs argv[0] with the arguments; stdin_data is its standard input.
// env entries ("NAME=value") are added to the environment.
RunResult run_program(const std::vector<std::string>& argv,
                      const std::string& stdin_data = "",
                      const std::vector<std::string>& env = {});

// argv run twice, with PX_THREADS=1 and with PX_THREADS=threads, the file
// out (the run's output) removed before each: what each run did and left.
struct RunsByThreads {
  RunResult one, many;
  std::string one_file, many_file;  // out after each; empty when there was none
};
RunsByThreads run_with_one_and_many_threads(const std::vector<std::string>& argv,
                                            const std::string& out, int threads = 3);
// The run on many threads ended, printed and left just what the run on one
// did: the same status, output, messages and file.
void expect_same_runs(const RunsByThreads& runs);

// As run_program, with standard input left open and empty (a key wait
// blocks), and SIGINT (Ctrl-Break) sent to the program once marker has
// appeared on its error stream or its standard output. A program still
// running 30 s later is killed (status 128 + 9).
RunResult run_program_interrupted(const std::vector<std::string>& argv,
                                  const std::string& marker,
                                  const std::vector<std::string>& env = {});

// Starts argv[0] with the file actions given (which it destroys) and the
// environment as it stands, closes the descriptors of close_after_start in
// this process once the program runs, and waits for it: its exit status,
// 128 + signal number, or -1 where it cannot start.
int spawn_and_wait(std::vector<std::string> argv, posix_spawn_file_actions_t& actions,
                   std::initializer_list<int> close_after_start);

// Paths of the built programs.
std::string pxv_path();
std::string pxc_path();

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool file_exists(const std::string& path);
long file_size(const std::string& path);

// Largest absolute difference of two images of the same shape, or -1.
int max_difference(const Image& a, const Image& b);
// Mean absolute difference per sample, or -1 when the shapes differ.
double mean_difference(const Image& a, const Image& b);

// Peak signal-to-noise ratio in dB; -1 when the shapes differ, 99 when the
// images are equal.
double psnr(const Image& a, const Image& b);

// What the markers of a JPEG file say: the frame marker (0xC0 baseline,
// 0xC1 extended sequential, ...), size, components, and the quantization
// tables in natural order with their precision (0: 8-bit, 1: 16-bit).
struct JpegSummary {
  int frame_marker = 0;
  int width = 0;
  int height = 0;
  int components = 0;
  int scans = 0;
  std::vector<int> quant_table[4];
  int quant_precision[4] = {};
};
JpegSummary summarize_jpeg(const std::string& bytes);

// Decodes a JPEG with ImageMagick (an independent decoder) into PNM pixels.
Image decode_independently(const std::string& jpeg_path, bool gray = false);

// Reads a PNG (a snapshot of the emulated screen) with ImageMagick, as an
// RGB image; empty when it cannot be read.
Image read_png(const std::string& path);

// What a JPEG of image at quality with libjpeg's defaults (4:2:0 for
// colour) decodes to, decoded independently: the pixels that pxc -Q quality
// must give for an input holding image.
Image reference_jpeg_pixels(const Image& image, int quality);

// Q0 bytes (R, G, B) as an RGB image.
Image q0_image(const std::string& bytes, int width, int height);

// Decodes any image file Pillow reads (GIF, Targa, PNM, ...) into PNM
// pixels, gray or RGB: a second independent decoder beside ImageMagick.
Image decode_with_pillow(const std::string& path, bool gray = false);
