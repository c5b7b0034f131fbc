#include "viewer/fit/exif_orientation.h"

#include <cstring>
#include <libexif/exif-data.h>

namespace {

constexpr char exif_header[6] = {'E', 'x', 'i', 'f', 0, 0};

// The library's data goes with the scope, also when a read failed halfway.
struct Exif {
  ExifData* data = exif_data_new();
  ~Exif() {
    if (data) exif_data_unref(data);
  }
};

}  // namespace

bool is_exif_data(const uint8_t* data, size_t size) {
  return size >= sizeof exif_header && std::memcmp(data, exif_header, sizeof exif_header) == 0;
}

Orientation exif_orientation(const uint8_t* data, size_t size) {
  // Given other bytes the library goes looking for a JPEG's markers in
  // them; an APP1 marker that is not EXIF (XMP) holds none.
  if (!is_exif_data(data, size) || size > 0xFFFF) return Orientation::upright;
  Exif exif;
  if (!exif.data) return Orientation::upright;
  // Following the standard, the library would add the entries a camera
  // must write and change values it finds out of range; only what the
  // file says counts here.
  exif_data_unset_option(exif.data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif.data, data, static_cast<unsigned int>(size));
  const ExifEntry* entry = exif_content_get_entry(exif.data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
    return Orientation::upright;
  return orientation_of(exif_get_short(entry->data, exif_data_get_byte_order(exif.data)));
}
