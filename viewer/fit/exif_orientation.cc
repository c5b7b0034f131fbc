#include "viewer/fit/exif_orientation.h"

#include <cstring>
#include <libexif/exif-data.h>

#include "common/library_on_demand.h"

namespace {

constexpr char exif_header[6] = {'E', 'x', 'i', 'f', 0, 0};

// libexif, opened at the first photograph whose orientation is asked for
// (-f, and an EXIF marker): linked, its tables of tag names (some 3000
// pointers) would be relocated at the start of every run.
struct ExifFunctions {
  decltype(&exif_data_new) data_new;
  decltype(&exif_data_unref) data_unref;
  decltype(&exif_data_unset_option) data_unset_option;
  decltype(&exif_data_load_data) data_load_data;
  decltype(&exif_content_get_entry) content_get_entry;
  decltype(&exif_get_short) get_short;
  decltype(&exif_data_get_byte_order) data_get_byte_order;
};

template <typename Function>
Function exif_function(const char* name) {
  return reinterpret_cast<Function>(library_function(EXIF_LIBRARY_FILE, name));
}

const ExifFunctions& exif_library() {
  static const ExifFunctions functions = {
      exif_function<decltype(&exif_data_new)>("exif_data_new"),
      exif_function<decltype(&exif_data_unref)>("exif_data_unref"),
      exif_function<decltype(&exif_data_unset_option)>("exif_data_unset_option"),
      exif_function<decltype(&exif_data_load_data)>("exif_data_load_data"),
      exif_function<decltype(&exif_content_get_entry)>("exif_content_get_entry"),
      exif_function<decltype(&exif_get_short)>("exif_get_short"),
      exif_function<decltype(&exif_data_get_byte_order)>("exif_data_get_byte_order"),
  };
  return functions;
}

// The library's data goes with the scope, also when a read failed halfway.
struct Exif {
  ExifData* data = exif_library().data_new();
  ~Exif() {
    if (data) exif_library().data_unref(data);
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
  const ExifFunctions& f = exif_library();
  f.data_unset_option(exif.data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  f.data_load_data(exif.data, data, static_cast<unsigned int>(size));
  const ExifEntry* entry = f.content_get_entry(exif.data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
    return Orientation::upright;
  return orientation_of(f.get_short(entry->data, f.data_get_byte_order(exif.data)));
}
