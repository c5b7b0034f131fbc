/*
 * Serialises a TargaFixture field by field and packs plain pixels into run-length packets.
 * targa_bytes writes the fields as given without checking that they agree, so inconsistent files
 * can be made too; the output of targa_packets can serve as its pixels.
 */
#include "tests/support/targa_fixture.h"

std::string targa_bytes(const TargaFixture& t) {
  // 16-bit fields are stored low byte first: width 300 becomes 0x2C, 0x01.
  const uint8_t header[18] = {
      static_cast<uint8_t>(t.id.size()),
      t.map_type,
      t.image_type,
      static_cast<uint8_t>(t.first_index), static_cast<uint8_t>(t.first_index >> 8),
      static_cast<uint8_t>(t.map_length), static_cast<uint8_t>(t.map_length >> 8),
      t.map_entry_bits,
      0, 0, 0, 0,
      static_cast<uint8_t>(t.width), static_cast<uint8_t>(t.width >> 8),
      static_cast<uint8_t>(t.height), static_cast<uint8_t>(t.height >> 8),
      t.pixel_bits,
      t.descriptor,
  };
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + t.id + t.map +
         t.pixels;
}

std::string targa_packets(const std::string& plain, int pixel_bytes) {
  const size_t count = plain.size() / pixel_bytes;
  auto pixel = [&](size_t i) { return plain.substr(i * pixel_bytes, pixel_bytes); };
  std::string out;
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 128 && pixel(i + run) == pixel(i)) ++run;
    if (run >= 2) {
      // Top bit for a repeat, count less one below it: 128 pixels give 0xFF.
      out.push_back(static_cast<char>(0x80 | (run - 1)));
      out += pixel(i);
      i += run;
      continue;
    }
    size_t literal = 1;
    // Stops before two equal pixels, leaving them for a repeat packet: A B B becomes 0x00 A 0x81
    // B.
    while (i + literal < count && literal < 128 &&
           !(i + literal + 1 < count && pixel(i + literal) == pixel(i + literal + 1)))
      ++literal;
    out.push_back(static_cast<char>(literal - 1));
    out += plain.substr(i * pixel_bytes, literal * pixel_bytes);
    i += literal;
  }
  return out;
}
