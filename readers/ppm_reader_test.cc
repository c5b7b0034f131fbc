#include "readers/ppm_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Reads numbers from text; rest is what follows the last one.
struct Scan {
  std::vector<uint32_t> numbers;
  std::string rest;
};

Scan scan(const std::string& text, int count) {
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  ErrorReporter reporter;
  ReadContext ctx;
  ctx.errors = &reporter;
  ctx.in_file = in;
  Scan s;
  for (int i = 0; i < count; ++i) s.numbers.push_back(read_ppm_number(ctx));
  for (int c; (c = std::getc(in)) != EOF;) s.rest.push_back(static_cast<char>(c));
  std::fclose(in);
  return s;
}

}  // namespace

TEST(PpmNumber, SkipsWhiteSpaceAndCommentsAndDropsTheTerminator) {
  struct Case {
    const char* text;
    std::vector<uint32_t> numbers;
    const char* rest;
  } cases[] = {
      {"640 400\n255\nXY", {640, 400, 255}, "XY"},
      {" \t\n12\t", {12}, ""},
      {"# a comment\n7 ", {7}, ""},
      {"1#no space before it\n2#\n#\n3\nZ", {1, 2, 3}, "Z"},  // comment after the digits
      {"255\r\nA", {255}, "\nA"},                          // CR ends the number, LF is data
      {"0042x", {42}, ""},                                 // any terminator is dropped
      {"9", {9}, ""},                                      // end of file ends it too
      {"70000 65536", {70000, 65536}, ""},                 // no 16-bit wrap
      {"99999999999999", {0x7FFFFFFF}, ""},                // stays at the limit
      {"4294967296", {0x7FFFFFFF}, ""},
  };
  for (const Case& c : cases) {
    Scan s = scan(c.text, static_cast<int>(c.numbers.size()));
    EXPECT_EQ(s.numbers, c.numbers) << c.text;
    EXPECT_EQ(s.rest, c.rest) << c.text;
  }
}

TEST(PpmNumberDeathTest, EndOfFileAndBogusData) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "Premature EOF in PPM file"},
      {"  \n\t", "Premature EOF in PPM file"},
      {"# comment to the end", "Premature EOF in PPM file"},
      {"\r\n12", "Bogus data in PPM file"},  // carriage return is no white space
      {"-3", "Bogus data in PPM file"},
      {"+3", "Bogus data in PPM file"},
      {"\f3", "Bogus data in PPM file"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(scan(c.text, 1), testing::ExitedWithCode(1), std::string("^") + c.message + "\n$")
        << c.text;
}
