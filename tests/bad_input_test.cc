// Bad input end to end, beyond what each format's own tests refuse: damaged
// JPEGs of every kind the viewer meets, headers that claim far more memory
// than a run may have, and the files with which the fuzz targets found
// faults. Every case ends with the banner and one line of message, exit
// status 1, and leaves its input as it was; only the faults that lose
// nothing of a JPEG end with the picture whole, a warning and status 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/mag_fixture.h"
#include "tests/support/test_support.h"

namespace {

const char pxv_banner[] = "PXV 1.00  JPEG viewer and converter for the PC-9801\n";
const char pxc_banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";

class BadInput : public testing::Test {
 protected:
  // Runs the program on a file holding bytes; the file must be unchanged
  // afterwards, whatever happened.
  RunResult run_on(const std::string& program, const std::string& bytes,
                   std::vector<std::string> args) {
    const std::string in = dir.file("in");
    EXPECT_TRUE(write_file(in, bytes));
    for (std::string& a : args)
      if (a == "IN") a = in;
    args.insert(args.begin(), program);
    RunResult r = run_program(args);
    EXPECT_EQ(read_file(in), bytes) << "input changed";
    return r;
  }
  RunResult pxv_on(const std::string& bytes, const std::string& option = "-F") {
    return run_on(pxv_path(), bytes, {option, "IN", dir.file("out")});
  }
  // Files pxc refuses, each with the one line that says why.
  struct Refusal {
    const char* what;
    std::string bytes;
    std::string message;
  };
  void expect_pxc_refuses(const std::vector<Refusal>& refusals) {
    for (const Refusal& c : refusals) {
      RunResult r = run_on(pxc_path(), c.bytes, {"IN", dir.file("out.jpg")});
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.err, pxc_banner + c.message + "\n") << c.what;
    }
  }
  std::string jpeg_of(const Image& image, const JpegOptions& options) {
    const std::string path = dir.file("made.jpg");
    EXPECT_TRUE(write_jpeg(path, image, options));
    return read_file(path);
  }
  TempDir dir;
};

// Where a marker segment of the given type starts (nth of its kind).
size_t marker(const std::string& jpeg, uint8_t type, int nth = 0) {
  const std::string code = {'\xff', static_cast<char>(type)};
  size_t at = jpeg.find(code);
  while (nth-- > 0 && at != std::string::npos) at = jpeg.find(code, at + 1);
  return at;
}

// The end of the first scan header: the entropy-coded data begin there.
size_t data_start(const std::string& jpeg) {
  const size_t sos = marker(jpeg, 0xDA);
  return sos + 2 + (static_cast<uint8_t>(jpeg[sos + 2]) << 8 | static_cast<uint8_t>(jpeg[sos + 3]));
}

std::string patched(std::string bytes, size_t at, const std::string& with) {
  return bytes.replace(at, with.size(), with);
}

std::string inserted(const std::string& bytes, size_t at, const std::string& what) {
  return bytes.substr(0, at) + what + bytes.substr(at);
}

uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG chunk with its length and CRC.
std::string png_chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

std::string png_header(uint32_t width, uint32_t height, int depth, int color_type, int interlace) {
  return png_chunk("IHDR", be32(width) + be32(height) +
                               std::string{static_cast<char>(depth), static_cast<char>(color_type),
                                           0, 0, static_cast<char>(interlace)});
}

}  // namespace

// Cut short or damaged anywhere, a JPEG of each kind (each through another
// writer) ends with the library's message: its gray fill of the rest would
// be a picture that is not there.
TEST_F(BadInput, DamagedJpegsOfEveryKind) {
  struct Kind {
    const char* what;
    int components;
    JpegOptions options;
    const char* writer;
  } kinds[] = {
      {"baseline 4:2:0", 3, {}, "-F"},
      {"progressive", 3, {.progressive = true}, "-G"},
      {"restart markers", 3, {.h_sampling = 1, .v_sampling = 1, .restart_rows = 1}, "-P"},
      {"CMYK", 4, {}, "-i"},
      {"gray", 1, {}, "-T"},
      {"gray progressive", 1, {.progressive = true}, "-P"},
      {"scan per component", 3, {.scan_per_component = true}, "-P"},
      {"4:4:4 into PNG", 3, {.h_sampling = 1, .v_sampling = 1}, "-N"},
      {"progressive into MAG", 3, {.progressive = true}, "-M"},
      {"gray into MAG", 1, {}, "-M"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::string good = jpeg_of(make_test_card(64, 48, kind.components), kind.options);
    const size_t dqt = marker(good, 0xDB);
    const size_t data = data_start(good);
    const size_t last_scan = good.rfind("\xff\xda");
    struct Damage {
      const char* what;
      std::string bytes;
      std::string message;
    } damages[] = {
        {"empty", "", "Empty input file"},
        {"start marker only", good.substr(0, 2), "Premature end of JPEG file"},
        {"cut in a table", good.substr(0, dqt + 10), "Premature end of JPEG file"},
        {"cut after the scan header", good.substr(0, data), "Premature end of JPEG file"},
        {"cut in the data", good.substr(0, (data + good.size()) / 2), "Premature end of JPEG file"},
        {"cut before the last scan", good.substr(0, last_scan), "Premature end of JPEG file"},
        {"cut one byte before the end marker", good.substr(0, good.size() - 3),
         "Premature end of JPEG file"},
        {"a run of 0xFF in the data", patched(good, data + 40, std::string(32, '\xff')),
         "Corrupt JPEG data: premature end of data segment"},
    };
    for (const Damage& d : damages) {
      RunResult r = pxv_on(d.bytes, kind.writer);
      EXPECT_EQ(r.status, 1) << d.what;
      EXPECT_EQ(r.err, pxv_banner + d.message + "\n") << d.what;
    }
  }
}

// A missing end marker, or stray bytes between segments, lose nothing of the
// picture: it is written whole, the library's warning is shown, status 0.
TEST_F(BadInput, HarmlessFaultsKeepThePictureWhole) {
  struct Kind {
    const char* what;
    JpegOptions options;
  } kinds[] = {
      {"baseline 4:2:0", {}},
      {"progressive", {.progressive = true}},
      {"restart markers", {.h_sampling = 1, .v_sampling = 1, .restart_rows = 1}},
      {"scan per component", {.scan_per_component = true}},
      {"arithmetic", {.arithmetic = true}},
      {"arithmetic progressive", {.progressive = true, .arithmetic = true}},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::string good = jpeg_of(make_test_card(64, 48), kind.options);
    ASSERT_EQ(pxv_on(good, "-P").status, 0);
    const std::string picture = read_file(dir.file("out"));
    const size_t end = good.size() - 2;
    struct Fault {
      const char* what;
      std::string bytes;
      std::string warning;  // "" for one that ends in the text after "..."
      bool arithmetic_too;
    } faults[] = {
        {"no end marker", good.substr(0, end), "Premature end of JPEG file", true},
        {"two zero bytes before a table", inserted(good, marker(good, 0xDB), std::string(2, '\0')),
         "Corrupt JPEG data: 2 extraneous bytes before marker 0xdb", true},
        // The Huffman decoder reads a few bytes ahead; the rest are skipped.
        {"junk after the data", inserted(good, end, std::string(64, ' ')),
         "...extraneous bytes before marker 0xd9", false},
    };
    for (const Fault& f : faults) {
      if (kind.options.arithmetic && !f.arithmetic_too) continue;
      RunResult r = pxv_on(f.bytes, "-P");
      EXPECT_EQ(r.status, 0) << f.what << ": " << r.err;
      EXPECT_EQ(read_file(dir.file("out")), picture) << f.what;
      if (f.warning.starts_with("..."))
        EXPECT_TRUE(r.err.ends_with(f.warning.substr(3) + "\n")) << f.what << ": " << r.err;
      else
        EXPECT_EQ(r.err, pxv_banner + f.warning + "\n") << f.what;
    }
  }
}

// Stray bytes where the decoder lost its way, an arithmetic-coded scan cut
// short, and a damaged segment after the last scan end the run.
TEST_F(BadInput, DataLostLateInTheFileIsAnError) {
  const std::string base = jpeg_of(make_test_card(64, 48), {});
  const std::string restart =
      jpeg_of(make_test_card(64, 48), {.h_sampling = 1, .v_sampling = 1, .restart_rows = 1});
  const std::string arithmetic = jpeg_of(make_test_card(64, 48), {.arithmetic = true});
  const size_t data = data_start(arithmetic), end = arithmetic.size() - 2;
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // the end of the error stream
  } cases[] = {
      {"junk before a restart marker", inserted(restart, marker(restart, 0xD0), std::string(64, ' ')),
       "Corrupt JPEG data: 64 extraneous bytes before marker 0xd0\n"},
      // The arithmetic decoder stops at the false marker without a word:
      // for it the data end there, rows before the picture's last.
      {"a false marker in arithmetic data", inserted(arithmetic, data + 20, "\xff\x01"),
       "\nPremature end of JPEG file\n"},
      // Junk it reads ahead would change its last decisions.
      {"junk after arithmetic data", inserted(arithmetic, end, std::string(64, ' ')),
       " extraneous bytes before marker 0xd9\n"},
      {"arithmetic data cut short", arithmetic.substr(0, (data + end) / 2),
       "\nPremature end of JPEG file\n"},
      // Found by pxv_fal_fuzzer: the frame header, cut short, had already
      // made the file progressive when the end of file was judged.
      {"a second frame header, cut short", base.substr(0, base.size() - 2) + "\xff\xc2\x00\x11\x08",
       "Invalid JPEG file structure: two SOF markers\n"},
  };
  for (const Case& c : cases) {
    RunResult r = pxv_on(c.bytes, "-P");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(r.err.ends_with(c.message)) << c.what << ": " << r.err;
  }
}

// Where a scan's data end (at the end marker, or the end of the file)
// before its last rows, the file was cut short, in either coding. The
// arithmetic decoder would make the missing rows up from zeros without a
// word: a few hundred bytes claiming 65500 x 65500 pixels would keep it busy
// for minutes. Intact files whose last bytes the decoder holds ahead, or
// whose progressive AC scans need no bytes for smooth rows, still pass.
TEST_F(BadInput, DataEndingBeforeTheLastRows) {
  const std::string arithmetic = jpeg_of(make_test_card(64, 96), {.arithmetic = true});
  const std::string progressive =
      jpeg_of(make_test_card(64, 96), {.progressive = true, .arithmetic = true});
  Image flat{16, 16, 3, std::vector<uint8_t>(16 * 16 * 3, 128)};
  std::string huge = jpeg_of(flat, {.arithmetic = true});
  huge = patched(huge, marker(huge, 0xC9) + 5, "\xff\xdc\xff\xdc");
  auto cut = [](const std::string& jpeg, size_t end) { return jpeg.substr(0, end) + "\xff\xd9"; };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"arithmetic, cut at half its data", cut(arithmetic, (data_start(arithmetic) + arithmetic.size()) / 2)},
      {"arithmetic progressive, cut in its first scan",
       cut(progressive, (data_start(progressive) + marker(progressive, 0xDA, 1)) / 2)},
      {"arithmetic, 65500 x 65500 in a few hundred bytes", huge},
  };
  for (const Case& c : cases) {
    RunResult r = pxv_on(c.bytes, "-P");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, pxv_banner + std::string("Premature end of JPEG file\n")) << c.what;
  }

  // The same coefficients in either coding give the same picture.
  struct Intact {
    const char* what;
    Image image;
    JpegOptions options;
  } intact[] = {
      {"progressive 640 x 400", make_test_card(640, 400), {.progressive = true}},
      {"progressive 8 x 2000", make_test_card(8, 2000), {.progressive = true}},
      {"sequential with restarts", make_test_card(64, 96), {.restart_rows = 1}},
      {"a scan per component", make_test_card(640, 400), {.scan_per_component = true}},
  };
  for (Intact& i : intact) {
    ASSERT_EQ(pxv_on(jpeg_of(i.image, i.options), "-P").status, 0) << i.what;
    const std::string huffman = read_file(dir.file("out"));
    i.options.arithmetic = true;
    RunResult r = pxv_on(jpeg_of(i.image, i.options), "-P");
    EXPECT_EQ(r.status, 0) << i.what << ": " << r.err;
    EXPECT_EQ(read_file(dir.file("out")), huffman) << i.what;
  }
}

// A bad Huffman code in the middle of a large file: the library's quick
// path, taken while plenty of the file is buffered, would decode it as a
// zero without a word. It is found however the file is read.
TEST_F(BadInput, BadHuffmanCodesFromAFileAndAPipe) {
  const std::string good = jpeg_of(make_test_card(640, 400), {});
  ASSERT_GT(good.size(), 65536u);
  const std::string ones(std::string("\xff\x00", 2) + std::string("\xff\x00", 2) +
                         std::string("\xff\x00", 2) + std::string("\xff\x00", 2));
  const std::string bad = patched(good, data_start(good) + 20000, ones);
  const std::string message = "Corrupt JPEG data: bad Huffman code\n";
  RunResult from_file = pxv_on(bad, "-P");
  EXPECT_EQ(from_file.status, 1);
  EXPECT_EQ(from_file.err, pxv_banner + message);
  RunResult from_pipe = run_program({pxv_path(), "-P", "-", dir.file("out")}, bad);
  EXPECT_EQ(from_pipe.status, 1);
  EXPECT_EQ(from_pipe.err, pxv_banner + message);
}

// A fault after the last row (a scan given twice) ends every output's run
// alike, the graphics screens' too, which end the program themselves once
// their screen is restored.
TEST_F(BadInput, FaultAfterTheLastRowInEveryOutput) {
  const std::string good = jpeg_of(make_test_card(64, 48), {});
  const std::string twice = good.substr(0, good.size() - 2) + good.substr(marker(good, 0xDA));
  for (const char* option : {"-P", "-F", "-H", "-W", "-m"}) {
    std::vector<std::string> args = {pxv_path(), option, "-n", dir.file("in")};
    if (option[1] == 'P' || option[1] == 'F') args.push_back(dir.file("out"));
    ASSERT_TRUE(write_file(dir.file("in"), twice));
    RunResult r = run_program(args, "", {"PC98_SCREEN=none"});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_TRUE(r.err.ends_with("Didn't expect more than one scan\n")) << option << ": " << r.err;
  }
}

// Header fields that make no sense, each refused by the library with its
// own words before any row is decoded; and a file whose scans leave out a
// component, refused then too.
TEST_F(BadInput, DamagedJpegHeaders) {
  const std::string base = jpeg_of(make_test_card(64, 48), {});
  const std::string restart =
      jpeg_of(make_test_card(64, 48), {.h_sampling = 1, .v_sampling = 1, .restart_rows = 1});
  const std::string progressive = jpeg_of(make_test_card(64, 48), {.progressive = true});
  const std::string per_component = jpeg_of(make_test_card(64, 48), {.scan_per_component = true});
  const size_t sof = marker(base, 0xC0);
  const size_t sos = marker(base, 0xDA);
  const size_t second_scan = marker(progressive, 0xDA, 1);
  const size_t spectrum = second_scan + 5 + 2 * progressive[second_scan + 4];  // Ss, Se, Ah/Al
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"12-bit samples", patched(base, sof + 4, "\x0c"), "Unsupported JPEG data precision 12"},
      {"width 0", patched(base, sof + 7, std::string(2, '\0')),
       "Empty JPEG image (DNL not supported)"},
      {"no components", patched(base, sof + 9, std::string(1, '\0')),
       "Empty JPEG image (DNL not supported)"},
      {"sampling factor 0", patched(base, sof + 11, std::string(1, '\0')),
       "Bogus sampling factors"},
      {"sampling factor 5", patched(base, sof + 11, "\x55"), "Bogus sampling factors"},
      {"undefined quantization table", patched(base, sof + 12, "\x03"),
       "Quantization table 0x03 was not defined"},
      {"undefined Huffman table", patched(base, sos + 6, "\x33"),
       "Huffman table 0x03 was not defined"},
      {"scan of an unknown component", patched(base, sos + 5, "\x09"),
       "Invalid component ID 9 in SOS"},
      {"Huffman counts past 256 codes", patched(base, marker(base, 0xC4) + 5, std::string(16, '\xff')),
       "Bogus Huffman table definition"},
      {"lossless process", patched(base, sof + 1, "\xc3"),
       "Unsupported JPEG process: SOF type 0xc3"},
      {"two frame headers", base.substr(0, sos) + base.substr(sof),
       "Invalid JPEG file structure: two SOF markers"},
      {"table segment too short", patched(base, marker(base, 0xDB) + 4, "\x10"),
       "Bogus marker length"},
      {"restart marker out of turn", patched(restart, marker(restart, 0xD0) + 1, "\xd3"),
       "Corrupt JPEG data: found marker 0xd3 instead of RST0"},
      {"progressive AC scan from 0", patched(progressive, spectrum, std::string(1, '\0')),
       "Invalid progressive parameters Ss=0 Se=5 Ah=0 Al=2"},
      {"progressive spectrum past 63", patched(progressive, spectrum + 1, "\x50"),
       "Invalid progressive parameters Ss=1 Se=80 Ah=0 Al=2"},
      // Found by pxv_fal_fuzzer: the inverse DCT met a component without a
      // quantization table.
      {"components without a scan", per_component.substr(0, marker(per_component, 0xDA, 1)) + "\xff\xd9",
       "Corrupt JPEG data: no scan of component 2"},
  };
  for (const Case& c : cases) {
    RunResult r = pxv_on(c.bytes);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, pxv_banner + c.message + "\n") << c.what;
  }
}

// A few header bytes can claim a picture of 65500 x 65500. Whatever would
// hold such a picture whole is measured against the run's limit first, so
// the run ends at once instead of taking the machine's memory.
TEST_F(BadInput, HugeClaimsEndWithoutTakingTheMemory) {
  const std::string insufficient = "Insufficient memory (case 4)\n";
  // A progressive file is decoded whole into coefficient arrays before the
  // first row comes out: 30000 x 30000 would take 2.5 GiB.
  std::string progressive = jpeg_of(make_test_card(32, 32), {.progressive = true});
  const size_t sof = marker(progressive, 0xC2);
  progressive = patched(progressive, sof + 5, "\x75\x30\x75\x30");
  RunResult p = pxv_on(progressive);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, pxv_banner + insufficient);
  EXPECT_EQ(p.out, "");

  // A sequential file streams: the claim costs nothing, and the run ends
  // where the data do.
  std::string baseline = jpeg_of(make_test_card(32, 32), {});
  baseline = patched(baseline, marker(baseline, 0xC0) + 5, "\xff\xdc\xff\xdc");
  RunResult b = pxv_on(baseline);
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err, pxv_banner + std::string("Corrupt JPEG data: premature end of data segment\n"));
  // Except into MAG output, which keeps the picture's rows until its
  // palette is fitted: 65500 x 65500 x 3 bytes are refused before a row.
  RunResult m = pxv_on(baseline, "-M");
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.err, pxv_banner + insufficient);
  EXPECT_EQ(m.out, "");
  EXPECT_FALSE(file_exists(dir.file("out")));
  // So does the 16-colour screen, which shows MAG's colours: before the
  // screen is touched.
  RunResult a = run_on(pxv_path(), baseline, {"-A", "IN"});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.err, pxv_banner + insufficient);
  EXPECT_EQ(a.out, "");

  // A progressive 9448 x 9448 file: 268 MB of coefficients and 268 MB of
  // kept rows (with the MAG streams at their largest) each pass alone, but
  // not together.
  std::string progressive_mag = jpeg_of(make_test_card(32, 32), {.progressive = true});
  progressive_mag = patched(progressive_mag, marker(progressive_mag, 0xC2) + 5, "\x24\xe8\x24\xe8");
  RunResult pm = pxv_on(progressive_mag, "-M");
  EXPECT_EQ(pm.status, 1);
  EXPECT_EQ(pm.err, pxv_banner + insufficient);
  EXPECT_EQ(pxv_on(progressive_mag, "-P").err.find("Insufficient"), std::string::npos);
}

// pxc -o keeps the whole image's coefficients to count the symbols; a
// reader's own store of the image counts with them, against the same limit.
TEST_F(BadInput, HugeClaimsWithOptimizedTablesEndBeforeTheFirstRow) {
  const std::string insufficient = "Insufficient memory (case 4)\n";
  // 13000 x 13000 takes 507 MB of coefficients; with the 169 MB of an interlaced GIF's indexes,
  // or the 507 MB of a bottom-up Targa file read from a pipe, the run is
  // refused before its first row, not by the library in the middle.
  RunResult o = run_on(pxc_path(), "P6 30000 30000 255\n", {"-o", "IN", dir.file("o.jpg")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, pxc_banner + insufficient);
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00,", 14) +
                          std::string("\x00\x00\x00\x00\xc8\x32\xc8\x32\x40\x08", 10);
  const std::string targa = std::string("\x00\x00\x02", 3) + std::string(9, '\0') +
                            std::string("\xc8\x32\xc8\x32\x18\x00", 6);
  struct Store {
    const char* what;
    std::string bytes;
    std::string input;  // the file, or a pipe
  } stores[] = {
      {"interlaced GIF", gif, "IN"},
      {"bottom-up Targa from a pipe", targa, "/dev/stdin"},
  };
  for (const Store& c : stores) {
    auto pxc_on = [&](const std::string& option) {
      std::vector<std::string> args = {option, c.input, dir.file("o.jpg")};
      if (c.input == "IN") return run_on(pxc_path(), c.bytes, args);
      args.insert(args.begin(), pxc_path());
      return run_program(args, c.bytes);
    };
    EXPECT_EQ(pxc_on("-Q75").err.find("Insufficient"), std::string::npos)
        << c.what << ": refused without -o";
    RunResult both = pxc_on("-o");
    EXPECT_EQ(both.status, 1) << c.what;
    EXPECT_EQ(both.err, pxc_banner + insufficient) << c.what;
  }
}

// A raw file's header alone can claim 65500 x 65500: the run ends at the
// first missing byte instead of filling the picture for half a minute.
TEST_F(BadInput, HugeRawClaimsEndAtTheFirstMissingByte) {
  const std::string tga_top = std::string("\x00\x00\x02", 3) + std::string(9, '\0') +
                              std::string("\xdc\xff\xdc\xff\x18\x20", 6);
  const std::string tga_bottom_gray = std::string("\x00\x00\x03", 3) + std::string(9, '\0') +
                                      std::string("\x20\x4e\x20\x4e\x08\x00", 6);
  struct Cut {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
    std::string message;
  } cuts[] = {
      {"P6", "P6 65500 65500 255\n", {}, "Premature EOF in PPM file\n"},
      {"P5", "P5 65500 65500 255\n", {}, "Premature EOF in PPM file\n"},
      {"P6, two bytes a sample", "P6 65500 65500 65535\n", {}, "Premature EOF in PPM file\n"},
      {"Targa, top-down", tga_top, {}, "Premature EOF in Targa file\n"},
      {"Targa, gray bottom-up 20000 x 20000", tga_bottom_gray, {}, "Premature EOF in Targa file\n"},
      {"FAL data", "", {"-F", "-X", "65500", "-Y", "65500"}, "Premature EOF in FAL file\n"},
  };
  for (const Cut& c : cuts) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"IN", dir.file("cut.jpg")});
    RunResult r = run_on(pxc_path(), c.bytes, args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, pxc_banner + c.message) << c.what;
  }

  // A 32-bit height in a raw RGB header is refused before its progress bar
  // of 134 million marks, with the library's words, also when the width is
  // 0 (found by q0_header_fuzzer) and the library's first refusal is that.
  struct Header {
    const char* text;
    std::string message;
  } headers[] = {
      {"    1 2147483647    0    0\r\n", "Maximum supported image dimension is 65500 pixels\n"},
      {"0\r3989955559 0 0\n", "Empty JPEG image (DNL not supported)\n"},
  };
  for (const Header& h : headers) {
    ASSERT_TRUE(write_file(dir.file("in.ipr"), h.text));
    RunResult q = run_on(pxc_path(), "", {"-i", "IN", dir.file("q.jpg")});
    EXPECT_EQ(q.status, 1) << h.text;
    EXPECT_EQ(q.err, pxc_banner + h.message) << h.text;
    EXPECT_EQ(q.out, "") << h.text;
  }
}

// PNG and MAG files damaged in the ways such files are: one line of the
// library's or the decoder's message naming what is wrong, also for files
// that claim a huge picture.
TEST_F(BadInput, DamagedPngFiles) {
  ASSERT_EQ(run_program({"/usr/bin/python3", "-c",
                         "import sys\nfrom PIL import Image\n"
                         "Image.new('RGB', (16, 8), (10, 200, 30)).save(sys.argv[1])",
                         dir.file("good.png")})
                .status,
            0);
  const std::string png = read_file(dir.file("good.png"));
  const size_t idat = png.find("IDAT") - 4;
  const size_t idat_length = static_cast<uint8_t>(png[idat + 2]) << 8 | static_cast<uint8_t>(png[idat + 3]);
  const std::string signature = png.substr(0, 8);
  const std::string after_header = png.substr(33);

  auto chunk_bomb = [&](const std::string& type) {
    return signature + png_header(4, 4, 8, 2, 0) + be32(0x7ffffff0) + type + "key" +
           std::string(1, '\0') + std::string(80, 'x');
  };
  expect_pxc_refuses({
      {"PNG: signature and header only", png.substr(0, 33), "Premature EOF in PNG file"},
      {"PNG: cut in the image data", png.substr(0, idat + 8 + idat_length / 2),
       "Premature EOF in PNG file"},
      {"PNG: header CRC", patched(png, 29, std::string(4, '\0')), "IHDR: CRC error"},
      {"PNG: image data damaged", patched(png, idat + 8, "\x55\x55"),
       "IDAT: incorrect header check"},
      {"PNG: width 0", signature + png_header(0, 8, 8, 2, 0) + after_header, "Invalid IHDR data"},
      {"PNG: 3 bits a sample", signature + png_header(16, 8, 3, 2, 0) + after_header,
       "Invalid IHDR data"},
      {"PNG: unknown critical chunk", png.substr(0, 33) + png_chunk("XXXX", "abc") + after_header,
       "XXXX: unhandled critical chunk"},
      {"PNG: no image data", png.substr(0, 33) + png_chunk("IEND", ""), "IEND: out of place"},
      {"PNG: 0x89 and no PNG", "\x89PNG\r\n\x1a\r" + after_header, "Not a PNG file"},
      {"PNG: 60000 x 60000, a few bytes of data", signature + png_header(60000, 60000, 8, 2, 0) + after_header,
       "Not enough image data"},
      {"PNG: 60000 x 60000 interlaced", signature + png_header(60000, 60000, 16, 6, 1) + after_header,
       "Insufficient memory (case 4)"},
      {"PNG: wider than JPEG allows", signature + png_header(70000, 8, 8, 2, 0) + after_header,
       "Maximum supported image dimension is 65500 pixels"},
      // A chunk's length is what libpng allocates for it: 2 GB claimed in
      // a 125-byte file is refused within the bound, not taken.
      {"PNG: a tEXt chunk of 2 GB", chunk_bomb("tEXt"), "Insufficient memory (case 4)"},
      {"PNG: a zTXt chunk of 2 GB", chunk_bomb("zTXt"), "Insufficient memory (case 4)"},
      {"PNG: an iTXt chunk of 2 GB", chunk_bomb("iTXt"), "Insufficient memory (case 4)"},
      {"PNG: an sPLT chunk of 2 GB", chunk_bomb("sPLT"), "Insufficient memory (case 4)"},
  });
}

TEST_F(BadInput, DamagedMagFiles) {
  const std::vector<uint8_t> actions = {0x00, 0x00, 0x40, 0x41, 0x44, 0x11, 0x45, 0x10};
  const MagPlan plan = plan_mag(2, 4, actions, 5);
  MagFixture mag;
  mag.x1 = 15;
  mag.y1 = 3;
  mag.flag_a = plan.flag_a;
  mag.flag_b = plan.flag_b;
  mag.pixels = plan.pixels;
  const std::string good_mag = mag_bytes(mag);
  auto with = [&](void (*change)(MagFixture&)) {
    MagFixture m = mag;
    change(m);
    return mag_bytes(m);
  };
  expect_pxc_refuses({
      {"MAG: MAKI01", patched(good_mag, 5, "1"), "Not a MAG file (no MAKI02 signature)"},
      // Refused from its header, before streams the bound would let it hold
      // (here they are not even there).
      {"MAG: 65536 wide", with([](MagFixture& m) { m.x1 = 65535; }),
       "Maximum supported image dimension is 65500 pixels"},
      {"MAG: cut in the pixel data", good_mag.substr(0, good_mag.size() - 1),
       "MAG file ends inside the pixel data"},
      {"MAG: cut in the header", good_mag.substr(0, good_mag.find('\x1a') + 10),
       "MAG file is shorter than its header"},
      {"MAG: x1 left of x0", with([](MagFixture& m) { m.x0 = 16; }),
       "MAG file: the picture's right column x1 is left of x0"},
      {"MAG: pixel data past the end", with([](MagFixture& m) {
         m.pixel_offset = 1 << 30;
         m.pixel_size = static_cast<int64_t>(m.pixels.size());
         m.pixels = "";
       }),
       "MAG file: the pixel data offset points past the end of the file"},
      {"MAG: flag B larger than the picture can use", with([](MagFixture& m) { m.flag_b_size = 9; }),
       "MAG file: the flag B size is larger than the picture can use"},
      {"MAG: a copy above the first row", [] {
         const MagPlan up = plan_mag(2, 3, {0x00, 0x40, 0, 0, 0, 0}, 9);
         MagFixture m;
         m.x1 = 15;
         m.y1 = 2;
         m.flag_a = up.flag_a;
         m.flag_b = up.flag_b;
         m.pixels = up.pixels;
         return mag_bytes(m);
       }(),
       "MAG file: a copy reaches above the first row"},
  });
}

// A full device behind the data file of the IPR writer (a link, so that the
// header file lands beside it): the error is found when the output closes,
// and the header, written whole, is not put in place for data that are not.
TEST_F(BadInput, IprDataFileWriteError) {
  ASSERT_EQ(symlink("/dev/full", dir.file("full.rgb").c_str()), 0);
  RunResult r = run_on(pxv_path(), jpeg_of(make_test_card(16, 16), {}),
                       {"-i", "IN", dir.file("full.rgb")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, pxv_banner + std::string("Output file write error\n"));
  EXPECT_FALSE(file_exists(dir.file("full.ipr")));
}
