// A page assembled by hand, byte by byte, between command groups as a job file holds them: every
// ink in its colour, small dots lighter, inks on one dot mixed, bare paper grey, the rows from the
// first printed one, and the picture read back from its PNG with libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "InkPicture.h"
#include "PngReader.h"
#include "PrnInkPlanes.h"
#include "PrnPicture.h"
#include "testkit/TempDir.h"

namespace {

using prnpicture::Rgb;

// ESC i short form, bits code 2 (two bits a dot), n bytes a line, the given lines.
std::vector<uint8_t> HandBlock(uint8_t ink, uint8_t bytesPerLine, std::vector<uint8_t> lines) {
  const auto count = static_cast<uint8_t>(lines.size() / bytesPerLine);
  const uint8_t header[] = {0x1B, 0x69, ink, 0x00, 0x02, bytesPerLine, 0x00, count, 0x00};
  std::vector<uint8_t> b(std::size(header) + lines.size() + 1, 0x0D); // ends with a CR
  std::copy(std::begin(header), std::end(header), b.begin());
  std::copy(lines.begin(), lines.end(), b.begin() + std::ssize(header));
  return b;
}

std::vector<uint8_t> HandPage() {
  std::vector<uint8_t> page = {
      0x1B, 0x28, 0x52, 0x04, 0x00, 'T', 'R', 'O', 'V',            // a job group
      0x1B, 0x28, 0x44, 0x04, 0x00, 0x00, 0x00, 0x02, 0xD0,        // a group that reads as ESC ( D
      0x1B, 0x28, 0x4C, 0x08, 0x00, 0xD0, 0x02, 0, 0, 0, 0, 0, 0,  // a group of another length
      0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14,        // ESC ( D r 14400, v 20, h 20
      0x1B, 0x28, 0x6D, 0x01, 0x00, 0x00,                          // ESC ( m
      0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01,                    // ESC ( e
      0x1B, 0x28, 0x76, 0x04, 0x00, 0xFD, 0xFF, 0xFF, 0xFF,        // ESC ( v -3: rows from -3 on
  };
  auto add = [&page](const std::vector<uint8_t>& bytes) { page.insert(page.end(), bytes.begin(), bytes.end()); };
  const std::vector<uint8_t> feedOne = {0x1B, 0x28, 0x76, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
  // Row 0: cyan in columns 0-3, black in 4-7.
  add(HandBlock(1, 2, {0xFF, 0x00}));
  add(HandBlock(0, 2, {0x00, 0xFF}));
  add(feedOne);
  // Row 1: white in 0-3, small dots (a third of a full one) of ink 9 in 4-7.
  add(HandBlock(17, 2, {0xFF, 0x00}));
  add(HandBlock(9, 2, {0x00, 0x55}));
  add(feedOne);
  // Row 2: magenta and yellow on 0-3, cyan in column 7; two lines, the second at row 4 (the
  // nozzles are two rows apart), with cyan in column 4.
  add(HandBlock(2, 2, {0xFF, 0x00}));
  add(HandBlock(3, 2, {0xFF, 0x00}));
  add(HandBlock(1, 2, {0x00, 0x03, 0x00, 0xC0}));
  add({0x1B, 0x28, 0x4B, 0x04, 0x00, 1, 2, 3, 4, 0x1B, 0x28, 0x46, 0x01, 0x00, 0x00}); // page end groups
  return page;
}

// Where the page's ESC ( D holds h, after the three groups.
constexpr size_t kHandUnitHAt = 9 + 9 + 13 + 8;

constexpr Rgb kHandCyan{0, 255, 255}, kHandBlack{0, 0, 0}, kHandWhite{255, 255, 255}, kHandRed{255, 0, 0};
constexpr Rgb kHandPaper{prnpicture::kPaperGrey, prnpicture::kPaperGrey, prnpicture::kPaperGrey};
// A third of a cell in grey 128: 255 x (1 - (1 - 128 / 255) / 3), less the paper's grey on the
// two thirds left bare.
constexpr Rgb kHandLightGrey{197, 197, 197};

TEST(HandPagePicture, EveryInkShowsInItsColourDotForDot) {
  testkit::TempDir dir;
  const std::string prn = dir.Write("hand.prn", HandPage());
  const prnpicture::PrnPictureResult result = prnpicture::WritePrnPicture(prn);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.picture, std::filesystem::path(dir.File("hand.png")));
  prnpicture::Picture picture;
  ASSERT_TRUE(prnpicture_test::ReadPngPicture(result.picture.string(), picture));
  ASSERT_EQ(picture.width, 8u);
  ASSERT_EQ(picture.height, 5u);
  const Rgb want[5][8] = {
      {kHandCyan, kHandCyan, kHandCyan, kHandCyan, kHandBlack, kHandBlack, kHandBlack, kHandBlack},
      {kHandWhite, kHandWhite, kHandWhite, kHandWhite, kHandLightGrey, kHandLightGrey, kHandLightGrey, kHandLightGrey},
      {kHandRed, kHandRed, kHandRed, kHandRed, kHandPaper, kHandPaper, kHandPaper, kHandCyan},
      {kHandPaper, kHandPaper, kHandPaper, kHandPaper, kHandPaper, kHandPaper, kHandPaper, kHandPaper},
      {kHandPaper, kHandPaper, kHandPaper, kHandPaper, kHandCyan, kHandPaper, kHandPaper, kHandPaper},
  };
  for (size_t y = 0; y < 5; ++y)
    for (size_t x = 0; x < 8; ++x) {
      const Rgb got = picture.At(y, x);
      EXPECT_EQ(got, want[y][x]) << "row " << y << ", column " << x << ": " << int(got.r) << " " << int(got.g) << " "
                                 << int(got.b);
    }
}

TEST(HandPagePicture, AWidePageIsDrawnInCellsThatKeepTheDotsShape) {
  std::vector<uint8_t> page = HandPage();
  const prnpicture::PrnInkPlanes planes = prnpicture::ReadPrnInkPlanes(page);
  ASSERT_TRUE(planes.ok) << planes.message;
  // At most 4 columns: cells of 2 x 2 dots.
  const prnpicture::Picture square = prnpicture::DrawInkPicture(planes, 4);
  EXPECT_EQ(square.width, 4u);
  EXPECT_EQ(square.height, 3u);
  // Half cyan, half white: 255 x (1 - 1 / 2) and 255 on the inked share, paper grey on the bare quarter.
  EXPECT_EQ(square.At(0, 0), (Rgb{122, 249, 249}));
  EXPECT_EQ(square.At(2, 0), kHandPaper);
  // Dots half as wide as tall (ESC ( D h 10, v 20): a cell of two columns is one row tall.
  page[kHandUnitHAt] = 0x0A;
  const prnpicture::PrnInkPlanes narrow = prnpicture::ReadPrnInkPlanes(page);
  ASSERT_TRUE(narrow.ok) << narrow.message;
  const prnpicture::Picture half = prnpicture::DrawInkPicture(narrow, 4);
  EXPECT_EQ(half.cellColumns, 2u);
  EXPECT_EQ(half.cellRows, 1u);
  EXPECT_EQ(half.height, 5u);
}

// ESC i long form (k 4), bits code 2, one line of `line` bytes, on head `head`.
std::vector<uint8_t> HandHeadBlock(uint8_t ink, uint8_t head, std::vector<uint8_t> line) {
  const auto n = static_cast<uint8_t>(line.size());
  std::vector<uint8_t> b = {0x1B, 0x69, ink, 0x04, 0x02, n, 0x00, 0x01, 0x00, head, n, 0, 0, 0};
  b.insert(b.end(), line.begin(), line.end());
  b.push_back(0x0D);
  return b;
}

// The pass-image printer's page: ESC ( D r 600, v 2, h 2, each head a block of its own ink.
std::vector<uint8_t> HandHeadsPage(int heads) {
  std::vector<uint8_t> page = {0x1B, 0x28, 0x44, 0x04, 0x00, 0x58, 0x02, 0x02, 0x02};
  const uint8_t inks[] = {1, 2, 3, 0, 9};
  for (int h = 0; h < heads; ++h) {
    // Head 1 prints dots 0 and 2 of its lattice, the others dot 0 only.
    const std::vector<uint8_t> block = HandHeadBlock(inks[h], static_cast<uint8_t>(h + 1), {h == 0 ? uint8_t{0xCC} : uint8_t{0xC0}});
    page.insert(page.end(), block.begin(), block.end());
  }
  return page;
}

// The heads that the long-form blocks name print on the places of a 2 x 2 cell of the grid
// their lattices halve: head 1 top left, head 2 top right, head 3 bottom right, head 4 bottom
// left; the sample printer has no fifth head.
TEST(HandPagePicture, ThePassImageHeadsPrintOnTheirPlacesOfTheCell) {
  const prnpicture::PrnInkPlanes planes = prnpicture::ReadPrnInkPlanes(HandHeadsPage(4));
  ASSERT_TRUE(planes.ok) << planes.message;
  EXPECT_EQ(planes.columnUnits, 1u);
  EXPECT_EQ(planes.rowUnits, 1u);
  ASSERT_EQ(planes.inks.size(), 4u);
  struct Dot {
    uint8_t ink;
    size_t row, column;
  };
  const Dot dots[] = {{1, 0, 0}, {1, 0, 4}, {2, 0, 1}, {3, 1, 1}, {0, 1, 0}};
  for (const prnpicture::InkPlane& ink : planes.inks) {
    SCOPED_TRACE(testing::Message() << "ink " << int(ink.inkCode));
    ASSERT_EQ(ink.plane.width, 5u);
    ASSERT_EQ(ink.plane.height, 2u);
    size_t inked = 0;
    for (size_t y = 0; y < 2; ++y)
      for (size_t x = 0; x < 5; ++x) inked += ink.plane.At(y, x) != 0;
    size_t expected = 0;
    for (const Dot& d : dots)
      if (d.ink == ink.inkCode) {
        ++expected;
        EXPECT_EQ(ink.plane.At(d.row, d.column), 3) << "row " << d.row << ", column " << d.column;
      }
    EXPECT_EQ(inked, expected);
  }
  const prnpicture::PrnInkPlanes five = prnpicture::ReadPrnInkPlanes(HandHeadsPage(5));
  EXPECT_FALSE(five.ok);
  EXPECT_EQ(five.message, "the stream names 5 heads; the sample printer has 4");
}

} // namespace
