#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ErrorDiffusionState.h"
#include "ScreenFixtures.h"

namespace halftone {
namespace {

using testing::MatrixFixture;

struct Member {
  const char* name;
  ErrorDiffusionKernel kernel;
  int32_t bits;
  int32_t dotClass;
  int32_t family;
};

const Member kMembers[] = {
    {"ErrDiff1Bit_1x1_T6", ErrDiff1Bit_1x1_T6, 1, 0, kSpreadEqualT6},
    {"ErrDiff1Bit_1x1", ErrDiff1Bit_1x1, 1, 0, kSpreadEqual},
    {"ErrDiff1Bit_2x1", ErrDiff1Bit_2x1, 1, 0, kSpreadWide2},
    {"ErrDiff1Bit_4x1", ErrDiff1Bit_4x1, 1, 0, kSpreadWide4},
    {"ErrDiff1Bit_1x2", ErrDiff1Bit_1x2, 1, 0, kSpreadTall2},
    {"ErrDiff2Bit_Dot0_1x1_T6", ErrDiff2Bit_Dot0_1x1_T6, 2, 0, kSpreadEqualT6},
    {"ErrDiff2Bit_Dot0_1x1", ErrDiff2Bit_Dot0_1x1, 2, 0, kSpreadEqual},
    {"ErrDiff2Bit_Dot0_2x1", ErrDiff2Bit_Dot0_2x1, 2, 0, kSpreadWide2},
    {"ErrDiff2Bit_Dot0_4x1", ErrDiff2Bit_Dot0_4x1, 2, 0, kSpreadWide4},
    {"ErrDiff2Bit_Dot0_1x2", ErrDiff2Bit_Dot0_1x2, 2, 0, kSpreadTall2},
    {"ErrDiff2Bit_Dot1_1x1_T6", ErrDiff2Bit_Dot1_1x1_T6, 2, 1, kSpreadEqualT6},
    {"ErrDiff2Bit_Dot1_1x1", ErrDiff2Bit_Dot1_1x1, 2, 1, kSpreadEqual},
    {"ErrDiff2Bit_Dot1_2x1", ErrDiff2Bit_Dot1_2x1, 2, 1, kSpreadWide2},
    {"ErrDiff2Bit_Dot1_4x1", ErrDiff2Bit_Dot1_4x1, 2, 1, kSpreadWide4},
    {"ErrDiff2Bit_Dot1_1x2", ErrDiff2Bit_Dot1_1x2, 2, 1, kSpreadTall2},
    {"ErrDiff2Bit_Dot2_1x1_T6", ErrDiff2Bit_Dot2_1x1_T6, 2, 2, kSpreadEqualT6},
    {"ErrDiff2Bit_Dot2_1x1", ErrDiff2Bit_Dot2_1x1, 2, 2, kSpreadEqual},
    {"ErrDiff2Bit_Dot2_2x1", ErrDiff2Bit_Dot2_2x1, 2, 2, kSpreadWide2},
    {"ErrDiff2Bit_Dot2_4x1", ErrDiff2Bit_Dot2_4x1, 2, 2, kSpreadWide4},
    {"ErrDiff2Bit_Dot2_1x2", ErrDiff2Bit_Dot2_1x2, 2, 2, kSpreadTall2},
};

// Pixel 0 at entry 30, as the error line object lays it out.
struct ErrorLineFixture {
  std::vector<int32_t> entries;
  explicit ErrorLineFixture(int32_t stride) : entries(static_cast<size_t>(stride + kErrorLineSpare), 0) {}
  int32_t* Pixel0() { return entries.data() + kErrorLineMargin; }
  int32_t& At(int32_t x) { return entries[static_cast<size_t>(x + kErrorLineMargin)]; }
  int32_t At(int32_t x) const { return entries[static_cast<size_t>(x + kErrorLineMargin)]; }
};

int32_t Share(int32_t h, int32_t w) {
  return ((w & 8) ? h >> 2 : 0) + ((w & 4) ? h >> 3 : 0) + ((w & 2) ? h >> 4 : 0) + ((w & 1) ? h >> 5 : 0);
}

TEST(SpreadShapes, WeightsSumAsListedAndStayInReach) {
  for (int32_t f = 0; f < kSpreadFamilyCount; ++f) {
    for (int32_t s = 0; s < kShapeCount; ++s) {
      const SpreadShape& shape = kSpreadShapes[f].shapes[s];
      int32_t sum = 0;
      for (int32_t i = 0; i < shape.currentCount; ++i) sum += shape.current[i];
      for (int32_t i = 0; i < shape.nextCount; ++i) sum += shape.next[i];
      const int32_t expected = s == kShapeZ ? 29 : s == kShapeM1 ? 31 : 32;
      EXPECT_EQ(sum, expected) << "family " << f << " shape " << s;
      EXPECT_EQ(shape.sum, expected) << "family " << f << " shape " << s;
      EXPECT_LE(shape.currentCount, 15);
      EXPECT_GE(shape.nextFirstDx, -15);
      EXPECT_LE(shape.nextFirstDx + shape.nextCount - 1, 1);
      for (int32_t i = 0; i < shape.currentCount; ++i) EXPECT_TRUE(shape.current[i] >= 1 && shape.current[i] <= 8);
      for (int32_t i = 0; i < shape.nextCount; ++i) EXPECT_TRUE(shape.next[i] >= 1 && shape.next[i] <= 8);
    }
  }
  // Equal resolutions under halftone type 6 spread majority pixels like dense ones.
  const SpreadShape& d = kSpreadShapes[kSpreadEqualT6].shapes[kShapeD];
  const SpreadShape& m = kSpreadShapes[kSpreadEqualT6].shapes[kShapeM];
  EXPECT_EQ(std::vector<int32_t>(d.next, d.next + d.nextCount), std::vector<int32_t>(m.next, m.next + m.nextCount));
  EXPECT_EQ(std::vector<int32_t>(d.current, d.current + d.currentCount),
            std::vector<int32_t>(m.current, m.current + m.currentCount));
}

TEST(ErrorDiffusionTable, ListsTheMemberForEachTypeClassAndRatio) {
  struct Expect {
    const ErrorDiffusionTableRow* table;
    int32_t rows;
    std::vector<ErrorDiffusionKernel> kernels; // by class, then ratio 1..4
  };
  const Expect tables[] = {
      {kErrorDiffusionTable1BitT6, 4, {ErrDiff1Bit_1x1_T6, ErrDiff1Bit_2x1, ErrDiff1Bit_4x1, ErrDiff1Bit_1x2}},
      {kErrorDiffusionTable1Bit, 4, {ErrDiff1Bit_1x1, ErrDiff1Bit_2x1, ErrDiff1Bit_4x1, ErrDiff1Bit_1x2}},
      {kErrorDiffusionTable2BitT6,
       12,
       {ErrDiff2Bit_Dot0_1x1_T6, ErrDiff2Bit_Dot0_2x1, ErrDiff2Bit_Dot0_4x1, ErrDiff2Bit_Dot0_1x2,
        ErrDiff2Bit_Dot1_1x1_T6, ErrDiff2Bit_Dot1_2x1, ErrDiff2Bit_Dot1_4x1, ErrDiff2Bit_Dot1_1x2,
        ErrDiff2Bit_Dot2_1x1_T6, ErrDiff2Bit_Dot2_2x1, ErrDiff2Bit_Dot2_4x1, ErrDiff2Bit_Dot2_1x2}},
      {kErrorDiffusionTable2Bit,
       12,
       {ErrDiff2Bit_Dot0_1x1, ErrDiff2Bit_Dot0_2x1, ErrDiff2Bit_Dot0_4x1, ErrDiff2Bit_Dot0_1x2, ErrDiff2Bit_Dot1_1x1,
        ErrDiff2Bit_Dot1_2x1, ErrDiff2Bit_Dot1_4x1, ErrDiff2Bit_Dot1_1x2, ErrDiff2Bit_Dot2_1x1, ErrDiff2Bit_Dot2_2x1,
        ErrDiff2Bit_Dot2_4x1, ErrDiff2Bit_Dot2_1x2}},
  };
  for (const Expect& e : tables) {
    for (int32_t i = 0; i < e.rows; ++i) {
      const ErrorDiffusionTableRow& row = e.table[i];
      EXPECT_EQ(row.ratioCode, i % 4 + 1) << "row " << i;
      EXPECT_EQ(row.dotClass, i / 4) << "row " << i;
      EXPECT_EQ(row.kernel, e.kernels[static_cast<size_t>(i)]) << "row " << i;
    }
    EXPECT_EQ(e.table[e.rows].ratioCode, 0);
  }
}

// One pixel alone at x0 = 40 shows its shape in the error line: the next-line shares at
// dx -15..0 and the current-line shares at dx 3 and more; dx 1, 2 and the next-line share to
// x0 + 1 lie beyond the span and are dropped.
TEST(ErrorDiffusionKernels, PixelChoosesItsShapeByAmountAndDecision) {
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  const MatrixFixture m(8, 8, 0, 0, 11, [](int32_t, int32_t) { return uint16_t{4095}; }); // screen bit 0
  const MatrixOrigin origin{0, 0};
  struct Case {
    int32_t amount, error, shape;
    bool dot;
  };
  const Case cases[] = {
      {144, 20000, kShapeM3, true},   // B 576: a light pixel with a dot, C 576 is not dense
      {144, -20000, kShapeM, false},  // the same amount without a dot is a majority pixel
      {145, 20000, kShapeD, true},    // C 580
      {81, 20000, kShapeM3, true},    // C 324
      {80, 20000, kShapeM2, true},    // C 320
      {33, 20000, kShapeM2, true},    // C 132
      {32, 20000, kShapeM1, true},    // C 128
      {7, 20000, kShapeZ, true},      // below 8 counts as B 0
      {4080, 5000, kShapeZ, true},    // full: C 0
      {4000, -5000, kShapeM2, false}, // a dark pixel without a dot: C 320, minority
      {3000, -20000, kShapeD, false},
  };
  for (const Member& mb : {kMembers[1], kMembers[2], kMembers[3], kMembers[4], kMembers[0]}) {
    for (const Case& c : cases) {
      std::vector<int32_t> table(256, 0);
      table[100] = c.amount;
      const int32_t* tables[2] = {table.data(), table.data()};
      const std::vector<uint8_t> levels(64, 100);
      ErrorLineFixture line(64);
      line.At(40) = c.error;
      std::vector<uint8_t> out(8, 0);
      mb.kernel(out.data(), 0, levels.data(), nullptr, line.Pixel0(), tables, &m.matrix, &origin, &state.tables[0][0],
                40, 1, 0);
      const std::string label = std::string(mb.name) + " amount " + std::to_string(c.amount);
      EXPECT_EQ((out[5] >> 7) & 1, c.dot ? 1 : 0) << label;
      const int32_t b = c.amount < 8 ? 0 : 4 * c.amount;
      const int32_t h = c.error + b - (c.dot ? kDotError : 0);
      const SpreadShape& shape = kSpreadShapes[mb.family].shapes[c.shape];
      std::vector<int32_t> expected(64 + kErrorLineSpare, 0);
      for (int32_t i = 0; i < shape.nextCount; ++i) {
        const int32_t dx = shape.nextFirstDx + i;
        if (dx <= 0) expected[static_cast<size_t>(40 + dx + kErrorLineMargin)] = Share(h, shape.next[i]);
      }
      for (int32_t i = 2; i < shape.currentCount; ++i) {
        expected[static_cast<size_t>(40 + i + 1 + kErrorLineMargin)] = Share(h, shape.current[i]);
      }
      EXPECT_EQ(line.entries, expected) << label;
    }
  }
}

TEST(ErrorDiffusionKernels, AnErrorEqualToTheThresholdSetsNoDot) {
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  const MatrixFixture m(8, 8, 0, 0, 11, [](int32_t, int32_t) { return uint16_t{4095}; });
  const MatrixOrigin origin{0, 0};
  const int32_t amount = 1020, b = 4 * amount;
  const int32_t threshold = state.tables[0][(b + 32) >> 6];
  for (const Member& mb : kMembers) {
    std::vector<int32_t> table(256 * 3, 0);
    for (int32_t j = 0; j < 3; ++j) table[static_cast<size_t>(100 * (mb.bits == 2 ? 3 : 1) + j)] = amount;
    const int32_t* tables[2] = {table.data(), table.data()};
    const std::vector<uint8_t> levels(64, 100);
    for (int32_t extra : {0, 1}) {
      ErrorLineFixture line(64);
      line.At(8) = threshold - b + extra;
      std::vector<uint8_t> out(8, 0);
      mb.kernel(out.data(), 0, levels.data(), nullptr, line.Pixel0(), tables, &m.matrix, &origin, &state.tables[0][0],
                8, 1, 0);
      const int32_t code = mb.bits == 2 ? out[2] >> 6 : out[1] >> 7;
      EXPECT_EQ(code, extra == 0 ? 0 : mb.dotClass + 1) << mb.name << " extra " << extra;
    }
  }
}

// 2-bit members leave codes above their own class to the screen: a pixel whose screen code
// exceeds class + 1 gets that code and a dot's error whatever its error; at level 0 the screen
// is not consulted.
TEST(ErrorDiffusionKernels, ScreenPlacesTheDotsAboveTheDiffusedClass) {
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  const MatrixFixture m(8, 8, 0, 0, 11, [](int32_t, int32_t) { return uint16_t{100}; });
  const MatrixOrigin origin{0, 0};
  // Level 10: all three thresholds fire against rank 100 (screen code 3); level 20: two fire.
  // Level 0: amounts that would give code 3 on the screen, but level 0 only diffuses.
  std::vector<int32_t> table(256 * 3, 0);
  for (int32_t level : {0, 10}) {
    for (int32_t j = 0; j < 3; ++j) table[static_cast<size_t>(level * 3 + j)] = 2000;
  }
  table[20 * 3 + 0] = 2000;
  table[20 * 3 + 1] = 2000;
  table[20 * 3 + 2] = 50;
  const int32_t* tables[2] = {table.data(), table.data()};
  struct Case {
    int32_t dotClass;
    uint8_t level;
    int32_t error;
    int32_t code;
  };
  const Case cases[] = {
      {0, 10, -100000, 3}, {0, 20, -100000, 2}, {1, 10, -100000, 3}, {1, 20, -100000, 0},
      {1, 20, 100000, 2},  {2, 10, -100000, 0}, {2, 10, 100000, 3},  {0, 0, -100000, 0},
      {0, 0, 100000, 1},   {2, 0, 100000, 3},
  };
  const ErrorDiffusionKernel byClass[] = {ErrDiff2Bit_Dot0_1x1, ErrDiff2Bit_Dot1_1x1, ErrDiff2Bit_Dot2_1x1};
  for (const Case& c : cases) {
    const std::vector<uint8_t> levels(64, c.level);
    ErrorLineFixture line(64);
    line.At(12) = c.error;
    std::vector<uint8_t> out(16, 0);
    byClass[c.dotClass](out.data(), 0, levels.data(), nullptr, line.Pixel0(), tables, &m.matrix, &origin,
                        &state.tables[0][0], 12, 1, 0);
    EXPECT_EQ(out[3] >> 6, c.code) << "class " << c.dotClass << " level " << int{c.level} << " error " << c.error;
    if (c.code > c.dotClass + 1) {
      // The screen's dot still takes a dot's error: 2000 × 4 - 16320 + error, spread by shape D.
      const int32_t h = c.error + 8000 - kDotError;
      EXPECT_EQ(line.At(12), Share(h, kSpreadShapes[kSpreadEqual].shapes[kShapeD].next[3]));
    }
  }
}

struct RandomRow {
  std::vector<uint8_t> levels, attributes;
  std::vector<int32_t> table0, table1;
};

RandomRow MakeRandomRow(std::mt19937& rng, int32_t width) {
  RandomRow r;
  r.levels.resize(static_cast<size_t>(width));
  r.attributes.resize(static_cast<size_t>(width));
  for (auto& l : r.levels) l = static_cast<uint8_t>(rng());
  for (auto& a : r.attributes) a = static_cast<uint8_t>(rng() & 0x40);
  for (auto* t : {&r.table0, &r.table1}) {
    t->resize(256 * 3);
    for (int32_t level = 0; level < 256; ++level) {
      const int32_t t0 = static_cast<int32_t>(rng() % 4081), t1 = t0 * static_cast<int32_t>(rng() % 101) / 100;
      const int32_t t2 = t1 * static_cast<int32_t>(rng() % 101) / 100;
      (*t)[static_cast<size_t>(level * 3)] = t0;
      (*t)[static_cast<size_t>(level * 3 + 1)] = t1;
      (*t)[static_cast<size_t>(level * 3 + 2)] = t2;
    }
  }
  return r;
}

// What the span leaves in the error line: cells x0-3 .. x0+n-1 hold only this span's shares,
// every other cell keeps its earlier contents plus what was sent there, and nothing outside
// x0-15 .. x0+n+14 changes. Changing the cells the span does not consume (all but x0 .. x0+n-1)
// must therefore change nothing but those same cells, by the same amounts.
TEST(ErrorDiffusionKernels, BufferRulesAtTheSpanEnds) {
  std::mt19937 rng(11);
  constexpr int32_t kWidth = 160;
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  const MatrixFixture m(16, 9, 5, 4, 20, [&](int32_t, int32_t) { return static_cast<uint16_t>(rng() % 4096); });
  for (const Member& mb : kMembers) {
    for (int trial = 0; trial < 20; ++trial) {
      const RandomRow row = MakeRandomRow(rng, kWidth);
      const int32_t* tables[2] = {row.table0.data(), row.table1.data()};
      const int32_t x0 = 15 + static_cast<int32_t>(rng() % 40), n = static_cast<int32_t>(rng() % 100);
      const MatrixOrigin origin{static_cast<int32_t>(rng() % 30), static_cast<int32_t>(rng() % 30)};
      const int32_t y = static_cast<int32_t>(rng() % 50);
      ErrorLineFixture a(kWidth), b(kWidth);
      for (int32_t x = -kErrorLineMargin; x < kWidth + kErrorLineMargin; ++x) {
        a.At(x) = static_cast<int32_t>(rng() % 40001) - 20000;
        const bool consumed = x >= x0 && x < x0 + n;
        b.At(x) = consumed ? a.At(x) : a.At(x) + static_cast<int32_t>(rng() % 2001) - 1000;
      }
      const ErrorLineFixture before = a, beforeB = b;
      std::vector<uint8_t> outA(kWidth / 4, 0x5A), outB(kWidth / 4, 0x5A);
      mb.kernel(outA.data(), 0, row.levels.data(), row.attributes.data(), a.Pixel0(), tables, &m.matrix, &origin,
                &state.tables[0][0], x0, n, y);
      mb.kernel(outB.data(), 0, row.levels.data(), row.attributes.data(), b.Pixel0(), tables, &m.matrix, &origin,
                &state.tables[0][0], x0, n, y);
      ASSERT_EQ(outA, outB) << mb.name << " x0 " << x0 << " n " << n;
      for (int32_t x = -kErrorLineMargin; x < kWidth + kErrorLineMargin; ++x) {
        const int32_t delta = beforeB.At(x) - before.At(x);
        if (x >= x0 - 3 && x < x0 + n) {
          ASSERT_EQ(a.At(x), b.At(x)) << mb.name << " cell " << x << " x0 " << x0 << " n " << n;
        } else {
          ASSERT_EQ(b.At(x) - a.At(x), delta) << mb.name << " cell " << x << " x0 " << x0 << " n " << n;
        }
        if (x < x0 - 15 || x >= x0 + n + 15) {
          ASSERT_EQ(a.At(x), before.At(x)) << mb.name << " cell " << x;
        }
      }
    }
  }
}

// Spans start mid-byte: pixels before x0 keep what the row held (x0 = 66 on a 2-bit row keeps
// pixels 64 and 65), pixels after the span end are cleared, so a row drawn in two spans keeps
// the first span whole.
TEST(ErrorDiffusionKernels, OutputEdgesAreMergedLikeScreening) {
  std::mt19937 rng(5);
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  const MatrixFixture m(16, 16, 3, 7, 19, [&](int32_t, int32_t) { return static_cast<uint16_t>(rng() % 4096); });
  const MatrixOrigin origin{0, 0};
  const RandomRow row = MakeRandomRow(rng, 200);
  const int32_t* tables[2] = {row.table0.data(), row.table1.data()};
  for (const Member& mb : kMembers) {
    const int32_t g = 8 / mb.bits;
    std::vector<uint8_t> whole(50, 0), pieces(50, 0);
    ErrorLineFixture lineWhole(200), linePieces(200);
    mb.kernel(whole.data(), 0, row.levels.data(), nullptr, lineWhole.Pixel0(), tables, &m.matrix, &origin,
              &state.tables[0][0], 0, 66, 0);
    mb.kernel(pieces.data(), 0, row.levels.data(), nullptr, linePieces.Pixel0(), tables, &m.matrix, &origin,
              &state.tables[0][0], 0, 66, 0);
    // Pixels 66.. of the first call's last byte are 0.
    const uint8_t lastFirst = whole[65 / g];
    const uint8_t clearedMask = static_cast<uint8_t>(0xFFu >> (mb.bits * (66 % g)));
    EXPECT_EQ(lastFirst & clearedMask, 0) << mb.name;
    const std::vector<uint8_t> firstSpan = pieces;
    ErrorLineFixture lineDirty = linePieces;
    mb.kernel(pieces.data(), 0, row.levels.data(), nullptr, linePieces.Pixel0(), tables, &m.matrix, &origin,
              &state.tables[0][0], 66, 70, 0);
    // The span's own pixels do not depend on what the row held.
    std::vector<uint8_t> dirty(50, 0xFF);
    mb.kernel(dirty.data(), 0, row.levels.data(), nullptr, lineDirty.Pixel0(), tables, &m.matrix, &origin,
              &state.tables[0][0], 66, 70, 0);
    EXPECT_EQ(dirty[66 / g] & clearedMask, pieces[66 / g] & clearedMask) << mb.name;
    EXPECT_EQ(dirty[66 / g] & ~clearedMask & 0xFF, ~clearedMask & 0xFF) << mb.name;
    for (int32_t i = 66 / g + 1; i <= 135 / g; ++i) {
      EXPECT_EQ(dirty[static_cast<size_t>(i)], pieces[static_cast<size_t>(i)]) << mb.name << " byte " << i;
    }
    for (int32_t i = 0; i < 66 / g; ++i) EXPECT_EQ(pieces[static_cast<size_t>(i)], firstSpan[static_cast<size_t>(i)]);
    const uint8_t keep = static_cast<uint8_t>(~clearedMask);
    EXPECT_EQ(pieces[66 / g] & keep, firstSpan[66 / g] & keep) << mb.name << ": pixels before x0 lost";
    // After the second span, pixels 136.. of its last byte are 0 and nothing past it is touched.
    const uint8_t tail = static_cast<uint8_t>(0xFFu >> (mb.bits * (136 % g)));
    if (136 % g != 0) {
      EXPECT_EQ(pieces[136 / g] & tail, 0) << mb.name;
    }
    for (size_t i = (136 + g - 1) / g; i < pieces.size(); ++i) EXPECT_EQ(pieces[i], 0) << mb.name;
  }
}

// A flat patch diffuses to the dot density its amount asks for (amount / 4080 of the pixels;
// for 2-bit class c, Tc / 4080 of them carry a dot, the screen's included). Error is conserved
// inside the patch except for what each row sheds at its two ends (a few dots' worth), what the
// last row leaves behind (under a dot per column) and the shifts' truncation (a few dozen
// units of 16320 per pixel); for 1024 × 256 pixels that is under 4/1024 + 1/256 + 0.002 of the
// density. The amounts below choose the dense and majority shapes, which pass on all 32/32.
TEST(ErrorDiffusionKernels, FlatPatchGivesTheDensityOfItsAmount) {
  constexpr int32_t kWidth = 1024, kRows = 256;
  constexpr double kTolerance = 0.01;
  std::mt19937 rng(3);
  LineRandomState generator{};
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  const MatrixFixture m(64, 64, 17, 23, 67, [&](int32_t, int32_t) { return static_cast<uint16_t>(rng() % 4096); });
  const MatrixOrigin origin{5, 9};
  BandBuffer band{};
  band.stride = kWidth + 8;
  for (const Member& mb : kMembers) {
    for (int32_t amount : {300, 1200, 2040, 3500}) {
      std::vector<int32_t> table(256 * 3, 0);
      const int32_t amounts[3] = {amount, amount * 2 / 3, amount / 3};
      for (int32_t j = 0; j < 3; ++j) table[static_cast<size_t>(77 * (mb.bits == 2 ? 3 : 1) + j)] = amounts[j];
      const int32_t* tables[2] = {table.data(), table.data()};
      const std::vector<uint8_t> levels(kWidth, 77);
      std::vector<int32_t> lineEntries(static_cast<size_t>(band.stride + kErrorLineSpare));
      ErrorLinePair pair{{lineEntries.data(), lineEntries.data()}, static_cast<int32_t>(lineEntries.size()), 0, 1, 2};
      FillRandomSigns(&pair, &generator, 0);
      int64_t dots = 0;
      for (int32_t y = 0; y < kRows; ++y) {
        std::vector<uint8_t> out(kWidth / 4, 0);
        mb.kernel(out.data(), 0, levels.data(), nullptr, lineEntries.data() + kErrorLineMargin, tables, &m.matrix,
                  &origin, &state.tables[0][0], 0, kWidth, y);
        for (int32_t x = 0; x < kWidth; ++x) {
          const uint32_t code = mb.bits == 2 ? (out[static_cast<size_t>(x / 4)] >> (6 - 2 * (x % 4))) & 3u
                                             : (out[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1u;
          if (code == 0) continue;
          ++dots;
          if (mb.bits == 2) {
            ASSERT_GE(code, static_cast<uint32_t>(mb.dotClass + 1)) << mb.name;
          }
        }
      }
      const double density = static_cast<double>(dots) / (double{kWidth} * kRows);
      const double wanted = amounts[mb.bits == 2 ? mb.dotClass : 0] / 4080.0;
      EXPECT_NEAR(density, wanted, kTolerance) << mb.name << " amount " << amount;
    }
  }
}

} // namespace
} // namespace halftone
