#include "halftone_reference/ErrorDiffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "halftone_reference/DiffusionWeights.h"
#include "halftone_reference/KernelSelection.h"
#include "halftone_reference/SignVectors.h"

namespace halftone::reference {
namespace {

constexpr int32_t kMargin = kErrorLineMargin;

// One pixel row of an ink with uniform matrix cells, its tables and error line.
struct Row {
  explicit Row(int32_t width, uint16_t cell = 4095, int32_t perLevel = 1)
      : levels(size_t(width), 0), error(size_t(width + 2 * kMargin), 0), table(size_t(256 * perLevel), 0),
        cells(8 * 11, cell), thresholds(InitErrorDiffusionWeights()) {
    matrix = Matrix{8, 8, 0, 0, cells.data(), 11, 0};
  }
  int32_t& ErrorAt(int32_t x) { return error[size_t(x + kMargin)]; }
  void Run(const DiffusionVariant& variant, uint8_t* out, int32_t x0, int32_t n, int32_t y = 0) {
    const LevelTables tables{{table.data(), table.data()}};
    DiffuseSpan(variant, out, levels.data(), nullptr, error.data() + kMargin, tables, matrix, {}, thresholds.data(), x0,
                n, y);
  }

  std::vector<uint8_t> levels;
  std::vector<int32_t> error;
  std::vector<int32_t> table;
  std::vector<uint16_t> cells;
  Matrix matrix;
  DiffusionThresholds thresholds;
};

const DiffusionVariant kOneBitEqual{1, 0, ShapeSet::kEqualOther};

TEST(ReferenceErrorDiffusion, OnePixelDecidesAndLeavesTheBufferRulesInTheErrorLine) {
  // Amount 2040 gives input 8160, table-0 entry 128 = 10304 off the screen, and shape D
  // (current 8 4 1, next dx -3..+1: 1 2 4 8 4).
  const struct {
    int32_t carried;
    uint8_t outByte;
    int32_t next[4]; // cells x0-3 .. x0
    int32_t far;     // cell x0+3
  } cases[] = {
      {2144, 0xF0, {322, 644, 1288, 2576}, 1000 + 322},    // 10304 is not below 10304: no dot
      {2145, 0xF8, {-188, -376, -752, -1504}, 1000 - 188}, // 10305 - 16320 = -6015 spread on
  };
  for (const auto& c : cases) {
    Row row(40);
    row.table[1] = 2040;
    row.levels[20] = 1;
    for (int32_t x = -kMargin; x < 40 + kMargin; ++x) {
      row.ErrorAt(x) = 1000;
    }
    row.ErrorAt(20) = c.carried;
    std::vector<uint8_t> out(5, 0xFF);
    row.Run(kOneBitEqual, out.data(), 20, 1);
    EXPECT_EQ(out[2], c.outByte) << c.carried;
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
    EXPECT_EQ(row.ErrorAt(16), 1000);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(row.ErrorAt(17 + i), c.next[i]) << c.carried << " cell " << 17 + i;
    }
    EXPECT_EQ(row.ErrorAt(21), 1000); // the next-line share to x0 + n and dx 1 are dropped
    EXPECT_EQ(row.ErrorAt(22), 1000); // dx 2 beyond the span is dropped
    EXPECT_EQ(row.ErrorAt(23), c.far);
    EXPECT_EQ(row.ErrorAt(24), 1000);
  }
}

// The reach of the shape a pixel used: its leftmost next-line cell and its rightmost kept
// current-line cell, relative to the pixel (0 when nothing is kept beyond dx 2).
struct Reach {
  int32_t left;
  int32_t right;
  bool operator==(const Reach&) const = default;
};

Reach ShapeReachOf(int32_t amount, int32_t carried) {
  Row row(64);
  row.table[1] = amount;
  row.levels[30] = 1;
  row.ErrorAt(30) = carried;
  std::vector<uint8_t> out(8, 0);
  row.Run(kOneBitEqual, out.data(), 30, 1);
  Reach reach{0, 0};
  for (int32_t x = 30 - 15; x <= 30; ++x) {
    if (row.ErrorAt(x) != 0) {
      reach.left = x - 30;
      break;
    }
  }
  for (int32_t x = 30 + 3; x <= 30 + 15; ++x) {
    if (row.ErrorAt(x) != 0) {
      reach.right = x - 30;
    }
  }
  return reach;
}

TEST(ReferenceErrorDiffusion, ShapeFollowsTheInputAndWhetherThePixelIsAMinority) {
  const Reach z{-2, 0}, d{-3, 3}, m{-2, 4}, m3{-4, 4}, m2{-6, 6}, m1{-9, 9};
  const struct {
    int32_t amount;
    int32_t carried; // +20000 forces a dot, -20000 forbids one
    Reach reach;
  } cases[] = {
      {144, 20000, m3}, {145, 20000, d},    {80, 20000, m2},  {81, 20000, m3},  {32, 20000, m1}, {33, 20000, m2},
      {144, -20000, m}, {3936, -20000, m3}, {3936, 20000, m}, {4080, 20000, z}, {7, 20000, z},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShapeReachOf(c.amount, c.carried), c.reach) << "amount " << c.amount << " carried " << c.carried;
  }
}

TEST(ReferenceErrorDiffusion, TwoBitClassesLetTheScreenPlaceTheLargerDots) {
  // Level 5 holds T0 2000, T1 1500, T2 1000: cell 1200 fires two of them, cell 0 all three.
  const struct {
    int32_t dotClass, level;
    uint16_t cell;
    int32_t carried;
    int32_t code;
  } cases[] = {
      {0, 5, 1200, -100000, 2}, {0, 5, 0, -100000, 3},   {0, 0, 0, -100000, 0}, {0, 0, 0, 100000, 1},
      {1, 5, 1200, 0, 2},       {1, 5, 1200, -30000, 0}, {1, 5, 0, -100000, 3}, {2, 5, 0, -100000, 0},
      {2, 5, 0, 0, 3},          {2, 5, 1200, 0, 0},      {2, 5, 1200, 1000, 3},
  };
  for (const auto& c : cases) {
    Row row(8, c.cell, 3);
    row.table[5 * 3 + 0] = 2000;
    row.table[5 * 3 + 1] = 1500;
    row.table[5 * 3 + 2] = 1000;
    row.table[0] = 2000;
    row.levels[0] = uint8_t(c.level);
    row.ErrorAt(0) = c.carried;
    std::vector<uint8_t> out(2, 0);
    row.Run({2, c.dotClass, ShapeSet::kEqualOther}, out.data(), 0, 1);
    EXPECT_EQ(out[0] >> 6, c.code) << "class " << c.dotClass << " level " << c.level << " cell " << c.cell
                                   << " carried " << c.carried;
  }
}

TEST(ReferenceErrorDiffusion, EdgeBytesMergeWithTheRowLikeScreening) {
  const struct {
    int32_t bits, x0, n;
    std::vector<uint8_t> expected;
  } cases[] = {
      {2, 66, 2, {0xFF, 0xF0, 0xFF, 0xFF}}, // bytes 15..18: pixels 64, 65 keep their bits
      {2, 66, 4, {0xFF, 0xF0, 0x00, 0xFF}}, // pixels 70, 71 after the span are cleared
      {1, 66, 4, {0xFF, 0xC0, 0xFF, 0xFF}}, // bytes 7..10
      {1, 64, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    Row row(96, 4095, c.bits == 2 ? 3 : 1);
    std::vector<uint8_t> out(24, 0xFF);
    row.Run({c.bits, 0, ShapeSet::kWide2}, out.data(), c.x0, c.n);
    const size_t first = size_t(c.x0 / (8 / c.bits)) - 1;
    const std::vector<uint8_t> got(out.begin() + long(first), out.begin() + long(first) + 4);
    EXPECT_EQ(got, c.expected) << "bits " << c.bits << " x0 " << c.x0 << " n " << c.n;
  }
}

TEST(ReferenceErrorDiffusion, FlatPatchPrintsTheDensityItsAmountAsksFor) {
  constexpr int32_t kWidth = 512;
  constexpr int32_t kRows = 256;
  // Error that can escape the count: about three dots per row through the two row ends, one
  // row's worth held in the line at the end, and the shifts' truncation (under one unit per
  // weight bit, at most 31 per pixel, of a 16320-unit dot).
  const double tolerance = 6.0 / kWidth + 1.0 / kRows + 31.0 / kDotError;
  const int32_t amounts[3] = {2040, 1360, 680}; // T0, T1, T2 of the patch's level
  std::vector<uint16_t> cells(16 * 19);
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t c = 0; c < 19; ++c) {
      const int32_t cc = c % 16;
      const int32_t rr = c < 16 ? r : (r + 7) % 16;
      cells[size_t(r * 19 + c)] = uint16_t(((rr * 16 + cc) * 167) % 4096);
    }
  }
  const Matrix matrix{16, 16, 5, 7, cells.data(), 19, 0};
  const DiffusionThresholds thresholds = InitErrorDiffusionWeights();
  for (const int32_t bits : {1, 2}) {
    for (int32_t dotClass = 0; dotClass < (bits == 2 ? 3 : 1); ++dotClass) {
      for (const ShapeSet shapes :
           {ShapeSet::kEqualType6, ShapeSet::kEqualOther, ShapeSet::kWide2, ShapeSet::kWide4, ShapeSet::kTall2}) {
        std::vector<int32_t> table(256 * 3, 0);
        if (bits == 1) {
          table[100] = amounts[1];
        } else {
          std::copy(amounts, amounts + 3, table.begin() + 100 * 3);
        }
        const LevelTables tables{{table.data(), table.data()}};
        const std::vector<uint8_t> levels(kWidth, 100);
        ErrorLinePair pair;
        uint32_t generator[4] = {};
        ASSERT_TRUE(CreateSignVectors(pair, kWidth + 8, generator, 3));
        std::vector<uint8_t> out(size_t(kWidth * bits / 8));
        int64_t dots = 0;
        for (int32_t y = 0; y < kRows; ++y) {
          DiffuseSpan({bits, dotClass, shapes}, out.data(), levels.data(), nullptr, pair.line[0].data() + kMargin,
                      tables, matrix, {2, 1}, thresholds.data(), 0, kWidth, y);
          for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t perByte = 8 / bits;
            const int32_t code = (out[size_t(x / perByte)] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
            dots += code != 0 ? 1 : 0;
          }
        }
        const int32_t amount = bits == 1 ? amounts[1] : amounts[dotClass];
        const double density = double(dots) / (double(kWidth) * kRows);
        EXPECT_NEAR(density, amount / 4080.0, tolerance)
            << "bits " << bits << " class " << dotClass << " shapes " << int(shapes);
      }
    }
  }
}

} // namespace
} // namespace halftone::reference
