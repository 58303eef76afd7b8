#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "ScreenFixtures.h"
#include "ErrorDiffusionKernels.h"
#include "ScreenKernels.h"

namespace halftone {
namespace {

using testing::MatrixFixture;
using testing::TablePair;

struct Kernels {
  ScreenKernel k8;
  ScreenKernel k16;
  int32_t bits;
};
constexpr Kernels kTwoBit{Screen2Bit8, Screen2Bit16, 2};
constexpr Kernels kOneBit{Screen1Bit8, Screen1Bit16, 1};

// Screens one row of a flat or given level with the 8-bit and the 16-bit member and checks
// that both give the expected bytes.
void ExpectRow(const Kernels& k, const MatrixFixture& m, const TablePair& tables, const std::vector<uint8_t>& levels,
               MatrixOrigin origin, int32_t y, int32_t x0, int32_t n, uint8_t fill, const std::vector<uint8_t>& expected,
               const char* label) {
  std::vector<uint16_t> levels16(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) levels16[i] = static_cast<uint16_t>(levels[i] * 256);
  const int32_t* t8[2] = {tables.t8.data(), tables.t8.data()};
  const int32_t* t16[2] = {tables.t16.data(), tables.t16.data()};
  std::vector<uint8_t> out8(expected.size(), fill), out16(expected.size(), fill);
  k.k8(out8.data(), 0, levels.data(), nullptr, t8, &m.matrix, &origin, x0, n, y);
  k.k16(out16.data(), 0, levels16.data(), nullptr, t16, &m.matrix, &origin, x0, n, y);
  EXPECT_EQ(out8, expected) << label << " (8-bit levels, " << k.bits << "-bit output)";
  EXPECT_EQ(out16, expected) << label << " (16-bit levels, " << k.bits << "-bit output)";
}

// 4 × 4, column shift 1, row shift 2, three continuation cells; rank of (r, c) = (4r + c) × 256.
// Line 5 lies in the second vertical repetition, so columns start shifted by one: pixels 0-3
// read row 1, columns 1-3 and the continuation cell (row 3, column 0): ranks 1280 1536 1792
// 3072; the wrap moves to row 3: 3328 3584 3840 1024; the next wrap back to row 1.
TEST(ScreenKernels, FourByFourMatrixWithShiftsGivesHandWorkedCodes) {
  for (uint16_t offset : {uint16_t{0}, uint16_t{8192}}) {
    const MatrixFixture m(4, 4, 1, 2, 7, [](int32_t r, int32_t c) { return static_cast<uint16_t>((r * 4 + c) * 256); },
                          offset);
    const std::vector<uint8_t> flat(16, 200);
    TablePair two(kThresholdsPerLevel2Bit);
    two.Set(200, {4096, 2000, 1000});
    ExpectRow(kTwoBit, m, two, flat, {0, 0}, 5, 0, 12, 0x00, {0xA9, 0x56, 0xA9}, "origin 0");
    // Origin x 1: start at row 1, column 2: 1536 1792 | 3072 3328, then row 3: 3584 3840 | 1024 1280.
    ExpectRow(kTwoBit, m, two, flat, {1, 0}, 5, 0, 8, 0x00, {0xA5, 0x5A}, "origin x 1");
    TablePair one(kThresholdsPerLevel1Bit);
    one.Set(200, {2000});
    ExpectRow(kOneBit, m, one, flat, {0, 0}, 5, 0, 12, 0xFF, {0xE1, 0xE0}, "origin 0");
  }
}

// 5 wide, 3 high, row shift 1, stride 8 (three continuation cells from the next row); rank of
// (r, c) = (5r + c) × 200. Line 0 reads the matrix in order across the continuation cells:
// pixel p has rank (p mod 15) × 200.
TEST(ScreenKernels, FiveWideMatrixIsReadAcrossItsContinuationCells) {
  for (uint16_t offset : {uint16_t{0}, uint16_t{8192}}) {
    const MatrixFixture m(5, 3, 2, 1, 8, [](int32_t r, int32_t c) { return static_cast<uint16_t>((r * 5 + c) * 200); },
                          offset);
    const std::vector<uint8_t> flat(16, 100);
    TablePair one(kThresholdsPerLevel1Bit);
    one.Set(100, {1500}); // ranks 0..1400 fire
    ExpectRow(kOneBit, m, one, flat, {0, 0}, 0, 0, 16, 0x00, {0xFF, 0x01}, "line 0");

    // Line 3 shifts columns by 2; the span x0 = 5, n = 6 is placed at pixel 4: row 0, column 1,
    // ranks 200 400 600 800, then row 1: 1000 1200 1400 1600. Pixel 4 keeps its old code 3,
    // pixel 11 is cleared.
    TablePair two(kThresholdsPerLevel2Bit);
    two.Set(100, {4096, 1100, 500});
    ExpectRow(kTwoBit, m, two, flat, {0, 0}, 3, 5, 6, 0xFF, {0xFF, 0xFA, 0x94, 0xFF}, "x0 5, n 6");
    // The same span on a 1-bit row is placed at pixel 0: row 0, column 2. The group of pixels
    // 0-3 lies before the span; pixels 4-7 read row 1, columns 1-4 (ranks 1200 1400 1600 1800),
    // pixels 8-11 row 2 (2000 2200 2400 2600). Pixels 0-4 keep 10101, pixels 11-15 are cleared.
    TablePair one2(kThresholdsPerLevel1Bit);
    one2.Set(100, {2100});
    ExpectRow(kOneBit, m, one2, flat, {0, 0}, 3, 5, 6, 0xAA, {0xAF, 0x80}, "x0 5, n 6");
  }
}

TEST(ScreenKernels, EdgeMergeKeepsPixelsBeforeTheSpanAndClearsThoseAfterIt) {
  struct Case {
    int32_t bits, x0, n;
    uint8_t saved, before[3], after[3];
  };
  // Every byte starts as 0x55 as if the kernel had written it; saved is the row's old byte.
  const Case cases[] = {
      {2, 5, 6, 0xC0, {0x55, 0x55, 0x55}, {0x55, 0xD5, 0x54}},
      {2, 4, 4, 0x00, {0x55, 0x55, 0x55}, {0x55, 0x55, 0x55}}, // whole bytes: nothing to merge
      {2, 6, 0, 0xFF, {0x55, 0x55, 0x55}, {0x55, 0xF0, 0x55}}, // empty span inside a byte
      {1, 3, 10, 0xFF, {0x55, 0x55, 0x55}, {0xF5, 0x50, 0x55}},
      {1, 8, 0, 0xFF, {0x55, 0x55, 0x55}, {0x55, 0x55, 0x55}},
  };
  for (const Case& c : cases) {
    uint8_t row[3] = {c.before[0], c.before[1], c.before[2]};
    (c.bits == 2 ? MergeEdgeBytes2 : MergeEdgeBytes1)(row, 0, c.saved, c.x0, c.n);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i], c.after[i]) << c.bits << "-bit x0 " << c.x0 << " n " << c.n;
  }
}

TEST(ScreenKernels, EmptySpanOnAByteBoundaryWritesNothing) {
  const MatrixFixture m(4, 4, 0, 0, 7, [](int32_t, int32_t) { return uint16_t{0}; });
  const MatrixOrigin origin{0, 0};
  TablePair t(kThresholdsPerLevel2Bit);
  const int32_t* tables[2] = {t.t8.data(), t.t8.data()};
  const std::vector<uint8_t> levels(16, 0);
  for (ScreenKernel k : {Screen2Bit8, Screen1Bit8, Screen2Bit8Mono, Screen1Bit8Mono}) {
    uint8_t row[2] = {0xAB, 0xCD};
    k(row, 0, levels.data(), nullptr, tables, &m.matrix, &origin, 8, 0, 0);
    EXPECT_EQ(row[0], 0xAB);
    EXPECT_EQ(row[1], 0xCD);
  }
}

// Level-0 thresholds that always fire show the short cut: a group of four at level 0 gives 0 in
// the general members and dots in the mono members; one non-zero level in the group computes
// all four from the tables.
TEST(ScreenKernels, AllZeroGroupsShortCutOnlyInTheGeneralMembers) {
  const MatrixFixture m(4, 4, 0, 0, 7, [](int32_t r, int32_t c) { return static_cast<uint16_t>(r * 4 + c); });
  const MatrixOrigin origin{0, 0};
  const std::vector<uint8_t> levels = {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint16_t> levels16(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) levels16[i] = static_cast<uint16_t>(levels[i] * 256);
  TablePair two(kThresholdsPerLevel2Bit), one(kThresholdsPerLevel1Bit);
  two.Set(0, {4096, 4096, 4096});
  two.Set(9, {4096, 4096, 4096});
  one.Set(0, {4096});
  one.Set(9, {4096});
  for (int bits : {2, 1}) {
    const TablePair& t = bits == 2 ? two : one;
    const int32_t* t8[2] = {t.t8.data(), t.t8.data()};
    const int32_t* t16[2] = {t.t16.data(), t.t16.data()};
    struct Member {
      ScreenKernel kernel;
      bool wide, mono;
    };
    const Member members[] = {
        {bits == 2 ? Screen2Bit8 : Screen1Bit8, false, false},
        {bits == 2 ? Screen2Bit16 : Screen1Bit16, true, false},
        {bits == 2 ? Screen2Bit8Mono : Screen1Bit8Mono, false, true},
        {bits == 2 ? Screen2Bit16Mono : Screen1Bit16Mono, true, true},
    };
    for (const Member& mb : members) {
      std::vector<uint8_t> out(4, 0x00);
      mb.kernel(out.data(), 0, mb.wide ? static_cast<const void*>(levels16.data()) : levels.data(), nullptr,
                mb.wide ? t16 : t8, &m.matrix, &origin, 0, 16, 0);
      const std::vector<uint8_t> expected =
          bits == 2 ? (mb.mono ? std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF} : std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x00})
                    : (mb.mono ? std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00} : std::vector<uint8_t>{0x0F, 0x00, 0x00, 0x00});
      EXPECT_EQ(out, expected) << bits << "-bit, " << (mb.wide ? 16 : 8) << "-bit levels, mono " << mb.mono;
    }
  }
}

// With level-0 thresholds of 0 (never firing, as the table set-up makes them) the short cut
// changes nothing: the general members give the bytes the mono members compute in full.
TEST(ScreenKernels, ShortCutGivesTheBytesOfTheFullPath) {
  std::mt19937 rng(7);
  const MatrixFixture m(13, 7, 5, 3, 16, [&](int32_t, int32_t) { return static_cast<uint16_t>(rng() % 4096); });
  TablePair two(kThresholdsPerLevel2Bit), one(kThresholdsPerLevel1Bit);
  for (int32_t level = 1; level < 256; ++level) {
    const int32_t t0 = level * 16, t1 = level * 10, t2 = level * 4;
    two.Set(level, {t0, t1, t2});
    one.Set(level, {t0});
  }
  std::vector<uint8_t> levels(600);
  for (auto& l : levels) l = (rng() % 3 == 0) ? static_cast<uint8_t>(rng()) : 0;
  struct Pair {
    ScreenKernel general, mono;
    const TablePair* t;
  };
  const Pair pairs[] = {{Screen2Bit8, Screen2Bit8Mono, &two}, {Screen1Bit8, Screen1Bit8Mono, &one}};
  for (const Pair& p : pairs) {
    const int32_t* t8[2] = {p.t->t8.data(), p.t->t8.data()};
    for (int trial = 0; trial < 50; ++trial) {
      const int32_t x0 = static_cast<int32_t>(rng() % 200), n = static_cast<int32_t>(rng() % 380);
      const int32_t y = static_cast<int32_t>(rng() % 40);
      const MatrixOrigin origin{static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 20)};
      std::vector<uint8_t> a(150, 0x5A), b(150, 0x5A);
      p.general(a.data(), 0, levels.data(), nullptr, t8, &m.matrix, &origin, x0, n, y);
      p.mono(b.data(), 0, levels.data(), nullptr, t8, &m.matrix, &origin, x0, n, y);
      ASSERT_EQ(a, b) << "x0 " << x0 << " n " << n << " y " << y;
    }
  }
}

// Bit 6 of a pixel's attribute selects table 1 for that pixel only; without attributes every
// pixel uses table 0.
TEST(ScreenKernels, AttributeBit6SelectsTableOne) {
  const MatrixFixture m(4, 4, 0, 0, 7, [](int32_t, int32_t) { return uint16_t{100}; });
  const MatrixOrigin origin{0, 0};
  const std::vector<uint8_t> levels(8, 50);
  const std::vector<uint16_t> levels16(8, 50 * 256);
  const std::vector<uint8_t> attributes = {0x00, 0x40, 0x41, 0xBF, 0xFF, 0x00, 0x40, 0x00};
  const std::vector<uint16_t> attributes16(attributes.begin(), attributes.end());
  TablePair never(kThresholdsPerLevel2Bit), always(kThresholdsPerLevel2Bit);
  always.Set(50, {4096, 4096, 4096});
  TablePair never1(kThresholdsPerLevel1Bit), always1(kThresholdsPerLevel1Bit);
  always1.Set(50, {4096});
  struct Case {
    ScreenKernel kernel;
    bool wide;
    const TablePair *t0, *t1;
    std::vector<uint8_t> withAttributes;
  };
  const Case cases[] = {
      {Screen2Bit8, false, &never, &always, {0x3C, 0xCC}},
      {Screen2Bit16, true, &never, &always, {0x3C, 0xCC}},
      {Screen1Bit8, false, &never1, &always1, {0x6A}},
      {Screen1Bit16Mono, true, &never1, &always1, {0x6A}},
  };
  for (const Case& c : cases) {
    const int32_t* t[2] = {c.wide ? c.t0->t16.data() : c.t0->t8.data(), c.wide ? c.t1->t16.data() : c.t1->t8.data()};
    const void* lv = c.wide ? static_cast<const void*>(levels16.data()) : levels.data();
    const void* at = c.wide ? static_cast<const void*>(attributes16.data()) : attributes.data();
    std::vector<uint8_t> out(c.withAttributes.size(), 0);
    c.kernel(out.data(), 0, lv, at, t, &m.matrix, &origin, 0, 8, 0);
    EXPECT_EQ(out, c.withAttributes);
    c.kernel(out.data(), 0, lv, nullptr, t, &m.matrix, &origin, 0, 8, 0);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0)) << "no attribute plane";
  }
}

// The 16-bit tables are filled up to level 65280; every level above it prints as that level.
TEST(ScreenKernels, FullScaleSixteenBitLevelsPrintSolid) {
  const MatrixFixture m(4, 4, 0, 0, 7, [](int32_t r, int32_t c) { return static_cast<uint16_t>(4095 - r * 4 - c); });
  const MatrixOrigin origin{0, 0};
  const std::vector<uint16_t> levels = {65535, 65281, 65280, 65535, 65534, 65300, 65535, 65535};
  TablePair two(kThresholdsPerLevel2Bit), one(kThresholdsPerLevel1Bit);
  two.Set(255, {4096, 4096, 4096});
  one.Set(255, {4096});
  const int32_t* t2[2] = {two.t16.data(), two.t16.data()};
  const int32_t* t1[2] = {one.t16.data(), one.t16.data()};
  for (ScreenKernel k : {Screen2Bit16, Screen2Bit16Mono}) {
    std::vector<uint8_t> out(2, 0);
    k(out.data(), 0, levels.data(), nullptr, t2, &m.matrix, &origin, 0, 8, 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xFF}));
  }
  for (ScreenKernel k : {Screen1Bit16, Screen1Bit16Mono}) {
    std::vector<uint8_t> out(1, 0);
    k(out.data(), 0, levels.data(), nullptr, t1, &m.matrix, &origin, 0, 8, 0);
    EXPECT_EQ(out[0], 0xFF);
  }
}

// A 16-bit plane 105 pixels wide has a stride of 108; its last 1-bit byte covers pixels
// 104-111. The plane rows here end at the stride, so a read past it is caught by the address
// sanitizer; the output must still be whole.
TEST(ScreenKernels, OneBitKernelsReadNoFurtherThanTheStride) {
  constexpr int32_t kWidth = 105, kStride = (kWidth + 4) / 4 * 4;
  const MatrixFixture m(8, 8, 3, 5, 11, [](int32_t r, int32_t c) { return static_cast<uint16_t>(r * 8 + c); });
  const MatrixOrigin origin{0, 0};
  TablePair one(kThresholdsPerLevel1Bit);
  one.Set(255, {4096});
  const int32_t* t[2] = {one.t16.data(), one.t16.data()};
  const auto levels = std::make_unique<uint16_t[]>(kStride);
  const auto attributes = std::make_unique<uint16_t[]>(kStride);
  for (int32_t i = 0; i < kStride; ++i) levels[static_cast<size_t>(i)] = 65535;
  for (ScreenKernel k : {Screen1Bit16, Screen1Bit16Mono}) {
    std::vector<uint8_t> out(14, 0);
    k(out.data(), 0, levels.get(), attributes.get(), t, &m.matrix, &origin, 0, kWidth, 0);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0xFF) << "byte " << i;
    EXPECT_EQ(out[13], 0x80);
  }
}

// A scalar member's slot in the tables of the set a job takes.
ScreenKernel InDetectedSet(ScreenKernel scalar) {
  if (scalar == nullptr) {
    return nullptr;
  }
  for (bool mono : {false, true}) {
    const ScreenKernelTableRow* inSet = ScreenKernelTableIn(DetectedKernelIsa(), mono);
    for (const ScreenKernelTableRow* row = ScreenKernelTableIn(KernelIsa::Scalar, mono); row->key != -1; ++row, ++inSet) {
      if (row->kernel8 == scalar) {
        return inSet->kernel8;
      }
      if (row->kernel16 == scalar) {
        return inSet->kernel16;
      }
    }
  }
  return nullptr;
}

TEST(SelectScreenKernels, PicksTheMemberForKindSizeAndBits) {
  struct Case {
    int32_t kind, size, bits;
    ScreenKernel kernel8, kernel16; // both null: no pair
  };
  const Case cases[] = {
      {1, 1, 1, Screen1Bit8, nullptr},      {2, 2, 1, nullptr, Screen1Bit16},
      {5, 1, 2, Screen2Bit8, nullptr},      {1, 2, 34, nullptr, Screen2Bit16},
      {4, 1, 2, Screen2Bit8Mono, nullptr},  {6, 2, 34, nullptr, Screen2Bit16Mono},
      {4, 1, 1, Screen1Bit8Mono, nullptr},  {6, 2, 1, nullptr, Screen1Bit16Mono},
      {1, 1, 3, nullptr, nullptr},          {1, 3, 2, nullptr, nullptr},
      {4, 0, 1, nullptr, nullptr},
  };
  auto alloc = [](int32_t count, int32_t size, void*) { return calloc(static_cast<size_t>(count), static_cast<size_t>(size)); };
  int context = 0;
  EnginePool* pool = CreatePool(alloc, free, &context);
  ASSERT_NE(pool, nullptr);
  for (const Case& c : cases) {
    const ScreenKernelPair* pair = SelectScreenKernels(c.kind, c.size, c.bits, pool);
    if (c.kernel8 == nullptr && c.kernel16 == nullptr) {
      EXPECT_EQ(pair, nullptr) << c.kind << " " << c.size << " " << c.bits;
      continue;
    }
    ASSERT_NE(pair, nullptr) << c.kind << " " << c.size << " " << c.bits;
    EXPECT_EQ(pair->separationKind, c.kind);
    EXPECT_EQ(pair->levelSampleSize, c.size);
    EXPECT_EQ(pair->kernel8, InDetectedSet(c.kernel8)) << c.kind << " " << c.size << " " << c.bits;
    EXPECT_EQ(pair->kernel16, InDetectedSet(c.kernel16)) << c.kind << " " << c.size << " " << c.bits;
  }
  EXPECT_EQ(DestroyPool(pool), 0);
}

} // namespace
} // namespace halftone

namespace halftone {
namespace {

// Long spans take another road through the tables than short ones; with no column shift the
// tiling of a row does not depend on where its spans start, so a row screened in one long span
// must equal the same row screened in short spans. Thresholds and cells cover their whole
// ranges, not just the ones the table set-up makes.
TEST(ScreenKernels, LongSpansGiveTheBytesOfShortSpans) {
  std::mt19937 rng(21);
  constexpr int32_t kWidth = 1600;
  const testing::MatrixFixture m(37, 11, 0, 4, 40, [&](int32_t, int32_t) { return static_cast<uint16_t>(rng()); });
  std::vector<int32_t> t8(256 * 3 * 2), t16(65536 * 3 * 2);
  for (auto& t : t8) t = (rng() % 4 == 0) ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 4097);
  for (auto& t : t16) t = static_cast<int32_t>(rng() % 4097);
  std::vector<uint8_t> l8(kWidth), a8(kWidth);
  std::vector<uint16_t> l16(kWidth), a16(kWidth);
  for (int32_t x = 0; x < kWidth; ++x) {
    const bool blank = (x / 16) % 5 == 0;
    l8[static_cast<size_t>(x)] = blank ? 0 : static_cast<uint8_t>(rng());
    l16[static_cast<size_t>(x)] = blank ? 0 : static_cast<uint16_t>(rng());
    a8[static_cast<size_t>(x)] = static_cast<uint8_t>(rng());
    a16[static_cast<size_t>(x)] = static_cast<uint16_t>(rng());
  }
  struct Member {
    ScreenKernel kernel;
    int32_t bits;
    bool wide;
  };
  const Member members[] = {{Screen2Bit8, 2, false},     {Screen2Bit16, 2, true},     {Screen1Bit8, 1, false},
                            {Screen1Bit16, 1, true},     {Screen2Bit8Mono, 2, false}, {Screen2Bit16Mono, 2, true},
                            {Screen1Bit8Mono, 1, false}, {Screen1Bit16Mono, 1, true}};
  for (const Member& mb : members) {
    const int32_t per = mb.bits == 2 ? 3 : 1;
    const std::vector<int32_t>& t = mb.wide ? t16 : t8;
    const int32_t* tables[2] = {t.data(), t.data() + (mb.wide ? 65536 : 256) * per};
    const void* levels = mb.wide ? static_cast<const void*>(l16.data()) : l8.data();
    const void* attributes = mb.wide ? static_cast<const void*>(a16.data()) : a8.data();
    for (const void* at : {attributes, static_cast<const void*>(nullptr)}) {
      const MatrixOrigin origin{static_cast<int32_t>(rng() % 100), static_cast<int32_t>(rng() % 100)};
      const int32_t y = static_cast<int32_t>(rng() % 50);
      std::vector<uint8_t> whole(kWidth / 4, 0x33), pieces(kWidth / 4, 0x33);
      mb.kernel(whole.data(), 0, levels, at, tables, &m.matrix, &origin, 0, kWidth, y);
      for (int32_t x = 0; x < kWidth;) {
        const int32_t n = std::min<int32_t>(8 * static_cast<int32_t>(1 + rng() % 40), kWidth - x);
        mb.kernel(pieces.data(), 0, levels, at, tables, &m.matrix, &origin, x, n, y);
        x += n;
      }
      EXPECT_EQ(whole, pieces) << mb.bits << "-bit, " << (mb.wide ? 16 : 8) << "-bit levels, attributes "
                               << (at != nullptr);
    }
  }
}

} // namespace
} // namespace halftone

namespace halftone {
namespace {

// Matrices narrower than a group of four wrap more than once per group; the reads must stay
// inside the cells (the address sanitizer watches), for the error-diffusion members as well.
TEST(ScreenKernels, NarrowMatricesAreReadInsideTheirCells) {
  testing::TablePair two(kThresholdsPerLevel2Bit);
  for (int32_t level = 0; level < 256; ++level) two.Set(level, {level * 16, level * 8, level * 4});
  const std::vector<uint8_t> levels(72, 200);
  const int32_t* tables[2] = {two.t8.data(), two.t8.data()};
  std::vector<int32_t> thresholds(512, 0);
  for (int32_t width = 1; width <= 3; ++width) {
    const testing::MatrixFixture m(width, 3, 1, 2, width + 3, [](int32_t r, int32_t c) {
      return static_cast<uint16_t>(r * 1000 + c * 300);
    });
    const MatrixOrigin origin{1, 2};
    std::vector<uint8_t> a(18, 0), b(18, 0);
    Screen2Bit8(a.data(), 0, levels.data(), nullptr, tables, &m.matrix, &origin, 0, 64, 5);
    Screen2Bit8Mono(b.data(), 0, levels.data(), nullptr, tables, &m.matrix, &origin, 0, 64, 5);
    EXPECT_EQ(a, b) << "width " << width;
    std::vector<int32_t> line(64 + 60, 0);
    ErrDiff2Bit_Dot0_1x1(a.data(), 0, levels.data(), nullptr, line.data() + 30, tables, &m.matrix, &origin,
                         thresholds.data(), 0, 64, 5);
  }
}

} // namespace
} // namespace halftone
