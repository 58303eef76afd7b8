// The check made before a LUT record is bound, the packed value layouts and the pair lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "BandPlanes.h"
#include "LutPacking.h"
#include "PreparedLut.h"
#include "KernelDispatch.h"
#include "SeparationFixtures.h"

namespace halftone {
namespace {

struct CheckCase {
  const char* what;
  int32_t inkCount;
  void (*spoil)(PreparedLut&);
  int32_t expected;
};

std::unique_ptr<PreparedLut> AcceptableLut(std::vector<uint32_t>& nodes) {
  auto lut = std::make_unique<PreparedLut>();
  std::memset(lut.get(), 0, sizeof(PreparedLut));
  lut->inputDimension = 4;
  lut->denseLut = nodes.data();
  lut->denseGridCount = 32;
  lut->wordsPerPoint = 2;
  lut->elementSize = 1;
  for (int v = 0; v < 256; ++v) {
    lut->preTable[v] = static_cast<uint32_t>(v * 31); // up to 7905
    lut->doubleGammaCurve[v] = 255 * v + 255;          // up to 65280
  }
  lut->preTable[255] = 7936;
  return lut;
}

TEST(CheckPreparedLut, AcceptsOnlyWhatTheKernelsCanIndexSafely) {
  const CheckCase cases[] = {
      {"as built", 8, [](PreparedLut&) {}, kPreparedLutOk},
      {"five inks take two words too", 5, [](PreparedLut&) {}, kPreparedLutOk},
      {"words per point for another ink count", 9, [](PreparedLut&) {}, kPreparedLutRefused},
      {"a grid of 17 points", 8, [](PreparedLut& l) { l.denseGridCount = 17; }, kPreparedLutRefused},
      {"a three-input LUT", 8, [](PreparedLut& l) { l.inputDimension = 3; }, kPreparedLutRefused},
      {"16-bit values", 8, [](PreparedLut& l) { l.elementSize = 2; }, kPreparedLutRefused},
      {"no dense LUT", 8, [](PreparedLut& l) { l.denseLut = nullptr; }, kPreparedLutRefused},
      {"pre-table past the last node", 8, [](PreparedLut& l) { l.preTable[200] = 7937; }, kPreparedLutRefused},
      {"pair curve at 65536", 8, [](PreparedLut& l) { l.doubleGammaCurve[255] = 65536; }, kPreparedLutRefused},
      {"pair curve negative", 8, [](PreparedLut& l) { l.doubleGammaCurve[3] = -1; }, kPreparedLutRefused},
      {"pair curve at 65535", 8, [](PreparedLut& l) { l.doubleGammaCurve[255] = 65535; }, kPreparedLutOk},
      {"no inks", 0, [](PreparedLut& l) { l.wordsPerPoint = 0; }, kPreparedLutRefused},
  };
  std::vector<uint32_t> nodes(4);
  for (const CheckCase& c : cases) {
    auto lut = AcceptableLut(nodes);
    c.spoil(*lut);
    EXPECT_EQ(CheckPreparedLut(lut.get(), c.inkCount), c.expected) << c.what;
  }
  EXPECT_EQ(CheckPreparedLut(nullptr, 4), kPreparedLutRefused);
}

TEST(LutPacking, BytesGoToBits0_16_8_24AndWordsAreCleared) {
  uint32_t out[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const int32_t four[] = {1, 2, 3, 4};
  EXPECT_EQ(PackLutBytes(out, four, 4), 1);
  EXPECT_EQ(out[0], 0x04020301u);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out);
  EXPECT_EQ(bytes[0], 1); // in memory: values 0, 2, 1, 3
  EXPECT_EQ(bytes[1], 3);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[3], 4);
  const int32_t five[] = {1, 2, 3, 4, 0x55};
  out[1] = 0xFFFFFFFFu;
  EXPECT_EQ(PackLutBytes(out, five, 5), 2);
  EXPECT_EQ(out[1], 0x55u);
  EXPECT_EQ(out[2], 0xFFFFFFFFu); // past the words written
  const int32_t words[] = {0x1234, 0xABCD, 0x7};
  EXPECT_EQ(PackLutWords16(out, words, 3), 2);
  EXPECT_EQ(out[0], 0xABCD1234u);
  EXPECT_EQ(out[1], 0x7u);
}

TEST(InterpolatePairLookup, AveragesThePositionsAndRoundsTheInverse) {
  uint32_t inverse[257];
  for (uint32_t k = 0; k < 257; ++k) {
    inverse[k] = 32 * std::min(k, 255u) + (k == 2 ? 5 : 0);
  }
  uint32_t table[256];
  for (uint32_t v = 0; v < 256; ++v) {
    table[v] = 256 * v;
  }
  const uint32_t position100 = 0x100, position300 = 0x300;
  const uint32_t* const pair[2] = {&position100, &position300};
  const uint32_t zero[2] = {0, 0};
  EXPECT_EQ(InterpolatePairLookup(zero, pair, inverse), static_cast<int32_t>((inverse[2] + 16) >> 5));
  // Pair curve v -> 256 v with inverse k -> 32 k: (v + v' + 1) / 2, so 0 and 255 give 128.
  for (uint32_t k = 0; k < 257; ++k) {
    inverse[k] = 32 * std::min(k, 255u);
  }
  const uint32_t* const tables[2] = {table, table};
  const uint32_t ends[2] = {0, 255};
  EXPECT_EQ(InterpolatePairLookup(ends, tables, inverse), 128);
  const uint32_t same[2] = {77, 77};
  EXPECT_EQ(InterpolatePairLookup(same, tables, inverse), 77);
  const uint32_t* const missing[2] = {table, nullptr};
  EXPECT_EQ(InterpolatePairLookup(ends, missing, inverse), -1);
  EXPECT_EQ(InterpolatePairLookup(nullptr, tables, inverse), -1);
  EXPECT_EQ(InterpolatePairLookup(ends, tables, nullptr), -1);
}

TEST(BandPlanes, RowsOfPresentPlanesOfTheBandsSampleSizeOnly) {
  testing::BandFixture fixture(3, 20, false);
  BandBuffer& band = fixture.band;
  uint8_t* base = fixture.memory.data();
  EXPECT_EQ(GetPlane8(&band, 0, 0), base);
  EXPECT_EQ(GetPlane8(&band, 2, 1), base + 5 * band.stride);
  band.rowsIdentical = 1;
  EXPECT_EQ(GetPlane8(&band, 2, 1), base + 4 * band.stride);
  band.rowsIdentical = 0;
  band.rowValid[1][1] = 0;
  EXPECT_EQ(GetPlane8(&band, 1, 1), nullptr);
  EXPECT_EQ(GetPlane8(&band, 3, 0), nullptr);
  EXPECT_EQ(GetPlane8(&band, -1, 0), nullptr);
  EXPECT_EQ(GetPlane8(&band, 0, 2), nullptr);
  EXPECT_EQ(GetPlane8(nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetPlane16(&band, 0, 0), nullptr);
  band.sampleSize = 2;
  EXPECT_EQ(GetPlane8(&band, 0, 0), nullptr);
  EXPECT_EQ(GetPlane16(&band, 2, 0), reinterpret_cast<uint16_t*>(base) + 4 * band.stride);
}

TEST(BandPlanes, AKernelGivenA16BitBandWritesNothing) {
  testing::LutFixture lut(4);
  testing::BandFixture fixture(4, 40, true);
  fixture.band.sampleSize = 2;
  const std::vector<uint8_t> before = fixture.memory;
  testing::InputFixture input(8);
  testing::KernelCall call(lut);
  for (SeparationKernel kernel : {kSepCmyk8BlankMainTable[0].singleRow, kSepCmyk8BlankMainTable[0].twoRow,
                                  kSepCmyk8BlankAuxTable[0].twoRow}) {
    call.Run(kernel, fixture, input, 0, 8);
    EXPECT_EQ(fixture.memory, before);
    EXPECT_EQ(fixture.band.spanEnd, 0);
  }
}

} // namespace
} // namespace halftone
