/*
 * Writes RGB pixels as a PNG through a libpng function looked up at run time, whose absence is
 * reported like a failed write.
 */
#include "platform/pc98/png_file.h"

#include <png.h>

#include <cstring>

#include "platform/pc98/runtime_library.h"

namespace pc98 {
namespace {

using WriteToFile = decltype(&png_image_write_to_file);

// libpng's simplified writer, from the library the build found; null, and
// why in error, where it cannot be loaded.
WriteToFile png_writer(std::string& error) {
  // Both outcomes last for the process: a function once found is reused, and a recorded failure
  // stops further loading and is reported again at each call.
  static WriteToFile write = nullptr;
  static std::string failure;
  if (write == nullptr && failure.empty()) {
    RuntimeLibrary library(PC98_PNG_LIBRARY);
    library.find(write, "png_image_write_to_file");
    if (library.ok())
      library.keep();
    else
      failure = library.error();
  }
  error = failure;
  return write;
}

}  // namespace

bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height,
                   std::string& error) {
  const WriteToFile write = png_writer(error);
  if (write == nullptr) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The row stride of 0 tells libpng that the rows are packed without gaps.
  if (!write(&image, path.c_str(), 0, rgb, 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
}

}  // namespace pc98
