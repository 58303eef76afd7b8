// The RGB 8-bit kernels on hand-made inputs: the cases the three families' rules single out.
#include <gtest/gtest.h>

#include <vector>

#include "RgbSeparationFixtures.h"
#include "SepRgb8Dispatch.h"
#include "SpecialInkSettings.h"

namespace halftone {
namespace {

using testing::BandFixture;
using testing::kRgbLastPosition;
using testing::kSentinel;
using testing::RgbInputFixture;
using testing::RgbKernelCall;
using testing::RgbLutFixture;

const KernelDispatchRow& Row(KernelDispatchTable table, int32_t n) {
  const KernelDispatchRow* row = table;
  while (row->inkCount != n) {
    ++row;
  }
  return *row;
}

uint32_t G0(uint32_t node) { return node >> 12; }

TEST(RgbKernelCases, EmptyRangeRecordsOnlyTheSpanAndAReversedOneNothing) {
  RgbLutFixture lut(4);
  for (SeparationKernel kernel : {Row(kSepRgb8MainTable, 4).singleRow, Row(kSepRgb8MainTable, 4).twoRow,
                                  Row(kSepRgb8ThreshMainTable, 4).twoRow, Row(kSepRgb8SpecialTable, 4).singleRow}) {
    BandFixture band(4, 16, true);
    RgbInputFixture input(8);
    RgbKernelCall call(lut);
    SpecialInkSettings special{};
    special.mode = kSpecialModeAll;
    call.auxTable = reinterpret_cast<const uint32_t*>(&special);
    call.Run(kernel, band, input, 3, 3);
    EXPECT_EQ(band.band.spanStart, 6);
    EXPECT_EQ(band.band.spanEnd, 6);
    call.Run(kernel, band, input, 4, 2);
    EXPECT_EQ(band.band.spanStart, 6);
    for (size_t i = 0; i < band.memory.size(); ++i) {
      ASSERT_EQ(band.memory[i], kSentinel) << i;
    }
    EXPECT_EQ(input.table[0], input.samples[0][0].data() + 4 * 3); // moved to the first pixel
  }
}

TEST(RgbKernelCases, SixteenBitSamplesUseTheirHighByteOnly) {
  RgbLutFixture lut(5);
  lut.Fill([](uint32_t node, int32_t ink) { return uint8_t(node * 7 + ink * 13); });
  for (SeparationKernel kernel : {Row(kSepRgb8MainTable, 5).singleRow, Row(kSepRgb8MainTable, 5).twoRow}) {
    std::vector<uint8_t> outputs[2];
    for (uint8_t low : {uint8_t{0xFF}, uint8_t{0x00}}) {
      BandFixture band(5, 32, true);
      RgbInputFixture input(12, 2, false, true);
      for (int32_t x = 0; x < 12; ++x) {
        for (int c = 0; c < 3; ++c) {
          input.Set(0, c, x, uint8_t(0x12 + 17 * x + 40 * c), low);
        }
      }
      RgbKernelCall call(lut);
      call.Run(kernel, band, input, 0, 12);
      outputs[low == 0 ? 0 : 1] = band.memory;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
  }
}

TEST(RgbKernelCases, TheLastPositionStaysOnNode63WhateverTheJitter) {
  RgbLutFixture lut(7);
  lut.Fill([](uint32_t node, int32_t ink) { return node == testing::RgbNodeOf(63, 63, 63) ? uint8_t(20 + ink) : 0; });
  lut.lut->preTable[255] = kRgbLastPosition;
  const KernelDispatchRow& row = Row(kSepRgb8MainTable, 7);
  for (uint32_t seed : {0u, 0xFFFFFFFFu, 0x80808080u, 0x7F7F7F7Fu}) {
    for (SeparationKernel kernel : {row.singleRow, row.twoRow, row.scaled}) {
      BandFixture band(7, 20, false);
      RgbInputFixture input(8);
      for (int32_t x = 0; x < 8; ++x) {
        input.SetPixel(0, x, 255, 255, 255);
        input.SetPixel(1, x, 255, 255, 255);
      }
      RgbKernelCall call(lut);
      call.seed = seed;
      call.factor = kernel == row.scaled ? 0x20001 : 2;
      call.Run(kernel, band, input, 0, 8);
      const int32_t columns = kernel == row.scaled ? 4 : 16;
      for (int32_t m = 0; m < 7; ++m) {
        for (int32_t col = 0; col < columns; ++col) {
          ASSERT_EQ(band.At(m, 0, col), 20 + m) << "seed " << seed << " ink " << m << " column " << col;
        }
      }
    }
  }
}

TEST(RgbKernelCases, AttributeClassOnePicksTheSecondRecordAndTheWholeByteIsCopied) {
  RgbLutFixture general(4);
  RgbLutFixture class1(4);
  general.Fill([](uint32_t, int32_t) { return uint8_t{100}; });
  class1.Fill([](uint32_t, int32_t) { return uint8_t{200}; });
  const uint8_t attributes[] = {5, 1, 3, 4, 0, 9};
  const uint8_t expected[] = {200, 200, 100, 100, 100, 200};
  BandFixture band(4, 16, true);
  RgbInputFixture input(6, 1, true, true);
  for (int32_t x = 0; x < 6; ++x) {
    input.SetAttribute(0, x, attributes[x]);
  }
  RgbKernelCall call(general, &class1);
  call.Run(Row(kSepRgb8MainTable, 4).singleRow, band, input, 0, 6);
  for (int32_t x = 0; x < 6; ++x) {
    EXPECT_EQ(band.At(2, 0, 2 * x + 1), expected[x]) << x;
    EXPECT_EQ(band.Attribute(0, 2 * x), attributes[x]) << x;
  }
}

// Row 0 at value 0, row 1 at value d in channel 0; ink 0 of a node is its channel-0 node number.
bool RowsShareAtDifference(int d, SeparationKernel kernel, int32_t factor) {
  RgbLutFixture lut(4);
  lut.Fill([](uint32_t node, int32_t) { return uint8_t(G0(node)); });
  lut.SetCurve([](int32_t v) { return static_cast<uint32_t>(v * 64); });
  BandFixture band(4, 16, false);
  RgbInputFixture input(4);
  for (int32_t x = 0; x < 4; ++x) {
    input.SetPixel(0, x, 100, 7, 7);
    input.SetPixel(1, x, uint8_t(100 + d), 7, 7);
  }
  RgbKernelCall call(lut);
  call.factor = factor;
  call.seed = 0; // jitter 0 in every refreshed step
  call.Run(kernel, band, input, 0, 4);
  return band.At(0, 0, 0) == band.At(0, 1, 0);
}

TEST(RgbKernelCases, ChannelsWithin25ShareOneLookupAnd26DoNot) {
  for (SeparationKernel kernel : {Row(kSepRgb8MainTable, 4).twoRow, Row(kSepRgb8AuxTable, 4).twoRow,
                                  Row(kSepRgb8ThreshMainTable, 4).twoRow}) {
    EXPECT_TRUE(RowsShareAtDifference(25, kernel, 2));
    EXPECT_TRUE(RowsShareAtDifference(-25, kernel, 2));
    EXPECT_FALSE(RowsShareAtDifference(26, kernel, 2));
    EXPECT_FALSE(RowsShareAtDifference(-26, kernel, 2));
  }
  EXPECT_TRUE(RowsShareAtDifference(25, Row(kSepRgb8MainTable, 4).scaled, 0x20001));
  EXPECT_FALSE(RowsShareAtDifference(26, Row(kSepRgb8MainTable, 4).scaled, 0x20001));
}

TEST(RgbKernelCases, FactorOneWithAnOddCountEndsWithAOnePixelBlockWritingColumnEnd) {
  RgbLutFixture lut(4);
  lut.Fill([](uint32_t node, int32_t) { return uint8_t(G0(node)); });
  lut.SetCurve([](int32_t v) { return static_cast<uint32_t>(v * 63); });
  BandFixture band(4, 8, false);
  RgbInputFixture input(5);
  const uint8_t values[] = {0, 250, 0, 250, 120};
  for (int32_t x = 0; x < 5; ++x) {
    input.SetPixel(0, x, values[x], 0, 0);
    input.SetPixel(1, x, values[x], 0, 0);
  }
  RgbKernelCall call(lut);
  call.factor = 1;
  call.seed = 0;
  call.Run(Row(kSepRgb8MainTable, 4).twoRow, band, input, 0, 5);
  EXPECT_EQ(band.band.spanEnd, 5);
  EXPECT_EQ(band.At(0, 0, 4), band.At(0, 0, 5)); // pixel 4 fills columns 4 and 5
  EXPECT_GE(band.At(0, 0, 4), 120 * 63 / 256); // node 29 or 30, by the jitter
  EXPECT_LE(band.At(0, 0, 4), 120 * 63 / 256 + 1);
  EXPECT_EQ(band.At(0, 0, 6), kSentinel);
  EXPECT_EQ(input.table[0], input.samples[0][0].data() + 3 * 6); // two pixels per block, then one
}

TEST(RgbKernelCases, ScaledSeparateBlocksMergeEachRowsPair) {
  RgbLutFixture lut(4);
  // Ink 0 of a node: 10 for channel-0 node 0, 13 for node 40; ink 1: 255 and 0.
  lut.Fill([](uint32_t node, int32_t ink) {
    const bool low = G0(node) < 20;
    return ink == 0 ? uint8_t(low ? 10 : 13) : uint8_t(low ? 255 : 0);
  });
  lut.SetCurve([](int32_t v) { return static_cast<uint32_t>(v * 63); });
  for (int pairMean : {0, 1}) {
    BandFixture band(4, 8, true);
    band.band.halfWidthEdge = pairMean;
    RgbInputFixture input(8, 1, false, true);
    for (int32_t x = 0; x < 8; ++x) {
      input.SetPixel(0, x, x % 2 == 0 ? 0 : 200, 0, 0);
    }
    RgbKernelCall call(lut);
    call.factor = 0x20001;
    call.Run(Row(kSepRgb8MainTable, 4).scaled, band, input, 0, 8);
    EXPECT_EQ(band.band.spanStart, 0);
    EXPECT_EQ(band.band.spanEnd, 4);
    for (int32_t col = 0; col < 4; ++col) {
      // Identity pair curves: the double-gamma mean rounds (11.5 -> 12, 127.5 -> 128).
      EXPECT_EQ(band.At(0, 0, col), pairMean ? 12 : 11);
      EXPECT_EQ(band.At(1, 0, col), pairMean ? 128 : 127);
    }
    EXPECT_EQ(band.At(0, 0, 4), kSentinel);
  }
  // Double-gamma tables never built (zeros) with the pair mean on: every separate value is 0.
  std::fill(std::begin(lut.lut->doubleGammaCurve), std::end(lut.lut->doubleGammaCurve), 0);
  std::fill(std::begin(lut.lut->inverseDoubleGammaCurve), std::end(lut.lut->inverseDoubleGammaCurve), 0);
  BandFixture band(4, 8, false);
  band.band.halfWidthEdge = 1;
  RgbInputFixture input(8, 1, false, true);
  for (int32_t x = 0; x < 8; ++x) {
    input.SetPixel(0, x, x % 2 == 0 ? 0 : 200, 0, 0);
  }
  RgbKernelCall call(lut);
  call.factor = 0x20001;
  call.Run(Row(kSepRgb8MainTable, 4).scaled, band, input, 0, 8);
  EXPECT_EQ(band.At(0, 0, 0), 0);
  EXPECT_EQ(band.At(1, 1, 3), 0);
}

TEST(RgbKernelCases, AnAuxiliaryPixelTakesTheEntryOfItsThirdChannel) {
  RgbLutFixture lut(5);
  lut.Fill([](uint32_t, int32_t ink) { return uint8_t(50 + ink); });
  const std::vector<uint32_t> aux = testing::MakeAuxTable(5, [](int32_t k, int32_t m) { return uint8_t(k + m); });
  BandFixture band(5, 8, true);
  RgbInputFixture input(4);
  for (int32_t x = 0; x < 4; ++x) {
    input.SetPixel(0, x, 90, 90, 90);
    input.SetPixel(1, x, 90, 90, 90);
  }
  input.SetPixel(0, 1, 3, 250, 77); // channels 0 and 1 play no part
  input.SetAttribute(0, 1, 0x05);   // class 1 and the bit: the entry, not class 1's record
  RgbKernelCall call(lut);
  call.auxTable = aux.data();
  call.factor = 1;
  call.Run(Row(kSepRgb8AuxTable, 5).twoRow, band, input, 0, 4);
  for (int32_t m = 0; m < 5; ++m) {
    EXPECT_EQ(band.At(m, 0, 1), 77 + m);
    EXPECT_EQ(band.At(m, 0, 0), 50 + m);
    EXPECT_EQ(band.At(m, 1, 1), 50 + m);
  }
  EXPECT_EQ(band.Attribute(0, 1), 0x05);
}

TEST(RgbKernelCases, TwoNodesHoldingZeroAndOneAverageToTheRoundingBit) {
  RgbLutFixture lut(4);
  lut.Fill([](uint32_t node, int32_t ink) { return uint8_t(ink == 0 ? G0(node) & 1 : 255); });
  lut.SetCurve([](int32_t) { return 128u; }); // node 0 at offset d, node 1 at d + 128, any d
  for (uint32_t seed : {0x00000000u, 0x00400000u, 0x12345678u, 0xFFBFFFFFu}) {
    BandFixture band(4, 8, false);
    RgbInputFixture input(2, 1, false, true);
    RgbKernelCall call(lut);
    call.seed = seed;
    call.factor = 2;
    call.Run(Row(kSepRgb8MainTable, 4).singleRow, band, input, 0, 1);
    EXPECT_EQ(band.At(0, 0, 0), (seed >> 22) & 1) << seed;
    EXPECT_EQ(band.At(1, 0, 0), 255) << seed; // 255 and 255 give 255 with either bit
  }
}

TEST(RgbKernelCases, FactorThreeTakesColumnSquareColumnBlocks) {
  RgbLutFixture lut(4);
  BandFixture band(4, 16, true);
  RgbInputFixture input(4);
  for (int32_t x = 0; x < 4; ++x) {
    input.SetAttribute(0, x, uint8_t(0x10 + x));
    input.SetAttribute(1, x, uint8_t(0x20 + x));
  }
  RgbKernelCall call(lut);
  call.factor = 3;
  call.Run(Row(kSepRgb8MainTable, 4).twoRow, band, input, 0, 4);
  for (int32_t col = 0; col < 12; ++col) {
    EXPECT_EQ(band.Attribute(0, col), 0x10 + col / 3) << col;
    EXPECT_EQ(band.Attribute(1, col), 0x20 + col / 3) << col;
  }
  EXPECT_EQ(input.table[3], input.samples[1][0].data() + 3 * 4);
}

// Thresholds: ink 0 of a node is 1 + its channel-0 node number, ink 2 is 40; plane 0 always
// triggers (limit 255), so the value written shows the substitute lookup's offset.
struct ThresholdRun {
  RgbLutFixture lut{4};
  ThresholdRun() {
    lut.Fill([](uint32_t node, int32_t ink) { return uint8_t(ink == 0 ? 1 + G0(node) : (ink == 2 ? 40 : 7)); });
    lut.SetCurve([](int32_t v) { return static_cast<uint32_t>(v * 63); });
    lut.lut->inkThresholds[0] = 255;
  }
  // The substitute value of colour v (channel 0) at offset w.
  static int Expected(int v, int w) {
    const int p = v * 63;
    return ((1 + (p + w) / 256) + (1 + (p + w + 128) / 256)) / 2;
  }
};

TEST(RgbKernelCases, SubstituteOffsetsHalveFrom192AndARunOfOneColourLooksUpOnce) {
  ThresholdRun run;
  BandFixture band(4, 40, false);
  RgbInputFixture input(12, 1, false, true);
  // Pixels 0-2 one colour (one substitute lookup), then a new colour per pixel.
  const uint8_t colour[] = {30, 30, 30, 61, 92, 123, 154, 185, 216, 247, 8, 39};
  for (int32_t x = 0; x < 12; ++x) {
    input.SetPixel(0, x, colour[x], 0, 0);
  }
  RgbKernelCall call(run.lut);
  call.factor = 2;
  call.Run(Row(kSepRgb8ThreshMainTable, 4).singleRow, band, input, 0, 12);
  const int offsets[] = {96, 96, 96, 48, 24, 12, 6, 3, 1, 0, 0, 0};
  for (int32_t x = 0; x < 12; ++x) {
    EXPECT_EQ(band.At(0, 0, 2 * x), ThresholdRun::Expected(colour[x], offsets[x])) << x;
    EXPECT_EQ(band.At(2, 0, 2 * x), 40) << x; // limit 0 never triggers
    EXPECT_EQ(band.At(1, 0, 2 * x), 7) << x;
  }
}

TEST(RgbKernelCases, ASharedPairOfUnequalSamplesIsNotReusedAndASeparatePairForgetsTheCache) {
  ThresholdRun run;
  BandFixture band(4, 16, false);
  RgbInputFixture input(5);
  // Block 0: row 0 at 100, row 1 at 110 (shared, not uniform; recorded colour 100); block 1: all
  // 100 (same recorded colour, but the flag is clear: a fresh lookup); block 2: all 100 again
  // (uniform: reused); block 3: rows 0 and 200 (separate); block 4: 100 (fresh again).
  const uint8_t row1[] = {110, 100, 100, 200, 100};
  const uint8_t row0[] = {100, 100, 100, 0, 100};
  for (int32_t x = 0; x < 5; ++x) {
    input.SetPixel(0, x, row0[x], 0, 0);
    input.SetPixel(1, x, row1[x], 0, 0);
  }
  RgbKernelCall call(run.lut);
  call.factor = 2;
  call.Run(Row(kSepRgb8ThreshMainTable, 4).twoRow, band, input, 0, 5);
  // Block 0's mean is (100 x 2 + 110 x 2 + r) >> 2 = 105.
  EXPECT_EQ(band.At(0, 0, 0), ThresholdRun::Expected(105, 96));
  EXPECT_EQ(band.At(0, 0, 2), ThresholdRun::Expected(100, 48));
  EXPECT_EQ(band.At(0, 0, 4), ThresholdRun::Expected(100, 48));
  EXPECT_EQ(band.At(0, 0, 8), ThresholdRun::Expected(100, 24));
}

// Special ink: identity pair curves make decoding and re-encoding an ink value its own.
struct SpecialRun {
  RgbLutFixture lut{10};
  SpecialInkSettings settings{};
  std::vector<int32_t> inkCurve = std::vector<int32_t>(256, 4096);
  std::vector<int32_t> specialCurve = std::vector<int32_t>(256, 4096);
  SpecialRun() {
    lut.Fill([](uint32_t, int32_t ink) { return uint8_t(ink == 3 ? 0 : 60 + ink); });
    settings.mode = kSpecialModeAll;
    settings.specialInkIndex = 3;
    settings.curve1 = inkCurve.data();
    settings.curve2 = specialCurve.data();
  }
  std::vector<uint8_t> Run(SeparationKernel kernel, uint8_t grey, int32_t flags) {
    settings.flags = flags;
    BandFixture band(10, 8, false);
    RgbInputFixture input(2, 1, false, true);
    input.SetPixel(0, 0, grey, grey, 0);
    input.SetPixel(0, 1, grey, grey, 0);
    RgbKernelCall call(lut);
    call.auxTable = reinterpret_cast<const uint32_t*>(&settings);
    call.factor = 2;
    call.Run(kernel, band, input, 0, 2);
    std::vector<uint8_t> inks;
    for (int32_t m = 0; m < 10; ++m) {
      inks.push_back(band.At(m, 0, 0));
    }
    return inks;
  }
};

TEST(RgbKernelCases, SpecialFlagsWithIdentityCurvesGiveThePlainValuesBack) {
  SpecialRun run;
  run.settings.curveMaxY = 10; // the colour (200) is above it: no factor applies
  const std::vector<uint8_t> plain = run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 200, 0);
  EXPECT_EQ(run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 200, kSpecialCurvesGiven), plain);
  EXPECT_EQ(run.Run(Row(kSepRgb8SpecialTable, 10).twoRow, 200, kSpecialCurvesGiven), plain);
}

TEST(RgbKernelCases, TheBudgetLeavesTheSpecialInkWhatTheOthersDoNotUse) {
  SpecialRun run;
  for (auto& w : run.settings.limitA) {
    w = 0; // every other ink adds 0: rest = maxA256
  }
  run.settings.maxA256 = 100 * 256;
  run.settings.maxB256 = 0;
  run.settings.count = 16;
  run.settings.productA = 0xFF00000;
  run.settings.productB = 0;
  // t = 100 x 256 x 16, position (t + 2048) >> 12 = 100: less than half an ink step.
  std::vector<uint8_t> inks = run.Run(Row(kSepRgb8SpecialTable, 10).twoRow, 200, kSpecialLimitsGiven);
  EXPECT_EQ(inks[3], 0);
  run.settings.maxA256 = 0xFF000 * 256;
  run.settings.productA = 100 * 256 * 4096; // the clamp: position 100 x 256, ink 100
  inks = run.Run(Row(kSepRgb8SpecialTable, 10).twoRow, 200, kSpecialLimitsGiven);
  EXPECT_EQ(inks[3], 100);
  EXPECT_EQ(inks[0], 60);
  // Every other ink weighted so the sum passes limit - floor: rest = maxB256 (0), min 0.
  for (auto& w : run.settings.limitA) {
    w = 32768;
  }
  for (auto& l : run.settings.limitB256) {
    l = 0xFF00000;
  }
  run.settings.limitA[3] = 0;
  run.settings.limitB256[3] = 0;
  run.settings.maxA256 = 60 * 256;
  inks = run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 200, kSpecialLimitsGiven);
  EXPECT_EQ(inks[3], 0);
}

TEST(RgbKernelCases, DarkCurvesScaleColoursUpToTheLevelAndFactorsAbove4096StopAtTheLastEntry) {
  SpecialRun run;
  run.settings.curveMaxY = 200;
  run.inkCurve[255] = 2048; // colour == level: w = 255, half
  run.specialCurve[255] = 4096;
  std::vector<uint8_t> inks = run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 200, kSpecialCurvesGiven);
  EXPECT_EQ(inks[0], 30);
  EXPECT_EQ(inks[9], (69 * 256 / 2 * 32 / 256 + 16) >> 5);
  inks = run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 201, kSpecialCurvesGiven);
  EXPECT_EQ(inks[0], 60); // one above the level: not scaled
  // A factor of 16 x 4096 would carry ink 60 to position 245760: it reads entry 255.
  run.inkCurve[255] = 65535;
  inks = run.Run(Row(kSepRgb8SpecialTable, 10).twoRow, 200, kSpecialCurvesGiven);
  EXPECT_EQ(inks[0], 255);
  // Level 0: only black is scaled, by 0: (T2[0] + 16) >> 5.
  run.settings.curveMaxY = 0;
  inks = run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 0, kSpecialCurvesGiven);
  EXPECT_EQ(inks[0], 0);
  EXPECT_EQ(run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 1, kSpecialCurvesGiven)[0], 60);
}

TEST(RgbKernelCases, ASpecialPlaneTheBandDoesNotHoldWritesNothing) {
  SpecialRun run;
  run.settings.specialInkIndex = 10;
  const std::vector<uint8_t> inks = run.Run(Row(kSepRgb8SpecialTable, 10).singleRow, 200, 0);
  EXPECT_EQ(inks, std::vector<uint8_t>(10, kSentinel));
}

TEST(RgbKernelCases, SixteenBitPlanesAreLeftAlone) {
  RgbLutFixture lut(4);
  BandFixture band(4, 8, true);
  band.band.sampleSize = 2;
  RgbInputFixture input(4);
  RgbKernelCall call(lut);
  for (SeparationKernel kernel : {Row(kSepRgb8ThreshMainTable, 4).twoRow, Row(kSepRgb8SpecialTable, 4).twoRow}) {
    SpecialInkSettings settings{};
    call.auxTable = reinterpret_cast<const uint32_t*>(&settings);
    call.Run(kernel, band, input, 0, 4);
    EXPECT_EQ(band.band.spanEnd, 0);
    EXPECT_EQ(band.memory, std::vector<uint8_t>(band.memory.size(), kSentinel));
  }
}

} // namespace
} // namespace halftone
