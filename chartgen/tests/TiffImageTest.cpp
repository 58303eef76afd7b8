/*
 * These tests load TIFF files with LoadTiff and compare the fields, the pixel bytes and the
 * printed messages with what was written. Some files come from a libtiff-style writer driven by
 * TiffFormat, others are put together byte by byte in HandTiff, which can leave out a tag, add an
 * unknown one or cut the data short. Failures are expected on standard output as one message with
 * the path, while libtiff's warnings go to standard error. The warning handler belongs to the
 * whole process, so a load has to put back the one it found.
 */
#include "TiffImage.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "ChartTestSupport.h"
#include "testkit/ByteBuilder.h"
#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

using charttest::StderrOf;
using charttest::StdoutOf;
using charttest::WriteTiffOrFail;
using namespace chartgen;

// Samples that differ from pixel to pixel and from channel to channel.
std::vector<uint8_t> Pattern(const testkit::TiffFormat& format) {
  // The size_t at the front makes the whole product size_t, so it is not computed in 32 bits. A
  // CMYK image of 21 x 10 pixels gives 21 * 10 * 4 * 8 / 8 = 840 bytes.
  std::vector<uint8_t> pixels(size_t{format.width} * format.height * format.samplesPerPixel * format.bitsPerSample / 8);
  // The i / 13 term shifts the sequence, so it does not simply repeat every 256 bytes as i * 7
  // would; byte 13 is 91 + 1 = 92. A strip put in the wrong place therefore shows up in the
  // comparison.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 13) & 0xFF);
  return pixels;
}

// A one-sample 8-bit image of 4 x 2 pixels in one strip, assembled by hand from TIFF 6.0.
std::vector<uint8_t> HandTiff(bool withRowsPerStrip, bool unknownTag, bool truncated = false,
                              testkit::Endian order = testkit::Endian::Little) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  // TIFF wants directory entries in ascending tag order, so the optional ones are added at their
  // place: 278 between 277 and 279, and 65000 at the end. The 0 for tag 273, the strip offset, is
  // filled in below once the directory's length is known.
  std::vector<Entry> entries = {{256, kShort, 4}, {257, kShort, 2}, {258, kShort, 8}, {259, kShort, 1},
                                {262, kShort, 1}, {273, kLong, 0},  {277, kShort, 1}};
  if (withRowsPerStrip) entries.push_back({278, kLong, 2});
  entries.push_back({279, kLong, 8});
  entries.push_back({284, kShort, 1});
  if (unknownTag) entries.push_back({65000, kShort, 9});
  // The pixels follow the 8-byte header, the 2-byte entry count, 12 bytes per entry and the 4-byte
  // link to the next directory. With ten entries that is 8 + 2 + 120 + 4 = 134.
  const uint32_t dataOffset = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  testkit::ByteBuilder b(order);
  b.Text(order == testkit::Endian::Little ? "II" : "MM").U16(42).U32(8).U16(static_cast<uint16_t>(entries.size()));
  for (const Entry& e : entries) {
    b.U16(e.tag).U16(e.type).U32(1);
    const uint32_t value = e.tag == 273 ? dataOffset : e.value;
    // A short value sits in the first two bytes of the four-byte field in both byte orders, so the
    // padding comes after it. Writing it as one 32-bit number would put it in the last two bytes
    // of a big-endian file.
    if (e.type == kShort) b.U16(static_cast<uint16_t>(value)).U16(0);
    else b.U32(value);
  }
  // A zero link ends the list of directories; the eight pixel bytes start right behind it, at
  // dataOffset.
  b.U32(0).Bytes({10, 20, 30, 40, 50, 60, 70, 80});
  std::vector<uint8_t> bytes = b.Take();
  // Half of the strip goes, while tag 279 still promises eight bytes.
  if (truncated) bytes.resize(bytes.size() - 4);
  return bytes;
}

class TiffImageTest : public testkit::TempDirTest {};

TEST_F(TiffImageTest, LoadsStripImagesOfEveryKind) {
  // A rowsPerStrip of 0 stands for one strip over the full height. The strip counts are the 10
  // rows divided by rowsPerStrip and rounded up: 3 rows give 4 strips, 2 give 5 and 4 give 3.
  struct Case {
    const char* name;
    uint16_t samples, compression, predictor;
    uint32_t rowsPerStrip, strips;
  } cases[] = {
      {"CMYK, one plain strip", 4, 1, 1, 0, 1},
      {"CMYK, LZW with predictor, four strips", 4, 5, 2, 3, 4},
      {"ink, plain, five strips", 1, 1, 1, 2, 5},
      {"ink, LZW without predictor", 1, 5, 1, 4, 3},
  };
  for (const Case& c : cases) {
    testkit::TiffFormat format;
    format.width = 21;
    format.height = 10;
    format.samplesPerPixel = c.samples;
    format.compression = c.compression;
    format.predictor = c.predictor;
    format.rowsPerStrip = c.rowsPerStrip;
    format.xResolution = 360.0f;
    format.yResolution = 720.0f;
    const std::vector<uint8_t> pixels = Pattern(format);
    const std::string path = temp_.File("patch.tif");
    WriteTiffOrFail(path, format, pixels);

    TiffImage image;
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(LoadTiff(path.c_str(), image), 0) << c.name; }), "") << c.name;
    const uint32_t rows = c.rowsPerStrip == 0 ? format.height : c.rowsPerStrip;
    EXPECT_EQ(image.width, 21u) << c.name;
    EXPECT_EQ(image.height, 10u) << c.name;
    EXPECT_EQ(image.samplesPerPixel, c.samples) << c.name;
    EXPECT_EQ(image.bitsPerSample, 8) << c.name;
    EXPECT_EQ(image.photometric, c.samples == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_MINISWHITE) << c.name;
    EXPECT_EQ(image.planarConfig, PLANARCONFIG_CONTIG) << c.name;
    EXPECT_EQ(image.compression, c.compression) << c.name;
    EXPECT_EQ(image.predictor, c.predictor) << c.name;
    EXPECT_EQ(image.rowsPerStrip, rows) << c.name;
    EXPECT_EQ(image.stripCount, c.strips) << c.name;
    // This is the size of a full strip, even when the last one is shorter. With 3 rows of CMYK it
    // is 3 * 21 * 4 = 252 bytes, so four strips span 1008 bytes where the pixels fill 840, and the
    // remaining 168 have to be zero.
    EXPECT_EQ(image.stripSize, rows * 21u * c.samples) << c.name;
    EXPECT_FLOAT_EQ(image.xResolution, 360.0f) << c.name;
    EXPECT_FLOAT_EQ(image.yResolution, 720.0f) << c.name;
    EXPECT_EQ(image.resolutionUnit, RESUNIT_INCH) << c.name;
    EXPECT_EQ(image.minSampleValue, 0xFFFF) << c.name; // absent tags leave the empty value
    ASSERT_NE(image.data, nullptr) << c.name;
    // The bytes must match the uncompressed pattern, so LZW and the predictor have to be undone by
    // the time LoadTiff returns.
    EXPECT_EQ(std::memcmp(image.data.get(), pixels.data(), pixels.size()), 0) << c.name;
    // The rows a shorter last strip leaves in its slot read as zero.
    EXPECT_TRUE(std::all_of(image.data.get() + pixels.size(), image.data.get() + image.DataSize(),
                            [](uint8_t v) { return v == 0; }))
        << c.name;

    // Resetting frees the pixels and restores the empty values, which are not all zero: the
    // predictor goes back to 1 and an absent sample value to 0xFFFF.
    ResetTiffImage(image);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.predictor, 1);
    EXPECT_EQ(image.maxSampleValue, 0xFFFF);
  }
}

TEST_F(TiffImageTest, HandAssembledFilesInBothByteOrders) {
  for (testkit::Endian order : {testkit::Endian::Little, testkit::Endian::Big}) {
    const std::string path = temp_.Write("hand.tif", HandTiff(true, false, false, order));
    TiffImage image;
    ASSERT_EQ(LoadTiff(path.c_str(), image), 0);
    EXPECT_EQ(image.width, 4u);
    const std::string noRows = temp_.Write("norows.tif", HandTiff(false, false, false, order));
    // The image still holds the previous successful load here, and the refusal has to come all the
    // same. That some message appears is enough; its exact text is checked in
    // RefusesWhatItCannotRead.
    EXPECT_NE(StdoutOf([&] { EXPECT_EQ(LoadTiff(noRows.c_str(), image), -1); }), "");
  }
}

TEST_F(TiffImageTest, HandAssembledFileAndMissingResolution) {
  const std::string path = temp_.Write("hand.tif", HandTiff(true, false));
  TiffImage image;
  ASSERT_EQ(LoadTiff(path.c_str(), image), 0);
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.stripCount, 1u);
  EXPECT_EQ(image.stripSize, 8u);
  // HandTiff writes no resolution tags, and a missing resolution is read as 0 without failing the
  // load.
  EXPECT_EQ(image.xResolution, 0.0f);
  EXPECT_EQ(image.yResolution, 0.0f);
  EXPECT_EQ(std::vector<uint8_t>(image.data.get(), image.data.get() + 8),
            (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
}

TEST_F(TiffImageTest, RefusesWhatItCannotRead) {
  testkit::TiffFormat tiled;
  tiled.width = tiled.height = 32;
  tiled.tileSize = 16;
  const std::string tiledPath = temp_.File("tiled.tif");
  WriteTiffOrFail(tiledPath, tiled, Pattern(tiled));
  const std::string noRows = temp_.Write("norows.tif", HandTiff(false, false));
  const std::string shortStrip = temp_.Write("short.tif", HandTiff(true, false, true));
  const std::string garbage = temp_.Write("garbage.tif", "II*\0garbage");
  const std::string missing = temp_.File("missing.tif");
  struct Case {
    std::string name;
    std::string path;
    std::string message;
  };
  std::vector<Case> cases = {
      {"no RowsPerStrip", noRows, "Not Supported Format!!   File Name : "},
      {"tiles", tiledPath, "Not Supported Format!!   File Name : "},
      {"strip cut short by the end of the file", shortStrip, "File Read Error!!   File Name : "},
      {"not a TIFF", garbage, "File Open Error!!   File Name : "},
      {"missing", missing, "File Open Error!!   File Name : "},
  };
  // What no patch can be: a FIFO in one's place once stalled the open for good.
  for (const testkit::UnreadableFile& bad : testkit::UnopenableFiles(temp_))
    cases.push_back({bad.what, bad.path, "File Open Error!!   File Name : "});
  for (const auto& c : cases) {
    TiffImage image;
    std::string printed;
    // The outer capture keeps libtiff's own complaints out of the test log and its result is
    // dropped. The inner one keeps standard output, which must hold exactly one message.
    StderrOf([&] { printed = StdoutOf([&] { EXPECT_EQ(LoadTiff(c.path.c_str(), image), -1) << c.name; }); });
    EXPECT_EQ(printed, c.message + c.path + "\n") << c.name;
    EXPECT_EQ(image.data, nullptr) << c.name;
  }
}

// Prints nothing and serves as a marker: the test can recognise its address when it asks which
// handler is installed.
void QuietWarnings(const char*, const char*, va_list) {}

TEST_F(TiffImageTest, WarningsGoToStandardErrorWhileLoadingOnly) {
  const std::string path = temp_.Write("unknown-tag.tif", HandTiff(true, true));
  const TIFFErrorHandler before = TIFFSetWarningHandler(QuietWarnings);
  // Two loads in a row make the second one start from whatever handler the first one left behind.
  TiffImage first, second;
  const std::string warned = StderrOf([&] {
    EXPECT_EQ(LoadTiff(path.c_str(), first), 0);
    EXPECT_EQ(LoadTiff(path.c_str(), second), 0);
  });
  // TIFFSetWarningHandler returns the handler it replaces, so this line restores the handler from
  // before the test and also proves that loading left QuietWarnings in place.
  EXPECT_EQ(TIFFSetWarningHandler(before), QuietWarnings);
  // libtiff names its function and the tag; the handler frames the text.
  EXPECT_NE(warned.find(": Warning, "), std::string::npos) << warned;
  EXPECT_NE(warned.find("65000"), std::string::npos) << warned;
  EXPECT_EQ(warned.substr(warned.size() - 2), ".\n") << warned;
}

// TiffWarningHandler takes a va_list, as libtiff passes it, so this wrapper turns ordinary
// arguments into one; va_end has to follow in the same function as va_start.
void Warn(const char* module, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TiffWarningHandler(module, format, args);
  va_end(args);
}

TEST(TiffWarningHandler, FormatsModuleAndText) {
  EXPECT_EQ(StderrOf([] { Warn("TIFFFetch", "bad tag %d", 300); }), "TIFFFetch: Warning, bad tag 300.\n");
  // Without a module name the leading "name: " is dropped, and the rest of the frame stays the
  // same.
  EXPECT_EQ(StderrOf([] { Warn(nullptr, "plain"); }), "Warning, plain.\n");
}

} // namespace
