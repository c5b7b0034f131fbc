// What the end-to-end tests need to run the programs as a user does.
#pragma once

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

// Decodes a JPEG with ImageMagick (an independent decoder) into PNM pixels.
Image decode_independently(const std::string& jpeg_path, bool gray = false);

// Q0 bytes (R, G, B) as an RGB image.
Image q0_image(const std::string& bytes, int width, int height);

// Decodes any image file Pillow reads (GIF, Targa, PNM, ...) into PNM
// pixels, gray or RGB: a second independent decoder beside ImageMagick.
Image decode_with_pillow(const std::string& path, bool gray = false);
