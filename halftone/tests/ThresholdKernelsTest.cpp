// The threshold step on small hand-made runs: the offsets of the second lookups, reuse of the
// saved values, what ends a reuse, class thresholds, and the blank ink after the step.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "AttributeBits.h"
#include "SepCmyk8ThreshTables.h"
#include "SeparationFixtures.h"

namespace halftone {
namespace {

using testing::BandFixture;
using testing::InputFixture;
using testing::KernelCall;
using testing::LutFixture;

using Pixel = std::array<uint8_t, 4>;

// Channel values whose curve positions sit just below a node: P's four-sample lookup at offset
// o reads ink 0 = 1 + 8 [o >= 16] + 4 [o >= 4] + 2 [o >= 1], so the second lookups at 16, 4, 1
// and 0 give 15, 7, 3 and 1 (ink 2: 100 more). Q's ink 0 and ink 2 are 150, Z's are 0, and the
// blank pixel's ink 0 is 9 at offset 16 and 1 below it.
constexpr Pixel kP = {10, 20, 30, 40};
constexpr Pixel kQ = {200, 200, 200, 200};
constexpr Pixel kZ = {10, 20, 30, 90};
constexpr Pixel kBlankPixel = {0, 0, 0, 0};
constexpr int kInkCount = 6;

uint8_t ProbeInk(uint32_t node, int32_t ink, int tag) {
  const uint32_t g0 = node >> 15;
  const uint32_t g1 = (node >> 10) & 31;
  const uint32_t g2 = (node >> 5) & 31;
  const uint32_t g3 = node & 31;
  uint32_t base;
  if (g0 == 20) {
    base = 150;
  } else if (g3 == 9) {
    base = 0;
  } else {
    base = 1 + 32 * (g0 == 6 || g0 == 1) + 16 * (g1 == 6) + 8 * (g2 == 6) + tag;
  }
  switch (ink) {
  case 0:
    return static_cast<uint8_t>(base);
  case 2:
    return static_cast<uint8_t>(base == 0 || base == 150 ? base : base + 100);
  case 1:
    return 77;
  default:
    return static_cast<uint8_t>(30 + ink);
  }
}

void MakeProbe(LutFixture& lut, int tag) {
  lut.Fill([tag](uint32_t node, int32_t ink) { return ProbeInk(node, ink, tag); });
  lut.lut->preTable[0] = 48;
  lut.lut->preTable[10] = 5 * 256 + 48;
  lut.lut->preTable[20] = 5 * 256 + 60;
  lut.lut->preTable[30] = 5 * 256 + 63;
  lut.lut->preTable[40] = 5 * 256;
  lut.lut->preTable[90] = 9 * 256;
  lut.lut->preTable[200] = 20 * 256;
}

// One evaluation's input: pixels TL, TR, BL, BR and their attribute bytes.
struct Block {
  std::array<Pixel, 4> pixel;
  std::array<uint8_t, 4> attribute;
};

Block Uniform(const Pixel& p, uint8_t attribute = 0) {
  return {{p, p, p, p}, {attribute, attribute, attribute, attribute}};
}

// TL = TR = p, BL = p + 1, BR = p - 1: smooth, not uniform, averages p for every rounding.
Block Skewed(const Pixel& p) {
  Pixel up = p;
  Pixel down = p;
  for (int c = 0; c < 4; ++c) {
    ++up[c];
    --down[c];
  }
  return {{p, p, up, down}, {0, 0, 0, 0}};
}

Block WithEdge(const Pixel& p) { return {{p, kQ, p, p}, {0, 0, 0, 0}}; }

Block WithAuxPixel(const Pixel& p) { return {{p, p, p, p}, {0, ATTR_AUX_BIT, 0, 0}}; }

// How a kind walks: SingleRow and TwoRow at factor 2 (one input pixel per evaluation), TwoRow
// at factor 1 and Scaled (two input pixels per evaluation).
enum class Walk { SingleRowF2, TwoRowF2, TwoRowF1, Scaled };

struct ThresholdMember {
  const char* name;
  SeparationKernel kernel;
  SeparationKernel plain; // the same kind without the threshold step
  Walk walk;
};

const ThresholdMember kThresh[] = {
    {"SingleRow", kSepCmyk8ThreshMainTable[2].singleRow, kSepCmyk8MainTable[2].singleRow, Walk::SingleRowF2},
    {"TwoRow f2", kSepCmyk8ThreshMainTable[2].twoRow, kSepCmyk8MainTable[2].twoRow, Walk::TwoRowF2},
    {"TwoRow f1", kSepCmyk8ThreshMainTable[2].twoRow, kSepCmyk8MainTable[2].twoRow, Walk::TwoRowF1},
    {"Scaled", kSepCmyk8ThreshMainTable[2].scaled, kSepCmyk8MainTable[2].scaled, Walk::Scaled},
    {"TwoRowAux f1", kSepCmyk8ThreshAuxTable[2].twoRow, kSepCmyk8AuxTable[2].twoRow, Walk::TwoRowF1},
    {"Blank SingleRow", kSepCmyk8ThreshBlankMainTable[2].singleRow, kSepCmyk8BlankMainTable[2].singleRow,
     Walk::SingleRowF2},
    {"Blank TwoRow f1", kSepCmyk8ThreshBlankMainTable[2].twoRow, kSepCmyk8BlankMainTable[2].twoRow, Walk::TwoRowF1},
    {"Blank TwoRowAux f2", kSepCmyk8ThreshBlankAuxTable[2].twoRow, kSepCmyk8BlankAuxTable[2].twoRow, Walk::TwoRowF2},
};

bool TwoColumn(Walk w) { return w == Walk::TwoRowF1 || w == Walk::Scaled; }

struct Output {
  std::vector<uint8_t> ink0; // row 0, first output column of each evaluation
  std::vector<uint8_t> ink2;
  std::vector<uint8_t> memory;
};

class ThresholdStep : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    general_ = new LutFixture(kInkCount);
    class1_ = new LutFixture(kInkCount);
    MakeProbe(*general_, 0);
    MakeProbe(*class1_, 1);
    class1_->SetCurve([](int32_t) { return 0u; }); // never read: entry 0's curve serves class 1
  }
  static void TearDownTestSuite() {
    delete general_;
    delete class1_;
  }
  void SetUp() override {
    general_->SetInkThresholds({});
    class1_->SetInkThresholds({});
    aux_ = testing::MakeAuxTable(kInkCount, [](int32_t entry, int32_t ink) { return uint8_t(entry + ink); });
  }

  Output Run(SeparationKernel kernel, Walk walk, const std::vector<Block>& blocks, uint32_t seed,
             int32_t blankInk = -1) {
    const bool two = TwoColumn(walk);
    const int32_t count = static_cast<int32_t>(blocks.size());
    const int32_t pixels = two ? 2 * count : count;
    InputFixture input(pixels, 1, false, walk == Walk::SingleRowF2);
    for (int32_t e = 0; e < count; ++e) {
      const Block& b = blocks[e];
      for (int i = 0; i < 4; ++i) {
        if (!two && (i & 1)) {
          continue; // one input pixel per row
        }
        const int row = i / 2;
        if (walk == Walk::SingleRowF2 && row == 1) {
          continue;
        }
        const int32_t x = two ? 2 * e + (i & 1) : e;
        input.SetPixel(row, x, b.pixel[i][0], b.pixel[i][1], b.pixel[i][2], b.pixel[i][3]);
        input.SetAttribute(row, x, b.attribute[i]);
      }
    }
    const int32_t factor = walk == Walk::Scaled ? 0x20001 : (walk == Walk::TwoRowF1 ? 1 : 2);
    const int32_t width = walk == Walk::Scaled ? count : 2 * count;
    BandFixture band(kInkCount, width, true);
    band.band.ink10Index = blankInk;
    KernelCall call(*general_, class1_);
    call.auxTable = aux_.data();
    call.seed = seed;
    call.factor = factor;
    call.Run(kernel, band, input, 0, pixels);
    Output out;
    for (int32_t e = 0; e < count; ++e) {
      const int32_t column = walk == Walk::Scaled ? e : 2 * e;
      out.ink0.push_back(band.At(0, 0, column));
      out.ink2.push_back(band.At(2, 0, column));
    }
    out.memory = band.memory;
    return out;
  }

  static LutFixture* general_;
  static LutFixture* class1_;
  std::vector<uint32_t> aux_;
};

LutFixture* ThresholdStep::general_ = nullptr;
LutFixture* ThresholdStep::class1_ = nullptr;

const uint32_t kSeeds[] = {0x12345678u, 0x00000000u, 0xFFFFFFFFu, 0x0F0F0F0Fu, 0x9E3779B9u, 0x40000000u};

TEST_F(ThresholdStep, SecondLookupsUseOffsets16_4_1_0AndAReuseSpendsNone) {
  general_->SetInkThresholds({20});
  const std::vector<Block> blocks = {Uniform(kP), Uniform(kP), Uniform(kQ), Uniform(kP), Uniform(kP), Uniform(kQ),
                                     Uniform(kP), Uniform(kQ), Uniform(kP), Uniform(kQ), Uniform(kP)};
  const std::vector<uint8_t> expected = {15, 15, 150, 7, 7, 150, 3, 150, 1, 150, 1};
  for (const ThresholdMember& m : kThresh) {
    bool plainDiffers = false;
    for (uint32_t seed : kSeeds) {
      SCOPED_TRACE(::testing::Message() << m.name << " seed " << seed);
      const Output first = Run(m.kernel, m.walk, blocks, seed);
      EXPECT_EQ(first.ink0, expected);
      // Ink 2 (101 and up) is above its threshold 0: the first lookup's value stays.
      EXPECT_EQ(first.ink2, Run(m.plain, m.walk, blocks, seed).ink2);
      // The next call starts again at 16.
      EXPECT_EQ(Run(m.kernel, m.walk, blocks, seed).memory, first.memory);
      plainDiffers = plainDiffers || Run(m.plain, m.walk, blocks, seed).ink0 != expected;
    }
    EXPECT_TRUE(plainDiffers) << m.name << ": the first lookups alone would give the same bytes";
  }
}

TEST_F(ThresholdStep, ZeroInksAndZeroThresholdsNeverTrigger) {
  general_->SetInkThresholds({255, 0, 255});
  for (const ThresholdMember& m : kThresh) {
    const Output out = Run(m.kernel, m.walk, {Uniform(kZ), Uniform(kZ), Uniform(kP)}, 7);
    EXPECT_EQ(out.ink0, (std::vector<uint8_t>{0, 0, 15})) << m.name; // Z spent no offset
    EXPECT_EQ(out.ink2, (std::vector<uint8_t>{0, 0, 115})) << m.name;
  }
  general_->SetInkThresholds({0, 0, 0});
  for (const ThresholdMember& m : kThresh) {
    const std::vector<Block> blocks = {Uniform(kP), Uniform(kQ), Uniform(kP)};
    EXPECT_EQ(Run(m.kernel, m.walk, blocks, 7).memory, Run(m.plain, m.walk, blocks, 7).memory) << m.name;
  }
}

TEST_F(ThresholdStep, ANegativeThresholdWordTriggersEveryNonZeroValue) {
  general_->SetInkThresholds({0, 0, -1});
  const std::vector<Block> blocks = {Uniform(kP), Uniform(kP), Uniform(kQ), Uniform(kP)};
  for (const ThresholdMember& m : kThresh) {
    const Output out = Run(m.kernel, m.walk, blocks, 99);
    // Q triggers too (150 is at or below 0xFFFFFFFF): its lookup spends offset 4, so P's is at 1.
    EXPECT_EQ(out.ink2, (std::vector<uint8_t>{115, 115, 150, 103})) << m.name;
    EXPECT_EQ(out.ink0, Run(m.plain, m.walk, blocks, 99).ink0) << m.name;
  }
}

TEST_F(ThresholdStep, OnlyInks0And2AreReplaced) {
  std::fill(std::begin(general_->lut->inkThresholds), std::end(general_->lut->inkThresholds), 255);
  const std::vector<Block> blocks = {Uniform(kP), Uniform(kQ), Uniform(kP)};
  for (const ThresholdMember& m : kThresh) {
    const Output out = Run(m.kernel, m.walk, blocks, 5);
    const Output plain = Run(m.plain, m.walk, blocks, 5);
    // Q triggers too and spends offset 4.
    EXPECT_EQ(out.ink0, (std::vector<uint8_t>{15, 150, 3})) << m.name;
    EXPECT_EQ(out.ink2, (std::vector<uint8_t>{115, 150, 103})) << m.name;
    // Every other plane, and the attribute rows, as without the step.
    const size_t stride = out.memory.size() / (2 * (kInkCount + 1));
    for (int plane : {1, 3, 4, 5, 6}) { // "plane 6": the attribute rows
      const auto begin = static_cast<std::ptrdiff_t>(2 * plane * stride);
      EXPECT_TRUE(std::equal(out.memory.begin() + begin, out.memory.begin() + begin + 2 * stride,
                             plain.memory.begin() + begin))
          << m.name << " plane " << plane;
    }
  }
}

TEST_F(ThresholdStep, AClass1PixelUsesEntry1sLutAndThresholdsButEntry0sCurve) {
  class1_->SetInkThresholds({30});
  const std::vector<Block> blocks = {Uniform(kP, 1), Uniform(kP, 1), Uniform(kP, 0), Uniform(kP, 1)};
  for (const ThresholdMember& m : kThresh) {
    const Output out = Run(m.kernel, m.walk, blocks, 11);
    const Output plain = Run(m.plain, m.walk, blocks, 11);
    // Class 1 nodes read one more; class 0 (threshold 0) keeps its first value and ends the reuse.
    EXPECT_EQ(out.ink0, (std::vector<uint8_t>{16, 16, plain.ink0[2], 8})) << m.name;
  }
  general_->SetInkThresholds({20});
  for (const ThresholdMember& m : kThresh) {
    // Both classes trigger; a change of class alone ends the reuse.
    EXPECT_EQ(Run(m.kernel, m.walk, {Uniform(kP, 1), Uniform(kP, 0), Uniform(kP, 0x41)}, 3).ink0,
              (std::vector<uint8_t>{16, 7, 4}))
        << m.name;
  }
}

TEST_F(ThresholdStep, AReuseNeedsAUniformPreviousBlock) {
  general_->SetInkThresholds({20});
  for (const ThresholdMember& m : kThresh) {
    if (!TwoColumn(m.walk)) {
      continue;
    }
    // The skewed block's averages equal P: it reuses after the uniform block, its successor not.
    EXPECT_EQ(Run(m.kernel, m.walk, {Uniform(kP), Skewed(kP), Skewed(kP), Skewed(kP)}, 21).ink0,
              (std::vector<uint8_t>{15, 15, 7, 3}))
        << m.name;
  }
}

TEST_F(ThresholdStep, EdgeBlocksKeepTheirValuesAndEndTheReuse) {
  general_->SetInkThresholds({255, 0, 255});
  for (const ThresholdMember& m : kThresh) {
    if (!TwoColumn(m.walk)) {
      continue;
    }
    for (const Block& breaker : {WithEdge(kP), WithAuxPixel(kP)}) {
      const bool aux = breaker.attribute[1] != 0;
      if (aux && m.kernel != kSepCmyk8ThreshAuxTable[2].twoRow) {
        continue; // only the auxiliary kinds know the bit
      }
      const std::vector<Block> blocks = {Uniform(kP), breaker, Uniform(kP)};
      const Output out = Run(m.kernel, m.walk, blocks, 17);
      const Output plain = Run(m.plain, m.walk, blocks, 17);
      EXPECT_EQ(out.ink0[0], 15) << m.name;
      EXPECT_EQ(out.ink0[2], 7) << m.name << " aux " << aux;
      EXPECT_EQ(out.ink0[1], plain.ink0[1]) << m.name;
      EXPECT_EQ(out.ink2[1], plain.ink2[1]) << m.name;
    }
  }
}

TEST_F(ThresholdStep, TheBlankInkIsWrittenAs0ButItsSecondLookupIsSaved) {
  general_->SetInkThresholds({20});
  for (const ThresholdMember& m : kThresh) {
    if (m.plain != kSepCmyk8BlankMainTable[2].singleRow && m.plain != kSepCmyk8BlankMainTable[2].twoRow &&
        m.plain != kSepCmyk8BlankAuxTable[2].twoRow) {
      continue;
    }
    // The guarded second block reuses the blank block's saved 9 (a fresh lookup at 4 gives 1).
    const std::vector<Block> blocks = {Uniform(kBlankPixel), Uniform(kBlankPixel, 0x10), Uniform(kBlankPixel, 0x10)};
    EXPECT_EQ(Run(m.kernel, m.walk, blocks, 8, 0).ink0, (std::vector<uint8_t>{0, 9, 9})) << m.name;
    // Without a blank ink the blank block shows the value itself.
    EXPECT_EQ(Run(m.kernel, m.walk, blocks, 8, -1).ink0, (std::vector<uint8_t>{9, 9, 9})) << m.name;
  }
}

} // namespace
} // namespace halftone
