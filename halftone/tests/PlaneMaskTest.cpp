#include <gtest/gtest.h>

#include <vector>

#include "PlaneMask.h"

namespace {

using halftone::Code18Image;
using halftone::PlaneMask;

IMAGE_INFO gAttribute{};
const std::vector<Code18Image> kImages = {{3, &gAttribute}, {5, &gAttribute}};

// An output band of `inks` planes, `lines` rows of `rowBytes` each, every byte 0xFF.
struct Band {
  std::vector<uint8_t> bytes;
  HTIF_DO_OUTPUT out{};
  Band(std::vector<int32_t> codes, int32_t lines, int32_t rowBytes) {
    const int32_t perInk = lines * rowBytes;
    bytes.assign(codes.size() * perInk, 0xFF);
    out.outputData = bytes.data();
    out.outputLineNum = lines;
    out.inkNum = static_cast<int32_t>(codes.size());
    out.outputLineSize = rowBytes * out.inkNum;
    out.inkOffset = perInk;
    for (size_t i = 0; i < codes.size(); ++i) out.inkCode[i] = codes[i];
  }
  const uint8_t* Ink(int32_t m) const { return bytes.data() + m * out.inkOffset; }
};

TEST(PlaneMask, RulesGroupByImageAndBit) {
  PlaneMask mask;
  const int32_t tuples[] = {3, 0, 1, 0x01, 3, 0, 2, 0x01, 3, 0, 2, 0x02, // one group, two rules
                            4, 0, 1, 0x01,                               // image 4 is not listed
                            3, 1, 1, 0x01};                              // another conversion
  ASSERT_EQ(mask.Setup(tuples, 5, kImages, 0, 1, 16, 2, 360, 360), TROV_OK);
  ASSERT_EQ(mask.Rules().size(), 1u);
  const halftone::MaskRuleGroup& group = mask.Rules()[0];
  EXPECT_EQ(group.planeNumber, 0);
  ASSERT_EQ(group.rules.size(), 2u);
  EXPECT_EQ(group.rules[0].inkCodes, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(group.rules[1].inkCodes, (std::vector<int32_t>{2}));
  EXPECT_EQ(mask.IsActive(), 1);
  EXPECT_EQ(mask.Planes().size(), kImages.size()); // one plane per image
}

TEST(PlaneMask, SetupEdges) {
  PlaneMask mask;
  const int32_t tuple[] = {3, 0, 1, 0x01};
  // Three ints make no tuple: nothing is active.
  EXPECT_EQ(mask.Setup(tuple, 0, kImages, 0, 2, 16, 2, 360, 360), TROV_OK);
  EXPECT_EQ(mask.IsActive(), 0);
  Band band({1}, 2, 4); // an inactive mask changes nothing
  EXPECT_EQ(mask.Apply(&band.out), TROV_OK);
  EXPECT_EQ(band.bytes, std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(mask.Setup(nullptr, 1, kImages, 0, 2, 16, 2, 360, 360), TROV_ERR_PARAM);
  EXPECT_EQ(mask.Setup(tuple, 1, kImages, 0, 2, 16, 2, 0, 360), TROV_ERR_PARAM);
  EXPECT_EQ(mask.Setup(tuple, 1, kImages, 0, 2, 16, 2, 360, 0), TROV_ERR_PARAM);
  EXPECT_EQ(mask.Setup(tuple, 1, kImages, 0, 0, 16, 2, 360, 360), TROV_ERR_PARAM);
  // Output resolution twice the input: each input pixel twice.
  ASSERT_EQ(mask.Setup(tuple, 1, kImages, 0, 2, 5, 2, 720, 360), TROV_OK);
  EXPECT_EQ(mask.Width(), 10);
  EXPECT_EQ(mask.XMap(), (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_EQ(mask.PixelsPerByte(), 4);
  EXPECT_EQ(mask.BitMasks()[1], 0x30);
  mask.Reset();
  EXPECT_EQ(mask.IsActive(), 0);
}

TEST(PlaneMask, TwoBitBandKeepsDotsWhereTheBitIsSet) {
  PlaneMask mask;
  const int32_t tuples[] = {3, 0, 1, 0x04};
  ASSERT_EQ(mask.Setup(tuples, 1, kImages, 0, 2, 8, 2, 360, 360), TROV_OK);
  std::vector<uint8_t> row(8, 0);
  row[5] = 0x04;
  ASSERT_EQ(mask.CopyLine(0, row.data(), 0, 8, 8, 0, 0), TROV_OK);
  row[5] = 0;
  row[0] = 0x05;
  ASSERT_EQ(mask.CopyLine(0, row.data(), 0, 8, 8, 1, 0), TROV_OK);
  Band band({1, 2}, 2, 2);
  ASSERT_EQ(mask.Apply(&band.out), TROV_OK);
  // Pixel 5 is byte 1, second pixel, bits 5-4 (pixel 0 in bits 7-6); pixel 0 of line 1 is byte 0.
  EXPECT_EQ(std::vector<uint8_t>(band.Ink(0), band.Ink(0) + 4), (std::vector<uint8_t>{0x00, 0x30, 0xC0, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(band.Ink(1), band.Ink(1) + 4), std::vector<uint8_t>(4, 0xFF)); // unlisted ink
}

TEST(PlaneMask, OneBitBandWithTwoRulesOnOneInk) {
  PlaneMask mask;
  const int32_t tuples[] = {5, 2, 7, 0x01, 5, 2, 7, 0x02};
  ASSERT_EQ(mask.Setup(tuples, 2, kImages, 2, 1, 16, 2, 360, 360), TROV_OK);
  ASSERT_EQ(mask.Rules()[0].planeNumber, 1);
  std::vector<uint8_t> row(16, 0);
  row[0] = 0x03; // both bits: kept
  row[1] = 0x01; // one bit: the second rule clears it
  row[9] = 0x02;
  ASSERT_EQ(mask.CopyLine(1, row.data(), 0, 16, 16, 0, 0), TROV_OK);
  Band band({7}, 1, 2);
  ASSERT_EQ(mask.Apply(&band.out), TROV_OK);
  EXPECT_EQ(band.bytes[0], 0x80);
  EXPECT_EQ(band.bytes[1], 0x00);
}

TEST(PlaneMask, CopyLineClipsAndStaysInside) {
  PlaneMask mask;
  const int32_t tuples[] = {3, 0, 1, 0xFF};
  ASSERT_EQ(mask.Setup(tuples, 1, kImages, 0, 8, 8, 2, 360, 360), TROV_OK);
  const std::vector<uint8_t> row = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(mask.CopyLine(0, row.data(), 2, 6, 8, 0, 0), TROV_OK);
  EXPECT_EQ(std::vector<uint8_t>(mask.Planes()[0].begin(), mask.Planes()[0].begin() + 8),
            (std::vector<uint8_t>{0, 0, 3, 4, 5, 6, 0, 0}));
  // An x offset shifts the source; map entries past the source row read as 0.
  ASSERT_EQ(mask.CopyLine(0, row.data(), 0, 8, 4, 1, -2), TROV_OK);
  EXPECT_EQ(std::vector<uint8_t>(mask.Planes()[0].begin() + 8, mask.Planes()[0].end()),
            (std::vector<uint8_t>{3, 4, 0, 0, 0, 0, 0, 0}));
  // Clip right past the mask width, lines and planes outside.
  EXPECT_EQ(mask.CopyLine(0, row.data(), 0, 1000, 8, 0, 0), TROV_OK);
  EXPECT_EQ(mask.CopyLine(0, row.data(), 0, 8, 8, 2, 0), TROV_ERR_PARAM);
  EXPECT_EQ(mask.CopyLine(2, row.data(), 0, 8, 8, 0, 0), TROV_ERR_PARAM);
  EXPECT_EQ(mask.CopyLine(0, nullptr, 0, 8, 8, 0, 0), TROV_ERR_PARAM);
  EXPECT_EQ(mask.Apply(nullptr), TROV_ERR_PARAM);
  // A mask of no width has no row to fill (its planes hold no storage at all).
  ASSERT_EQ(mask.Setup(tuples, 1, kImages, 0, 8, 0, 2, 360, 360), TROV_OK);
  EXPECT_EQ(mask.CopyLine(0, row.data(), 0, 8, 8, 0, 0), TROV_OK);
}

TEST(PlaneMask, ResizeByteBufferGrowsWithZeros) {
  std::vector<uint8_t> buffer = {9, 9};
  ASSERT_TRUE(halftone::ResizeByteBuffer(buffer, 4));
  EXPECT_EQ(buffer, (std::vector<uint8_t>{9, 9, 0, 0}));
  ASSERT_TRUE(halftone::ResizeByteBuffer(buffer, 1));
  EXPECT_EQ(buffer, (std::vector<uint8_t>{9}));
}

} // namespace
