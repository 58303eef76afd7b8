// The blank-ink rule of the SepCmyk8Blank members: the designated ink is 0 where the input is
// blank (four zero channel values, attribute bits 0x04 and 0x10 clear), decided per pixel, or
// once on the averages of a shared block.
#include <gtest/gtest.h>

#include "KernelDispatch.h"
#include "SeparationFixtures.h"

namespace halftone {
namespace {

using testing::BandFixture;
using testing::InputFixture;
using testing::KernelCall;
using testing::LutFixture;

uint8_t Low(int m, int tag = 0) { return static_cast<uint8_t>(20 + 2 * m + tag); }
uint8_t High(int m, int tag = 0) { return static_cast<uint8_t>(200 + 2 * m + tag); }

class BlankRule : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (int tag = 0; tag < 2; ++tag) {
      coarse_[tag] = new LutFixture(5);
      coarse_[tag]->Fill([tag](uint32_t node, int32_t m) { return (node >> 15) >= 16 ? High(m, tag) : Low(m, tag); });
    }
  }
  static void TearDownTestSuite() {
    delete coarse_[0];
    delete coarse_[1];
  }
  static LutFixture* coarse_[2];
};

LutFixture* BlankRule::coarse_[2] = {nullptr, nullptr};

struct SingleRowCase {
  const char* what;
  uint8_t values[4];
  uint8_t attribute;
  uint8_t low; // low byte of 16-bit samples
  int32_t sampleSize;
  bool blanked;
};

const SingleRowCase kSingleRowCases[] = {
    {"all zero, attribute 0", {0, 0, 0, 0}, 0x00, 0, 1, true},
    {"class 1 is blanked too", {0, 0, 0, 0}, 0x01, 0, 1, true},
    {"0x02", {0, 0, 0, 0}, 0x02, 0, 1, true},
    {"0x08", {0, 0, 0, 0}, 0x08, 0, 1, true},
    {"0x20", {0, 0, 0, 0}, 0x20, 0, 1, true},
    {"0x40", {0, 0, 0, 0}, 0x40, 0, 1, true},
    {"0x80", {0, 0, 0, 0}, 0x80, 0, 1, true},
    {"0xEB", {0, 0, 0, 0}, 0xEB, 0, 1, true},
    {"0x04 stops it", {0, 0, 0, 0}, 0x04, 0, 1, false},
    {"0x10 stops it", {0, 0, 0, 0}, 0x10, 0, 1, false},
    {"0x14", {0, 0, 0, 0}, 0x14, 0, 1, false},
    {"0x05", {0, 0, 0, 0}, 0x05, 0, 1, false},
    {"0x15", {0, 0, 0, 0}, 0x15, 0, 1, false},
    {"one channel at 1", {0, 0, 1, 0}, 0x00, 0, 1, false},
    {"16-bit 0x00FF counts as zero", {0, 0, 0, 0}, 0x00, 0xFF, 2, true},
    {"16-bit 0x0100 does not", {0, 0, 0, 1}, 0x00, 0x00, 2, false},
};

TEST_F(BlankRule, SingleRowBlanksTheDesignatedInkOfEveryColumnOfABlankPixel) {
  for (const SingleRowCase& c : kSingleRowCases) {
    for (int32_t factor : {2, 4, 8}) {
      for (int32_t d : {0, 2, 4}) {
        BandFixture band(5, 64, true);
        band.band.ink10Index = d;
        InputFixture input(4, c.sampleSize, false, true);
        for (int x = 0; x < 4; ++x) {
          const bool subject = x == 1 || x == 2;
          for (int ch = 0; ch < 4; ++ch) {
            input.Set(0, ch, x, subject ? c.values[ch] : 50, c.low);
          }
          input.SetAttribute(0, x, subject ? c.attribute : 0);
        }
        KernelCall call(*coarse_[0], coarse_[1]);
        call.factor = factor;
        call.Run(kSepCmyk8BlankMainTable[1].singleRow, band, input, 0, 4);
        for (int32_t p = 0; p < 4 * factor; ++p) {
          const bool subject = p / factor == 1 || p / factor == 2;
          for (int m = 0; m < 5; ++m) {
            const int tag = subject && (c.attribute & 3) == 1 ? 1 : 0;
            const uint8_t expected = subject && c.blanked && m == d ? 0 : Low(m, tag);
            ASSERT_EQ(band.At(m, 0, p), expected) << c.what << " factor " << factor << " d " << d << " p " << p;
          }
          EXPECT_EQ(band.Attribute(0, p), subject ? c.attribute : 0);
        }
      }
    }
  }
}

TEST_F(BlankRule, WithoutAttributeDataExactlyTheAllZeroPixelsAreBlanked) {
  BandFixture band(5, 32, false);
  band.band.ink10Index = 3;
  InputFixture input(6, 1, true, true, 0);
  for (int x = 0; x < 6; ++x) {
    input.SetPixel(0, x, 0, 0, 0, x % 3 == 0 ? 0 : 9);
  }
  KernelCall call(*coarse_[0]);
  call.Run(kSepCmyk8BlankMainTable[1].singleRow, band, input, 0, 6);
  for (int p = 0; p < 12; ++p) {
    EXPECT_EQ(band.At(3, 0, p), (p / 2) % 3 == 0 ? 0 : Low(3));
    EXPECT_EQ(band.At(2, 0, p), Low(2));
  }
}

// A 2x2 block: values of channel 0..3 per pixel in the order (A, x), (A, x'), (B, x), (B, x').
struct BlockCase {
  const char* what;
  int32_t factor; // 1: a straddling step; 2: a single-pixel step (x' is x)
  uint8_t values[4][4];
  uint8_t attributes[4];
  uint32_t seed;
  bool zero[4]; // ink d is 0 at row 0 p, row 0 p + 1, row 1 p, row 1 p + 1
  bool auxToo;  // the same holds for the TwoRowAux member (no auxiliary bit in the block)
};

#define ZERO {0, 0, 0, 0} // a pixel of four zero channel values

const BlockCase kBlockCases[] = {
    {"shared zeros, a_A(x) 0", 1, {ZERO, ZERO, ZERO, ZERO}, {0, 0, 0, 0}, 0, {1, 1, 1, 1}, true},
    {"a_A(x) 0x04 keeps all four", 1, {ZERO, ZERO, ZERO, ZERO}, {0x04, 0, 0, 0}, 0, {0, 0, 0, 0}, false},
    {"a_A(x) 0x10 keeps all four", 1, {ZERO, ZERO, ZERO, ZERO}, {0x10, 0, 0, 0}, 0, {0, 0, 0, 0}, true},
    {"a_A(x) 0x14 keeps all four", 1, {ZERO, ZERO, ZERO, ZERO}, {0x14, 0, 0, 0}, 0, {0, 0, 0, 0}, false},
    {"class 1 block is blanked", 1, {ZERO, ZERO, ZERO, ZERO}, {1, 1, 1, 1}, 0, {1, 1, 1, 1}, true},
    {"row A 0x15, row B 0: not shared", 1, {ZERO, ZERO, ZERO, ZERO}, {0x15, 0x15, 0, 0}, 0, {0, 0, 1, 1}, false},
    {"a_B(x) 0x10 only: still shared and blanked", 1, {ZERO, ZERO, ZERO, ZERO}, {0, 0, 0x10, 0}, 0, {1, 1, 1, 1}, true},
    {"one value 1, r_in 0", 1, {{1, 0, 0, 0}, ZERO, ZERO, ZERO}, {0, 0, 0, 0}, 0u << 23, {1, 1, 1, 1}, true},
    {"one value 1, r_in 2", 1, {{1, 0, 0, 0}, ZERO, ZERO, ZERO}, {0, 0, 0, 0}, 2u << 23, {1, 1, 1, 1}, true},
    {"one value 1, r_in 3", 1, {{1, 0, 0, 0}, ZERO, ZERO, ZERO}, {0, 0, 0, 0}, 3u << 23, {0, 0, 0, 0}, true},
    {"three zeros and a 20 share and keep", 1, {ZERO, ZERO, ZERO, {20, 0, 0, 0}}, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, true},
    {"not shared, only (A, x) blank", 1, {ZERO, {0, 30, 0, 0}, {0, 30, 0, 0}, {0, 30, 0, 0}}, {0, 0, 0, 0}, 0,
     {1, 0, 0, 0}, true},
    {"(B, x') zero with 0x10 keeps", 1, {{200, 0, 0, 0}, {200, 0, 0, 0}, ZERO, ZERO}, {0, 0, 0, 0x10}, 0,
     {0, 0, 1, 0}, true},
    {"even factor, row A blank at x", 2, {ZERO, ZERO, {200, 0, 0, 0}, {200, 0, 0, 0}}, {0, 0, 0, 0}, 0,
     {1, 1, 0, 0}, true},
};

void RunBlock(const BlockCase& c, SeparationKernel kernel, const LutFixture& general, const LutFixture& class1,
              int32_t d, int32_t sampleSize, BandFixture& band, const uint32_t* aux = nullptr) {
  band.band.ink10Index = d;
  InputFixture input(2, sampleSize);
  const int pixels = c.factor == 1 ? 2 : 1;
  for (int i = 0; i < 4; ++i) {
    if (i % 2 >= pixels) {
      continue;
    }
    for (int ch = 0; ch < 4; ++ch) {
      input.Set(i / 2, ch, i % 2, c.values[i][ch], 0x5A);
    }
    input.SetAttribute(i / 2, i % 2, c.attributes[i]);
  }
  KernelCall call(general, &class1);
  call.auxTable = aux;
  call.factor = c.factor;
  call.seed = c.seed;
  call.Run(kernel, band, input, 0, pixels);
}

TEST_F(BlankRule, TwoRowDecidesSharedBlocksOnTheirAveragesAndOtherBlocksPixelByPixel) {
  const std::vector<uint32_t> aux = testing::MakeAuxTable(5, [](int32_t, int32_t) { return uint8_t(0xEE); });
  for (const BlockCase& c : kBlockCases) {
    for (bool auxMember : {false, true}) {
      if (auxMember && !c.auxToo) {
        continue;
      }
      for (int32_t d : {0, 4}) {
        for (int32_t size : {1, 2}) {
          BandFixture band(5, 8, true);
          const SeparationKernel kernel =
              auxMember ? kSepCmyk8BlankAuxTable[1].twoRow : kSepCmyk8BlankMainTable[1].twoRow;
          RunBlock(c, kernel, *coarse_[0], *coarse_[1], d, size, band, aux.data());
          for (int i = 0; i < 4; ++i) {
            const uint8_t value = band.At(d, i / 2, i % 2);
            if (c.zero[i]) {
              EXPECT_EQ(value, 0) << c.what << " pixel " << i << " d " << d << " aux " << auxMember;
            } else {
              EXPECT_NE(value, 0) << c.what << " pixel " << i << " d " << d << " aux " << auxMember;
            }
            const int other = d == 0 ? 1 : 0;
            EXPECT_NE(band.At(other, i / 2, i % 2), 0) << c.what;
          }
          EXPECT_EQ(band.Attribute(0, 0), c.attributes[0]);
        }
      }
    }
  }
}

// Auxiliary pixels are never blank: they keep their entry's value, entry 0's for zero input.
TEST_F(BlankRule, AuxiliaryPixelsKeepTheirEntryOfTheDesignatedInk) {
  const std::vector<uint32_t> aux = testing::MakeAuxTable(5, [](int32_t k, int32_t m) { return uint8_t(100 + k + m); });
  const BlockCase cases[] = {
      {"(A, x) auxiliary with zero input", 1, {ZERO, ZERO, ZERO, ZERO}, {0x04, 0, 0, 0}, 0, {0, 1, 1, 1}, false},
      {"(B, x') auxiliary, (B, x) plain", 1, {{9, 0, 0, 0}, {9, 0, 0, 0}, ZERO, ZERO}, {0, 0, 0, 0x04}, 0,
       {0, 0, 1, 0}, false},
  };
  const int32_t d = 2;
  for (const BlockCase& c : cases) {
    BandFixture band(5, 8, true);
    RunBlock(c, kSepCmyk8BlankAuxTable[1].twoRow, *coarse_[0], *coarse_[1], d, 1, band, aux.data());
    for (int i = 0; i < 4; ++i) {
      const bool auxiliary = (c.attributes[i] & 0x04) != 0;
      const uint8_t expected = auxiliary ? uint8_t(100 + 0 + d) : (c.zero[i] ? 0 : Low(d));
      EXPECT_EQ(band.At(d, i / 2, i % 2), expected) << c.what << " pixel " << i;
    }
  }
  // Two auxiliary pixels with channel 3 at 7 get entry 7 whatever their other channels hold.
  const BlockCase seven = {"", 1, {{255, 0, 0, 7}, {0, 128, 64, 7}, ZERO, ZERO}, {0x04, 0x04, 0, 0}, 0, {}, false};
  BandFixture band(5, 8, true);
  RunBlock(seven, kSepCmyk8BlankAuxTable[1].twoRow, *coarse_[0], *coarse_[1], d, 2, band, aux.data());
  for (int m = 0; m < 5; ++m) {
    EXPECT_EQ(band.At(m, 0, 0), 107 + m);
    EXPECT_EQ(band.At(m, 0, 1), 107 + m);
  }
  EXPECT_EQ(band.Attribute(0, 1), 0x04);
}

TEST_F(BlankRule, AnIndexTheBandCannotHoldCountsAsNone) {
  for (int32_t d : {5, 31, -7}) {
    BandFixture band(5, 8, true);
    RunBlock(kBlockCases[0], kSepCmyk8BlankMainTable[1].twoRow, *coarse_[0], *coarse_[1], d, 1, band);
    for (int m = 0; m < 5; ++m) {
      EXPECT_EQ(band.At(m, 0, 0), Low(m));
    }
  }
}

} // namespace
} // namespace halftone
