// The separation kernels on small hand-made cases: node layout, classes, jitter parity, the
// span, the sharing test, the walk over odd factors, the scaled merge and the auxiliary table.
#include <gtest/gtest.h>

#include "KernelDispatch.h"
#include "SeparationFixtures.h"

namespace halftone {
namespace {

using testing::BandFixture;
using testing::InputFixture;
using testing::KernelCall;
using testing::LutFixture;

// Ink m of a node: 20 + 2m + tag below grid node 16 of channel 0, 200 + 2m + tag from it on.
// Channel-0 values below 100 and from 160 on stay on one side whatever the jitter.
uint8_t KernelLow(int m, int tag = 0) { return static_cast<uint8_t>(20 + 2 * m + tag); }
uint8_t KernelHigh(int m, int tag = 0) { return static_cast<uint8_t>(200 + 2 * m + tag); }

class SeparationKernels : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (int tag = 0; tag < 2; ++tag) {
      coarse_[tag] = new LutFixture(4);
      coarse_[tag]->Fill([tag](uint32_t node, int32_t m) { return (node >> 15) >= 16 ? KernelHigh(m, tag) : KernelLow(m, tag); });
    }
    ramp_ = new LutFixture(4); // ink 0: 8 x the channel-0 node
    ramp_->Fill([](uint32_t node, int32_t m) { return static_cast<uint8_t>(m == 0 ? (node >> 15) * 8 : 0); });
    ramp_->SetCurve([](int32_t v) { return static_cast<uint32_t>(v * 31); });
  }
  static void TearDownTestSuite() {
    delete coarse_[0];
    delete coarse_[1];
    delete ramp_;
  }

  static LutFixture* coarse_[2];
  static LutFixture* ramp_;
};

LutFixture* SeparationKernels::coarse_[2] = {nullptr, nullptr};
LutFixture* SeparationKernels::ramp_ = nullptr;

const KernelDispatchRow& Cmyk8(int n) { return kSepCmyk8MainTable[n - 4]; }
const KernelDispatchRow& Cmyk8Aux(int n) { return kSepCmyk8AuxTable[n - 4]; }
const KernelDispatchRow& Blank(int n) { return kSepCmyk8BlankMainTable[n - 4]; }
const KernelDispatchRow& BlankAux(int n) { return kSepCmyk8BlankAuxTable[n - 4]; }

TEST_F(SeparationKernels, NodeBytesFromTheLowestAreInks0_2_1_3) {
  LutFixture lut(4);
  std::fill(lut.nodes.begin(), lut.nodes.end(), 0x44332211u);
  BandFixture band(4, 16, false);
  InputFixture input(4, 1, false, true);
  KernelCall call(lut);
  call.Run(Cmyk8(4).singleRow, band, input, 0, 4);
  const uint8_t expected[4] = {0x11, 0x33, 0x22, 0x44};
  for (int m = 0; m < 4; ++m) {
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(band.At(m, 0, p), expected[m]) << m << " " << p;
    }
  }
}

TEST_F(SeparationKernels, TheLastGridCoordinateWithTheLargestOffsetsStaysOnNode31) {
  LutFixture lut(5);
  lut.SetCurve([](int32_t) { return 7936u; });
  const uint32_t last = testing::NodeOf(31, 31, 31, 31);
  for (int m = 0; m < 5; ++m) {
    lut.SetInk(last, m, static_cast<uint8_t>(90 + m));
  }
  BandFixture band(6, 16, false); // a sixth plane that no 5-ink member touches
  InputFixture input(6);
  KernelCall call(lut);
  call.factor = 1; // two-sample lookups with t up to 127 meet offset 128
  for (int x = 0; x < 6; ++x) {
    input.SetPixel(0, x, 0, 0, 0, 0);
    input.SetPixel(1, x, 255, 255, 255, 255); // never shared
  }
  for (uint32_t seed : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    call.seed = seed;
    call.Run(Cmyk8(5).twoRow, band, input, 0, 6);
    for (int m = 0; m < 5; ++m) {
      EXPECT_EQ(band.At(m, 0, 0), 90 + m);
      EXPECT_EQ(band.At(m, 1, 5), 90 + m);
    }
    EXPECT_EQ(band.At(5, 0, 0), testing::kSentinel);
  }
}

TEST_F(SeparationKernels, AttributeClassPicksTheClass1NodeTable) {
  const uint8_t attributes[] = {1, 5, 9, 253, 0, 2, 3, 255};
  const int tags[] = {1, 1, 1, 1, 0, 0, 0, 0};
  for (bool oneLut : {false, true}) {
    BandFixture band(4, 32, true);
    InputFixture input(8, 1, false, true);
    for (int x = 0; x < 8; ++x) {
      input.SetPixel(0, x, 200, 7, 7, 7);
      input.SetAttribute(0, x, attributes[x]);
    }
    KernelCall call(*coarse_[0], oneLut ? nullptr : coarse_[1]);
    call.Run(Cmyk8(4).singleRow, band, input, 0, 8);
    for (int x = 0; x < 8; ++x) {
      for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(band.At(m, 0, 2 * x), KernelHigh(m, oneLut ? 0 : tags[x])) << int(attributes[x]);
        EXPECT_EQ(band.At(m, 0, 2 * x + 1), KernelHigh(m, oneLut ? 0 : tags[x]));
      }
      EXPECT_EQ(band.Attribute(0, 2 * x), attributes[x]);
    }
  }
}

// A 16-bit sample's high byte is the channel value; its low byte never matters.
TEST_F(SeparationKernels, SixteenBitInputReadsOnlyTheHighByte) {
  for (SeparationKernel kernel : {Cmyk8(4).singleRow, Cmyk8(4).twoRow, Blank(4).twoRow}) {
    BandFixture wide(4, 64, true), narrow(4, 64, true);
    InputFixture in16(24, 2, true), in8(24, 1, false);
    for (int r = 0; r < 2; ++r) {
      for (int x = 0; x < 24; ++x) {
        for (int c = 0; c < 4; ++c) {
          const uint8_t v = static_cast<uint8_t>((x * 37 + c * 11 + r * 50) % 256);
          in16.Set(r, c, x, v, static_cast<uint8_t>(0xAB + x));
          in8.Set(r, c, x, v);
        }
      }
    }
    KernelCall call(*ramp_);
    call.Run(kernel, wide, in16, 0, 24);
    call.Run(kernel, narrow, in8, 0, 24);
    EXPECT_EQ(wide.memory, narrow.memory);
  }
}

TEST_F(SeparationKernels, EmptyRangesRecordTheSpanWriteNothingAndStillSkipToTheFirstPixel) {
  struct Case {
    SeparationKernel kernel;
    int32_t factor, first, end;
    int32_t spanStart, spanEnd; // expected; -1: kept
  };
  const Case cases[] = {
      {Cmyk8(4).singleRow, 2, 3, 3, 6, 6}, {Cmyk8(4).twoRow, 1, 5, 5, 5, 5},   {Cmyk8(4).scaled, 0x20001, 4, 4, 2, 2},
      {Cmyk8(4).twoRow, 2, 6, 4, -1, -1}, {Cmyk8(4).singleRow, 2, 6, 4, -1, -1},
  };
  for (const Case& c : cases) {
    BandFixture band(4, 40, true);
    band.band.spanStart = 11;
    band.band.spanEnd = 13;
    const std::vector<uint8_t> before = band.memory;
    InputFixture input(8);
    KernelCall call(*coarse_[0]);
    call.factor = c.factor;
    call.Run(c.kernel, band, input, c.first, c.end);
    EXPECT_EQ(band.memory, before);
    EXPECT_EQ(band.band.spanStart, c.spanStart < 0 ? 11 : c.spanStart);
    EXPECT_EQ(band.band.spanEnd, c.spanEnd < 0 ? 13 : c.spanEnd);
    EXPECT_EQ(input.table[0], input.samples[0][0].data() + 4 * c.first);
  }
}

TEST_F(SeparationKernels, ARangeEndingAtTheStrideIsRecordedAndOneBeyondWritesNothing) {
  BandFixture band(4, 15, true); // stride 16
  InputFixture input(9);
  KernelCall call(*coarse_[0]);
  call.Run(Cmyk8(4).twoRow, band, input, 0, 8);
  EXPECT_EQ(band.band.spanEnd, 16);
  EXPECT_EQ(band.At(3, 1, 15), KernelLow(3));
  BandFixture beyond(4, 15, true);
  const std::vector<uint8_t> before = beyond.memory;
  call.Run(Cmyk8(4).twoRow, beyond, input, 0, 9);
  EXPECT_EQ(beyond.memory, before);
  EXPECT_EQ(beyond.band.spanEnd, 0);
  // An odd count ending at the stride: its extra column would lie past the row, so it is dropped.
  BandFixture odd(4, 15, true);
  InputFixture wide(17);
  call.factor = 1;
  call.Run(Cmyk8(4).twoRow, odd, wide, 1, 16);
  EXPECT_EQ(odd.band.spanEnd, 16);
  EXPECT_EQ(odd.At(0, 0, 15), KernelLow(0));
  EXPECT_EQ(odd.At(0, 1, 0), testing::kSentinel); // where column 16 of row 0 would land
  EXPECT_EQ(odd.At(0, 0, 0), testing::kSentinel);
}

// Four-sample value of the ramp's ink 0 at a constant curve value c with jitter offset j.
uint8_t RampFourSample(uint32_t c, uint32_t j, uint32_t r) {
  uint32_t sum = 0;
  for (uint32_t o = 0; o < 256; o += 64) {
    sum += ((c + j + o) >> 8) * 8;
  }
  return static_cast<uint8_t>((sum + r) >> 2);
}

// A first step whose parity bit is set takes the seed's jitter flipped (t XOR 64, j XOR 32).
TEST_F(SeparationKernels, AFirstStepWithItsParityBitSetFlipsTheSeedsJitter) {
  struct Case {
    const char* what;
    SeparationKernel kernel;
    int32_t factor, first;
    int column;
  };
  const Case cases[] = {
      {"single row, factor 2, odd first pixel", Cmyk8(4).singleRow, 2, 1, 2},
      {"two rows, factor 3, first pixel 1", Cmyk8(4).twoRow, 3, 1, 3},
      {"scaled, first pixel 2", Cmyk8(4).scaled, 0x20001, 2, 1},
      // The second pair of a pixel at factor 4 flips the first's draw (its rounding, from the
      // once-stepped state, is 0 for both seeds).
      {"single row, factor 4, the second pair", Cmyk8(4).singleRow, 4, 0, 2},
  };
  LutFixture lut(4);
  lut.Fill([](uint32_t node, int32_t m) { return static_cast<uint8_t>(m == 0 ? (node >> 15) * 8 : 0); });
  lut.SetCurve([](int32_t) { return 32u; }); // j 0 stays on node 0 at offset 192, j 32 reaches node 1
  for (const Case& c : cases) {
    BandFixture band(4, 64, false);
    InputFixture input(12, 1, false, true);
    KernelCall call(lut);
    call.factor = c.factor;
    call.seed = 0x00000000u; // j 0, rounding 0
    call.Run(c.kernel, band, input, c.first, 12);
    EXPECT_EQ(band.At(0, 0, c.column), RampFourSample(32, 32, 0)) << c.what;
    call.seed = 0x80000000u; // j 32 drawn fresh: flipped to 0
    call.Run(c.kernel, band, input, c.first, 12);
    EXPECT_EQ(band.At(0, 0, c.column), RampFourSample(32, 0, 0)) << c.what;
  }
  ASSERT_NE(RampFourSample(32, 32, 0), RampFourSample(32, 0, 0));
}

// Shared blocks give both band rows one value; a block that is not shared keeps rows A and B apart.
struct SharingCase {
  const char* what;
  uint8_t ax, ax2, bx, bx2; // channel values of (A, x), (A, x'), (B, x), (B, x') in every channel
  uint8_t attributes[4];
  bool shared;
};

const SharingCase kSharingCases[] = {
    {"B 25 above A", 100, 100, 125, 125, {0, 0, 0, 0}, true},
    {"B 25 below A", 100, 100, 75, 75, {0, 0, 0, 0}, true},
    {"B 26 above A", 100, 100, 126, 126, {0, 0, 0, 0}, false},
    {"B 26 below A", 100, 100, 74, 74, {0, 0, 0, 0}, false},
    {"rows 50 apart at x, bridged by x'", 100, 125, 150, 125, {0, 0, 0, 0}, true},
    {"the same with A(x') 100", 100, 100, 150, 125, {0, 0, 0, 0}, false},
    {"classes 1 and 5", 100, 100, 120, 120, {1, 5, 5, 1}, true},
    {"classes 0 and 2", 100, 100, 120, 120, {0, 2, 2, 0}, true},
    {"classes 1 and 3", 100, 100, 120, 120, {1, 1, 3, 3}, false},
};

TEST_F(SeparationKernels, TwoRowAndScaledShareOnlyCloseBlocksOfOneClass) {
  for (SeparationKernel kernel : {Cmyk8(4).twoRow, Cmyk8(4).scaled}) {
    const bool scaled = kernel == Cmyk8(4).scaled;
    for (const SharingCase& c : kSharingCases) {
      BandFixture band(4, 16, true);
      InputFixture input(2);
      const uint8_t values[4] = {c.ax, c.ax2, c.bx, c.bx2};
      for (int i = 0; i < 4; ++i) {
        input.SetPixel(i / 2, i % 2, values[i], values[i], values[i], values[i]);
        input.SetAttribute(i / 2, i % 2, c.attributes[i]);
      }
      KernelCall call(*ramp_, ramp_);
      call.factor = scaled ? 0x20001 : 1;
      bool allEqual = true;
      for (uint32_t seed : {0x0u, 0x12345678u, 0xDEADBEEFu, 0x7F00FF00u}) {
        call.seed = seed;
        call.Run(kernel, band, input, 0, 2);
        allEqual = allEqual && band.At(0, 0, 0) == band.At(0, 1, 0) && (scaled || band.At(0, 0, 1) == band.At(0, 1, 1));
      }
      EXPECT_EQ(allEqual, c.shared) << c.what << (scaled ? " (scaled)" : "");
      EXPECT_EQ(band.Attribute(0, 0), c.attributes[0]);
      EXPECT_EQ(band.Attribute(1, 0), c.attributes[2]);
    }
  }
}

TEST_F(SeparationKernels, OddFactorsGiveEachInputPixelExactlyItsColumns) {
  for (int32_t factor : {1, 3}) {
    const int32_t pixels = 7; // an odd count
    BandFixture band(4, 64, true);
    InputFixture input(pixels);
    for (int x = 0; x < pixels; ++x) {
      const uint8_t v = x % 2 ? 255 : 0;
      input.SetPixel(0, x, v, 1, 2, 3);
      input.SetPixel(1, x, v, 1, 2, 3);
      input.SetAttribute(0, x, static_cast<uint8_t>(x));
      input.SetAttribute(1, x, static_cast<uint8_t>(x + 0x40));
    }
    KernelCall call(*coarse_[0]);
    call.factor = factor;
    call.Run(Cmyk8(4).twoRow, band, input, 0, pixels);
    const int32_t end = factor * pixels;
    for (int32_t p = 0; p < end; ++p) {
      const int32_t x = p / factor;
      for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(band.At(2, row, p), x % 2 ? KernelHigh(2) : KernelLow(2)) << factor << " " << p;
        EXPECT_EQ(band.Attribute(row, p), x + 0x40 * row);
      }
    }
    // The odd count's last step also writes column end, from the last input pixel.
    EXPECT_EQ(band.At(2, 0, end), band.At(2, 0, end - 1));
    EXPECT_EQ(band.Attribute(0, end), pixels - 1);
    EXPECT_EQ(band.At(2, 0, end + 1), testing::kSentinel);
  }
}

TEST_F(SeparationKernels, ScaledMergesARowsPairByItsMeanOrThroughThePairCurves) {
  LutFixture split(4); // ink values 0 and 255 for the two pixels of a pair
  split.Fill([](uint32_t node, int32_t) { return static_cast<uint8_t>((node >> 15) >= 16 ? 255 : 0); });
  for (int32_t pairMean : {0, 1}) {
    BandFixture band(4, 8, true);
    band.band.halfWidthEdge = pairMean;
    InputFixture input(4);
    input.SetPixel(0, 0, 0, 0, 0, 0);
    input.SetPixel(0, 1, 255, 0, 0, 0);
    input.SetPixel(1, 0, 0, 0, 0, 0);
    input.SetPixel(1, 1, 255, 0, 0, 0);
    input.SetAttribute(0, 0, 0);
    input.SetAttribute(0, 1, 1); // x' of another class: the column keeps x's byte
    KernelCall call(split);
    call.factor = 0x20001;
    call.Run(Cmyk8(4).scaled, band, input, 0, 2);
    EXPECT_EQ(band.At(0, 0, 0), pairMean ? 128 : 127);
    EXPECT_EQ(band.At(3, 1, 0), pairMean ? 128 : 127);
    EXPECT_EQ(band.Attribute(0, 0), 0);
    EXPECT_EQ(band.At(0, 0, 1), testing::kSentinel);
    EXPECT_EQ(input.table[0], input.samples[0][0].data() + 2 * 4);
  }
}

TEST_F(SeparationKernels, ScaledRefusesOtherRatiosAndOddEnds) {
  for (auto [factor, first, end] : {std::tuple{0x10001, 0, 4}, std::tuple{0x20001, 1, 4}, std::tuple{0x20001, 0, 3},
                                    std::tuple{0x30001, 0, 6}, std::tuple{2, 0, 4}}) {
    BandFixture band(4, 8, true);
    const std::vector<uint8_t> before = band.memory;
    InputFixture input(6);
    KernelCall call(*coarse_[0]);
    call.factor = factor;
    call.Run(Cmyk8(4).scaled, band, input, first, end);
    EXPECT_EQ(band.memory, before);
    EXPECT_EQ(band.band.spanEnd, 0);
    EXPECT_EQ(input.table[0], input.samples[0][0].data());
  }
}

TEST_F(SeparationKernels, ASingleRowBandKeepsRowBsValues) {
  for (SeparationKernel kernel : {Cmyk8(4).twoRow, Cmyk8(4).scaled}) {
    BandFixture band(4, 8, true);
    InputFixture input(2);
    for (int x = 0; x < 2; ++x) {
      input.SetPixel(0, x, 0, 0, 0, 0);
      input.SetPixel(1, x, 255, 0, 0, 0);
      input.SetAttribute(1, x, 0x22);
    }
    KernelCall call(*coarse_[0]);
    call.factor = kernel == Cmyk8(4).scaled ? 0x20001 : 2;
    call.rowsIdentical = 1;
    call.Run(kernel, band, input, 0, 2);
    EXPECT_EQ(band.At(1, 0, 0), KernelHigh(1));
    EXPECT_EQ(band.Attribute(0, 0), 0x22);
    EXPECT_EQ(band.memory[static_cast<size_t>(3 * band.band.stride)], testing::kSentinel); // plane 1 row 1
  }
}

// Auxiliary pixels take the entry of their channel-3 value (entry K ink m = K + m here).
TEST_F(SeparationKernels, AuxiliaryPixelsTakeTheirChannel3Entry) {
  const std::vector<uint32_t> aux = testing::MakeAuxTable(5, [](int32_t k, int32_t m) { return uint8_t(k + m); });
  LutFixture coarse5(5);
  coarse5.Fill([](uint32_t node, int32_t m) { return (node >> 15) >= 16 ? KernelHigh(m) : KernelLow(m); });
  LutFixture class1(5);
  class1.Fill([](uint32_t node, int32_t m) { return (node >> 15) >= 16 ? KernelHigh(m, 1) : KernelLow(m, 1); });
  for (SeparationKernel kernel : {Cmyk8Aux(5).twoRow, BlankAux(5).twoRow}) {
    for (int32_t size : {1, 2}) {
      BandFixture band(5, 16, true);
      InputFixture input(2, size);
      // A straddling block, equal values: a_B(x) = 4 takes entry 7; a_A(x') = 1 uses class 1.
      const uint8_t attributes[4] = {0, 1, 4, 0};
      for (int i = 0; i < 4; ++i) {
        input.SetPixel(i / 2, i % 2, 200, 0, 0, 7);
        input.SetAttribute(i / 2, i % 2, attributes[i]);
      }
      KernelCall call(coarse5, &class1);
      call.auxTable = aux.data();
      call.factor = 1;
      call.Run(kernel, band, input, 0, 2);
      for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(band.At(m, 0, 0), KernelHigh(m));
        EXPECT_EQ(band.At(m, 0, 1), KernelHigh(m, 1));
        EXPECT_EQ(band.At(m, 1, 0), 7 + m);
        EXPECT_EQ(band.At(m, 1, 1), KernelHigh(m));
      }
      EXPECT_EQ(band.Attribute(1, 0), 4); // copied with the auxiliary bit
      // Even factor, the bit on a_A(x) only (0x05: class 1 and auxiliary): row 0 holds the entry.
      input.SetAttribute(0, 0, 0x05);
      input.SetAttribute(1, 0, 0);
      input.Set(0, 3, 0, 9, 0x77);
      call.factor = 2;
      call.Run(kernel, band, input, 0, 1);
      for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(band.At(m, 0, 0), 9 + m);
        EXPECT_EQ(band.At(m, 0, 1), 9 + m);
        EXPECT_EQ(band.At(m, 1, 0), KernelHigh(m));
        EXPECT_EQ(band.At(m, 1, 1), KernelHigh(m));
      }
    }
  }
}

// With every pixel auxiliary the planes hold only entries, and the generator still steps once
// per step: a later step without auxiliary pixels matches what TwoRow writes there.
TEST_F(SeparationKernels, AuxiliaryStepsKeepTheJitterOfTheStepsAfterThem) {
  const std::vector<uint32_t> aux = testing::MakeAuxTable(4, [](int32_t k, int32_t m) { return uint8_t(k ^ (m * 3)); });
  for (int32_t factor : {1, 2, 3}) {
    BandFixture withAux(4, 64, true), plain(4, 64, true);
    InputFixture input(12);
    for (int r = 0; r < 2; ++r) {
      for (int x = 0; x < 12; ++x) {
        input.SetPixel(r, x, static_cast<uint8_t>(40 * x + 9 * r), static_cast<uint8_t>(200 - 13 * x), 77,
                       static_cast<uint8_t>(x * 21 + r));
        input.SetAttribute(r, x, x < 6 ? 0x04 : 0x00);
      }
    }
    KernelCall call(*ramp_);
    call.auxTable = aux.data();
    call.factor = factor;
    call.Run(Cmyk8Aux(4).twoRow, withAux, input, 0, 12);
    call.Run(Cmyk8(4).twoRow, plain, input, 0, 12);
    // Steps wholly inside the auxiliary pixels hold their entries; steps wholly past them match.
    for (int32_t p = 0; p < 12 * factor; ++p) {
      const int32_t x = p / factor;
      const int32_t step = p - p % 2;
      const bool stepAux = (step + 1) / factor < 6;
      const bool stepPlain = step / factor >= 6;
      for (int row = 0; row < 2; ++row) {
        for (int m = 0; m < 4; ++m) {
          if (stepAux) {
            EXPECT_EQ(withAux.At(m, row, p), uint8_t((x * 21 + row) ^ (m * 3))) << factor << " " << p;
          } else if (stepPlain) {
            EXPECT_EQ(withAux.At(m, row, p), plain.At(m, row, p)) << factor << " " << p;
          }
        }
      }
    }
  }
}

TEST_F(SeparationKernels, WithoutAttributeDataNoPixelIsAuxiliaryAndNoByteIsCopied) {
  const std::vector<uint32_t> aux = testing::MakeAuxTable(4, [](int32_t, int32_t) { return uint8_t(0xEE); });
  BandFixture band(4, 16, false);
  InputFixture input(4, 1, false, false, 0);
  for (int x = 0; x < 4; ++x) {
    input.SetPixel(0, x, 0, 0, 0, 4);
    input.SetPixel(1, x, 200, 0, 0, 4);
  }
  KernelCall call(*coarse_[0], coarse_[1]);
  call.auxTable = aux.data();
  call.Run(Cmyk8Aux(4).twoRow, band, input, 0, 4);
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(band.At(0, 0, p), KernelLow(0));
    EXPECT_EQ(band.At(0, 1, p), KernelHigh(0));
  }
  EXPECT_EQ(band.memory.size(), static_cast<size_t>(8 * band.band.stride));
}

} // namespace
} // namespace halftone
