#include "halftone_reference/MatrixScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace halftone::reference {
namespace {

// A matrix whose rows carry their three continuation cells, built from a cell function.
struct OwnedMatrix {
  std::vector<uint16_t> cells;
  Matrix matrix;
};

OwnedMatrix MakeMatrix(int32_t w, int32_t h, int32_t columnShift, int32_t rowShift,
                       const std::function<uint16_t(int32_t, int32_t)>& cell) {
  OwnedMatrix m;
  const int32_t stride = w + 3;
  m.cells.resize(static_cast<size_t>(h * stride));
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < stride; ++c) {
      m.cells[static_cast<size_t>(r * stride + c)] = c < w ? cell(r, c) : cell((r + rowShift) % h, c - w);
    }
  }
  m.matrix = Matrix{w, h, columnShift, rowShift, m.cells.data(), stride, 0};
  return m;
}

// Every level of a table holds the same thresholds.
std::vector<int32_t> FlatTable(int32_t levels, std::vector<int32_t> thresholds) {
  std::vector<int32_t> table;
  for (int32_t l = 0; l < levels; ++l) {
    table.insert(table.end(), thresholds.begin(), thresholds.end());
  }
  return table;
}

// Runs one member over a row whose levels and attributes are given as plain numbers.
std::vector<uint8_t> Screen(const ScreenVariant& variant, const Matrix& matrix, const std::vector<int32_t>& table0,
                            const std::vector<int32_t>& table1, const std::vector<int32_t>& levels,
                            const std::vector<int32_t>* attributes, int32_t x0, int32_t n, int32_t y,
                            std::vector<uint8_t> out, Origin origin = {}) {
  std::vector<uint8_t> levels8(levels.begin(), levels.end());
  std::vector<uint16_t> levels16(levels.begin(), levels.end());
  std::vector<uint8_t> attr8;
  std::vector<uint16_t> attr16;
  if (attributes != nullptr) {
    attr8.assign(attributes->begin(), attributes->end());
    attr16.assign(attributes->begin(), attributes->end());
  }
  const bool wide = variant.levelBytes == 2;
  const void* levelRow = wide ? static_cast<const void*>(levels16.data()) : levels8.data();
  const void* attributeRow = nullptr;
  if (attributes != nullptr) {
    attributeRow = wide ? static_cast<const void*>(attr16.data()) : attr8.data();
  }
  const LevelTables tables{{table0.data(), table1.data()}};
  ScreenSpan(variant, out.data(), levelRow, attributeRow, tables, matrix, origin, x0, n, y);
  return out;
}

int32_t LevelCount(const ScreenVariant& variant) {
  return variant.levelBytes == 2 ? 65536 : 256;
}

int32_t PerLevel(const ScreenVariant& variant) {
  return variant.outputBits == 2 ? 3 : 1;
}

// Thresholds that fire for every cell, as many as the member reads per level.
std::vector<int32_t> AlwaysTable(const ScreenVariant& variant) {
  return FlatTable(LevelCount(variant), std::vector<int32_t>(static_cast<size_t>(PerLevel(variant)), 4096));
}

std::vector<int32_t> NeverTable(const ScreenVariant& variant) {
  return FlatTable(LevelCount(variant), std::vector<int32_t>(static_cast<size_t>(PerLevel(variant)), 0));
}

const ScreenVariant kAllMembers[] = {{1, 1, false}, {1, 2, false}, {2, 1, false}, {2, 2, false},
                                     {1, 1, true},  {1, 2, true},  {2, 1, true},  {2, 2, true}};

TEST(ReferenceMatrixScreen, TilesA4x4MatrixWithColumnAndRowShifts) {
  // Cell ranks 0..15 row by row; only ranks 0 and 1 (row 0, columns 0 and 1) fall below 512.
  const OwnedMatrix m = MakeMatrix(4, 4, 1, 2, [](int32_t r, int32_t c) { return uint16_t((r * 4 + c) * 256); });
  const struct {
    int32_t bits, bytes, y;
    Origin origin;
    uint8_t expected[2];
  } cases[] = {
      // Line 0: row 0 for pixels 0..3, then the next tile to the right, two rows down.
      {2, 1, 0, {}, {0xA5, 0x55}},
      {2, 2, 0, {}, {0xA5, 0x55}},
      {1, 1, 0, {}, {0xC0}},
      // Line 4 (and line 0 with a vertical origin of 4): columns shifted by one, so pixel 3
      // already lies in the tile to the right and pixel 7 in the one after it.
      {2, 1, 4, {}, {0x95, 0x56}},
      {2, 2, 0, {0, 4}, {0x95, 0x56}},
      {1, 2, 4, {}, {0x81}},
  };
  for (const auto& c : cases) {
    const ScreenVariant variant{c.bits, c.bytes, false};
    // 2-bit: T0 always fires, T1 below 512, T2 never: codes 2 and 1. 1-bit: the single T1.
    const std::vector<int32_t> thresholds =
        c.bits == 2 ? std::vector<int32_t>{4096, 512, 0} : std::vector<int32_t>{512};
    const std::vector<int32_t> table = FlatTable(LevelCount(variant), thresholds);
    const size_t outBytes = c.bits == 2 ? 2 : 1;
    const std::vector<uint8_t> out = Screen(variant, m.matrix, table, table, std::vector<int32_t>(8, 1), nullptr, 0, 8,
                                            c.y, std::vector<uint8_t>(outBytes, 0), c.origin);
    for (size_t i = 0; i < outBytes; ++i) {
      EXPECT_EQ(out[i], c.expected[i]) << "bits " << c.bits << " bytes " << c.bytes << " y " << c.y << " byte " << i;
    }
  }
}

TEST(ReferenceMatrixScreen, ReadsAcrossTheContinuationCellsOfA5WideMatrix) {
  // Only row 1 holds cells below 500: pixels 5..9 of line 0, after the tiling steps down a row
  // at the matrix's right edge.
  const OwnedMatrix m =
      MakeMatrix(5, 3, 0, 1, [](int32_t r, int32_t c) { return uint16_t(r == 1 ? c * 100 : 1000 + c); });
  const struct {
    int32_t bits, bytes;
    std::vector<uint8_t> expected;
  } cases[] = {{1, 1, {0x07, 0xC0}}, {1, 2, {0x07, 0xC0}}, {2, 1, {0x00, 0x3F, 0xF0}}, {2, 2, {0x00, 0x3F, 0xF0}}};
  for (const auto& c : cases) {
    const ScreenVariant variant{c.bits, c.bytes, false};
    const std::vector<int32_t> table =
        FlatTable(LevelCount(variant), std::vector<int32_t>(size_t(PerLevel(variant)), 500));
    const std::vector<uint8_t> out = Screen(variant, m.matrix, table, table, std::vector<int32_t>(16, 7), nullptr, 0,
                                            12, 0, std::vector<uint8_t>(c.expected.size(), 0xFF));
    EXPECT_EQ(out, c.expected) << "bits " << c.bits << " bytes " << c.bytes;
  }
}

TEST(ReferenceMatrixScreen, SpanStartingMidByteKeepsThePixelsBeforeItAndClearsThoseAfter) {
  const OwnedMatrix m = MakeMatrix(4, 4, 0, 0, [](int32_t, int32_t) { return uint16_t(100); });
  const struct {
    int32_t bits, x0, n;
    uint8_t before;
    std::vector<uint8_t> expected;
  } cases[] = {
      {2, 5, 6, 0x1B, {0x1B, 0x3F, 0xFC, 0x1B}}, // pixel 4 keeps code 0, pixel 11 is cleared
      {1, 5, 6, 0xA5, {0xA7, 0xE0, 0xA5, 0xA5}},
      {2, 5, 0, 0xE4, {0xE4, 0xC0, 0xE4, 0xE4}}, // nothing to screen: pixels from x0 on cleared
      {1, 5, 0, 0xA5, {0xA0, 0xA5, 0xA5, 0xA5}},
      {2, 8, 0, 0xE4, {0xE4, 0xE4, 0xE4, 0xE4}}, // on a byte boundary nothing is written
      {1, 3, 12, 0x00, {0x1F, 0xFE, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    for (const int32_t bytes : {1, 2}) {
      const ScreenVariant variant{c.bits, bytes, false};
      const std::vector<int32_t> table = AlwaysTable(variant);
      const std::vector<uint8_t> out = Screen(variant, m.matrix, table, table, std::vector<int32_t>(32, 9), nullptr,
                                              c.x0, c.n, 0, std::vector<uint8_t>(4, c.before));
      EXPECT_EQ(out, c.expected) << "bits " << c.bits << " x0 " << c.x0 << " n " << c.n << " bytes " << bytes;
    }
  }
}

TEST(ReferenceMatrixScreen, AllZeroGroupsPrintNothingExceptInTheMonoMembers) {
  const OwnedMatrix m = MakeMatrix(4, 4, 0, 0, [](int32_t, int32_t) { return uint16_t(100); });
  // Pixels 0..3 all at level 0; pixel 5 alone is not, so pixels 4..7 are screened in full.
  std::vector<int32_t> levels(8, 0);
  levels[5] = 1;
  for (const ScreenVariant& variant : kAllMembers) {
    const std::vector<int32_t> table = AlwaysTable(variant);
    const std::vector<uint8_t> out =
        Screen(variant, m.matrix, table, table, levels, nullptr, 0, 8, 0, std::vector<uint8_t>(2, 0));
    const std::vector<uint8_t> expected =
        variant.outputBits == 1 ? std::vector<uint8_t>{variant.mono ? uint8_t(0xFF) : uint8_t(0x0F), 0}
                                : std::vector<uint8_t>{variant.mono ? uint8_t(0xFF) : uint8_t(0x00), 0xFF};
    EXPECT_EQ(out, expected) << "bits " << variant.outputBits << " bytes " << variant.levelBytes << " mono "
                             << variant.mono;
  }
}

TEST(ReferenceMatrixScreen, AttributeBit6SelectsTable1ForThatPixelOnly) {
  const OwnedMatrix m = MakeMatrix(4, 4, 0, 0, [](int32_t, int32_t) { return uint16_t(100); });
  const std::vector<int32_t> attributes = {0, 0x40, 0xBF, 0xC0, 0, 0, 0, 0};
  for (const ScreenVariant& variant : kAllMembers) {
    const std::vector<int32_t> always = AlwaysTable(variant);
    const std::vector<int32_t> never = NeverTable(variant);
    const std::vector<int32_t> levels(8, 3);
    const std::vector<uint8_t> withAttributes =
        Screen(variant, m.matrix, never, always, levels, &attributes, 0, 8, 0, std::vector<uint8_t>(2, 0));
    const std::vector<uint8_t> without =
        Screen(variant, m.matrix, never, always, levels, nullptr, 0, 8, 0, std::vector<uint8_t>(2, 0));
    // Pixels 1 and 3 carry bit 6; 0xBF does not.
    const std::vector<uint8_t> expected =
        variant.outputBits == 1 ? std::vector<uint8_t>{0x50, 0} : std::vector<uint8_t>{0x33, 0x00};
    EXPECT_EQ(withAttributes, expected) << "bits " << variant.outputBits << " bytes " << variant.levelBytes;
    EXPECT_EQ(without, (std::vector<uint8_t>{0, 0}));
  }
}

TEST(ReferenceMatrixScreen, ThresholdEdgesAndTheHighCellFlag) {
  // Cells cover 0..4095 in steps; the same cells with 8192 added must screen the same.
  const auto rank = [](int32_t r, int32_t c) { return uint16_t((r * 8 + c) * 65 % 4096); };
  const OwnedMatrix plain = MakeMatrix(8, 8, 3, 5, rank);
  const OwnedMatrix flagged = MakeMatrix(8, 8, 3, 5, [&](int32_t r, int32_t c) { return uint16_t(rank(r, c) + 8192); });
  const ScreenVariant variant{2, 1, false};
  std::vector<int32_t> table;
  for (int32_t l = 0; l < 256; ++l) {
    const int32_t t = l * 4096 / 255; // 0 at level 0 (never fires) up to 4096 at 255 (always fires)
    table.insert(table.end(), {t, t / 2, t / 4});
  }
  std::vector<int32_t> levels(64);
  for (int32_t x = 0; x < 64; ++x) {
    levels[size_t(x)] = x % 2 == 0 ? 255 : (x * 37) % 256;
  }
  const std::vector<uint8_t> a =
      Screen(variant, plain.matrix, table, table, levels, nullptr, 0, 64, 3, std::vector<uint8_t>(16, 0));
  const std::vector<uint8_t> b =
      Screen(variant, flagged.matrix, table, table, levels, nullptr, 0, 64, 3, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(a, b);
  for (int32_t x = 0; x < 64; x += 2) {
    // Level 255: T0 = 4096 always fires, T1 = 2048 and T2 = 1024 as the cell says.
    const int32_t code = (a[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
    EXPECT_GE(code, 1) << "pixel " << x;
  }
}

TEST(ReferenceMatrixScreen, FullScale16BitLevelsPrintSolid) {
  // As the 16-bit tables come from the 8-bit ones: row 65280 holds the top of the scale, the
  // rows above it are left empty.
  const OwnedMatrix m = MakeMatrix(4, 4, 0, 0, [](int32_t r, int32_t c) { return uint16_t(4095 - r - c); });
  for (const int32_t bits : {1, 2}) {
    const ScreenVariant variant{bits, 2, false};
    std::vector<int32_t> table = NeverTable(variant);
    for (int32_t j = 0; j < PerLevel(variant); ++j) {
      table[size_t(kTopLevel16 * PerLevel(variant) + j)] = 4096;
    }
    // A 9-pixel row of a 16-bit band has 12 samples; pixels 12..15 must not be read.
    std::vector<uint16_t> levels = {65280, 65281, 65400, 65534, 65535, 65535, 65535, 65535, 65535, 0, 0, 0};
    std::vector<uint8_t> out(bits == 2 ? 3 : 2, 0);
    const LevelTables tables{{table.data(), table.data()}};
    ScreenSpan(variant, out.data(), levels.data(), nullptr, tables, m.matrix, {}, 0, 9, 0);
    const std::vector<uint8_t> expected =
        bits == 2 ? std::vector<uint8_t>{0xFF, 0xFF, 0xC0} : std::vector<uint8_t>{0xFF, 0x80};
    EXPECT_EQ(out, expected) << "bits " << bits;
  }
}

} // namespace
} // namespace halftone::reference
