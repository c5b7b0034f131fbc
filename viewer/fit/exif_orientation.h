// The orientation a photograph's EXIF data records (tag 0112h of its first
// directory), read with libexif.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/fit/picture_orientation.h"

// The body of an APP1 marker is EXIF data: it starts "Exif\0\0".
bool is_exif_data(const uint8_t* data, size_t size);

// data: the body of an APP1 marker, "Exif\0\0" and the TIFF structure
// after it. Upright when it is not EXIF data, records no orientation or
// one that is none of the eight, or cannot be read.
Orientation exif_orientation(const uint8_t* data, size_t size);
