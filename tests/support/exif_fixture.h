// EXIF data written by hand, as a camera writes it into a JPEG's APP1
// marker, for the tests of the orientation pxv -f reads: "Exif\0\0", the
// TIFF header in either byte order and one or two directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExifEntry {
  uint16_t tag;
  uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
  uint32_t count;
  uint32_t value;  // a short sits at the start of the value field
};

inline constexpr uint16_t exif_orientation_tag = 0x0112;
inline constexpr ExifEntry exif_make_abc = {0x010F, 2, 4, 0x41424300};  // Make "ABC"

// The marker's body: byte order 'I' (little endian) or 'M' (big endian),
// the first directory's entries and, when there are any, a second one
// (the thumbnail's).
std::string exif_block(char order, const std::vector<ExifEntry>& first,
                       const std::vector<ExifEntry>& second = {});

// A camera's block that records the orientation (and its make).
std::string exif_with_orientation(int orientation, char order = 'I');
