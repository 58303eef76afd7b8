// The dense kernel LUT: tetrahedron choice, default positions, grid and pre-tables, the
// interpolators' vectors and the build's blank rule, neutral rows and refusals.
#include <gtest/gtest.h>

#include <vector>

#include "CallocPool.h"
#include "KernelLut.h"
#include "LutPacking.h"

namespace halftone {
namespace {

// Identity curves: C[i] = 256 i, V[k] = 32 k.
struct Curves {
  // Entry 256 of v repeats entry 255 (32 x 255 = 8160), so the extra entry holds the end value
  // instead of running past full scale.
  Curves() {
    for (int i = 0; i < 256; ++i) c[i] = i * 256;
    for (int k = 0; k < 257; ++k) v[k] = 32 * (k < 256 ? k : 255);
  }
  int32_t c[256];
  int32_t v[257];
};

// Divides by g - 1, so g must be at least 2. Inner positions are truncated and the last is exactly
// full: with g = 17 and full = 255, point 1 is 255 / 16 = 15.
std::vector<int32_t> EvenPositions(int32_t g, int32_t full) {
  std::vector<int32_t> p(static_cast<size_t>(g));
  for (int32_t i = 0; i < g; ++i) p[static_cast<size_t>(i)] = static_cast<int32_t>(static_cast<int64_t>(full) * i / (g - 1));
  return p;
}

// A source LUT whose output k is a linear function of the inputs at each grid point.
template <typename T>
std::vector<T> LinearLut(const std::vector<int32_t>& pos, int32_t dimension, int32_t outputs) {
  const size_t g = pos.size();
  size_t points = 1;
  for (int32_t i = 0; i < dimension; ++i) points *= g;
  std::vector<T> lut(points * static_cast<size_t>(outputs));
  for (size_t p = 0; p < points; ++p) {
    int32_t axis[4] = {0, 0, 0, 0};
    size_t rest = p;
    // Reads p as a number in base g, last axis first, so the last axis varies fastest. With g = 17
    // and three axes, p = 18 gives grid indices 0, 1, 1.
    for (int32_t a = dimension - 1; a >= 0; --a) {
      axis[a] = pos[rest % g];
      rest /= g;
    }
    for (int32_t k = 0; k < outputs; ++k) {
      // Outputs beyond the input axes get the mean of the first three, which is still linear apart
      // from truncation. LinearSourceGivesPositions repeats this formula on the dense positions to
      // get its expected values.
      const int32_t value = k < dimension ? axis[k] : (axis[0] + axis[1] + axis[2]) / 3;
      lut[p * static_cast<size_t>(outputs) + static_cast<size_t>(k)] = static_cast<T>(value);
    }
  }
  return lut;
}

// Copies the positions but keeps only a pointer to lut, so the caller's vector must outlive the
// context. Unused position and ink-code slots are -1, and output i gets ink code i. blankFlag
// stays 0 from the zero initialisation; the blank-rule test sets it itself.
KernelLutContext Context(const void* lut, const std::vector<int32_t>& pos, int32_t dimension, int32_t outputs) {
  KernelLutContext ctx{};
  ctx.sourceLut = lut;
  ctx.sourceGridCount = static_cast<int32_t>(pos.size());
  for (int32_t i = 0; i < kMaxSourceGrid; ++i) ctx.sourceGridPositions[i] = i < ctx.sourceGridCount ? pos[static_cast<size_t>(i)] : -1;
  ctx.outputCount = outputs;
  ctx.dimension = dimension;
  ctx.gamma = 100;
  ctx.blankInk = -1;
  ctx.gridScale = kGridScaleOne;
  for (int32_t i = 0; i < kMaxLutOutputs; ++i) ctx.inkCodes[i] = i < outputs ? i : -1;
  ctx.neutralAxisMode = 1;
  return ctx;
}

// Four outputs share a word, with the middle two swapped: k = 5 is read from word 1 at bit 16. The
// k here is the logical output, not the byte position.
int32_t Unpack8(const uint32_t* point, int32_t k) {
  static constexpr int kShift[4] = {0, 16, 8, 24};
  return static_cast<int32_t>((point[k / 4] >> kShift[k % 4]) & 0xFF);
}
// Two outputs share a word, the even one in the low half, with no swap as in the 8-bit layout.
int32_t Unpack16(const uint32_t* point, int32_t k) { return static_cast<int32_t>((point[k / 2] >> (16 * (k % 2))) & 0xFFFF); }

TEST(KernelLutTablesTest, TetrahedronOrders) {
  struct Case {
    uint32_t fx, fy, fz;
    TetrahedronPick want;
  };
  // The weights belong to the base corner, o1, o2 and o3 in turn, and sum to 128. For fractions
  // 90, 50, 10 they are 128 - 90 = 38, 90 - 50 = 40, 50 - 10 = 40 and 10.
  const Case cases[] = {
      {5, 5, 5, {{123, 0, 0, 5}, 100, 110, 111}},   // equal fractions: row 0
      {90, 50, 10, {{38, 40, 40, 10}, 100, 110, 111}}, // fx >= fy >= fz
      {90, 10, 50, {{38, 40, 40, 10}, 100, 101, 111}}, // fx >= fz > fy
      {50, 10, 90, {{38, 40, 40, 10}, 1, 101, 111}},   // fz > fx >= fy
      {50, 90, 10, {{38, 40, 40, 10}, 10, 110, 111}},  // fy > fx >= fz
      {10, 90, 50, {{38, 40, 40, 10}, 10, 11, 111}},   // fy >= fz > fx
      {10, 50, 90, {{38, 40, 40, 10}, 1, 11, 111}},    // fz > fy > fx
  };
  for (const Case& c : cases) {
    // Axis offsets of 100, 10 and 1 make each corner readable in decimal: 101 has stepped along x
    // and z but not y.
    const TetrahedronPick got = SelectTetrahedron(c.fx, c.fy, c.fz, 100, 10, 1, 128);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.w[i], c.want.w[i]) << c.fx << "," << c.fy << "," << c.fz;
    EXPECT_EQ(got.o1, c.want.o1);
    EXPECT_EQ(got.o2, c.want.o2);
    EXPECT_EQ(got.o3, c.want.o3);
  }
}

TEST(KernelLutTablesTest, DefaultPositions) {
  int32_t out[256];
  // Without given positions, only certain pairs of count and dimension have defaults. 64 points
  // are refused in four dimensions but accepted in three.
  EXPECT_EQ(DefaultGridPositions(out, 48, nullptr, 3, 1), 1);
  EXPECT_EQ(DefaultGridPositions(out, 64, nullptr, 4, 1), 1);
  EXPECT_EQ(DefaultGridPositions(out, 32, nullptr, 2, 1), 1);
  EXPECT_EQ(DefaultGridPositions(out, 255, nullptr, 1, 1), 1);
  ASSERT_EQ(DefaultGridPositions(out, 32, nullptr, 3, 1), 0);
  EXPECT_EQ(out[1], 8);
  // The default spacing is uneven: equal steps would put point 27 of 32 at 27 x 255 / 31 = 222,
  // not 239.
  EXPECT_EQ(out[27], 239);
  EXPECT_EQ(out[31], 255);
  ASSERT_EQ(DefaultGridPositions(out, 64, nullptr, 3, 2), 0);
  // 16-bit positions count 256 per 8-bit level, so full scale is 255 x 256 = 65280.
  EXPECT_EQ(out[1], 5 * 256);
  EXPECT_EQ(out[63], 65280);
  ASSERT_EQ(DefaultGridPositions(out, 32, nullptr, 4, 1), 0);
  EXPECT_EQ(out[2], 9);
  ASSERT_EQ(DefaultGridPositions(out, 256, nullptr, 1, 1), 0);
  EXPECT_EQ(out[200], 200);
  // Given positions are copied through, which also allows a count as small as 3.
  const int32_t given[3] = {0, 7, 255};
  ASSERT_EQ(DefaultGridPositions(out, 3, given, 3, 1), 0);
  EXPECT_EQ(out[1], 7);
}

TEST(KernelLutTablesTest, GridTableValuesAndRefusals) {
  int32_t t[257];
  const int32_t p[3] = {0, 128, 255};
  // At element size 1 a whole grid step is 1 << 7, so an entry holds the grid index above seven
  // fraction bits. Level 128 sits on grid point 1 and level 255 on point 2.
  ASSERT_EQ(BuildGridCoordinateTable(t, 1, 3, p), 0);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[64], 64);         // (64 + 64 x 128) / 128, truncated
  EXPECT_EQ(t[128], 1 << 7);
  EXPECT_EQ(t[255], 2 << 7);
  const int32_t p16[2] = {0, 65280};
  ASSERT_EQ(BuildGridCoordinateTable(t, 2, 2, p16), 0);
  // The 16-bit table has 16 fraction bits and rounds by adding half of 65280: the result is 32897,
  // where truncation would give 32896. The product reaches 2^31, one more than int32_t holds,
  // hence the LL.
  EXPECT_EQ(t[128], (128 * 256 * 65536LL + 32640) / 65280);
  EXPECT_EQ(t[255], 1 << 16);
  // The extra entry 256 repeats the last grid coordinate.
  EXPECT_EQ(t[256], 1 << 16);
  // The refused sets repeat a position, stop short of full scale, or start above 0. The calls
  // after them add a single-point grid, a scale that does not match the element size, and a null
  // table.
  const int32_t equal[3] = {0, 128, 128};
  const int32_t shortOfFull[3] = {0, 100, 200};
  const int32_t late[3] = {10, 100, 255};
  EXPECT_EQ(BuildGridCoordinateTable(t, 1, 3, equal), 1);
  EXPECT_EQ(BuildGridCoordinateTable(t, 1, 3, shortOfFull), 1);
  EXPECT_EQ(BuildGridCoordinateTable(t, 1, 3, late), 1);
  EXPECT_EQ(BuildGridCoordinateTable(t, 1, 1, p), 1);
  EXPECT_EQ(BuildGridCoordinateTable(t, 2, 3, p), 1); // 8-bit scale for a 16-bit table
  EXPECT_EQ(BuildGridCoordinateTable(nullptr, 1, 3, p), 1);
}

TEST(KernelLutTablesTest, PreTable) {
  int32_t pos[32];
  ASSERT_EQ(DefaultGridPositions(pos, 32, nullptr, 3, 1), 0);
  uint32_t pre[256];
  ASSERT_EQ(BuildPreTable(pre, pos, 1, 32), 0);
  EXPECT_EQ(pre[0], 0u);
  EXPECT_EQ(pre[8], 1u << 8);
  // Level 4 lies midway between positions 0 and 8. The expected value steps back from the upper
  // point: 256 - 1024 / 8 = 128, half of a step with 8 fraction bits.
  EXPECT_EQ(pre[4], 256u - (4u << 8) / 8);
  EXPECT_EQ(pre[255], 31u << 8);
  // Levels must stay distinct after the mapping, so the table has to rise strictly, not just never
  // fall.
  for (int i = 1; i < 256; ++i) EXPECT_GT(pre[i], pre[i - 1]);
  int32_t pos16[32];
  ASSERT_EQ(DefaultGridPositions(pos16, 32, nullptr, 3, 2), 0);
  ASSERT_EQ(BuildPreTable(pre, pos16, 2, 32), 0);
  // Even with 16-bit positions the table is indexed by an 8-bit level; only the fraction grows, to
  // 16 bits.
  EXPECT_EQ(pre[8], 1u << 16);
  EXPECT_EQ(pre[255], 31u << 16);
  const int32_t equal[3] = {0, 0, 255};
  const int32_t shortOfFull[3] = {0, 100, 200};
  EXPECT_EQ(BuildPreTable(pre, equal, 1, 3), 1);
  EXPECT_EQ(BuildPreTable(pre, shortOfFull, 1, 3), 1);
  EXPECT_EQ(BuildPreTable(pre, pos, 1, 1), 1);
}

TEST(KernelLutInterpTest, IntegerSquareRoot) {
  // The root rounds down: 2025 is 45 squared, and 2024, one less, gives 44. The last case needs
  // more than 32 bits of input.
  const uint64_t cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {2025, 45}, {2024, 44}, {1ull << 40, 1ull << 20}};
  for (const auto& c : cases) EXPECT_EQ(IntegerSquareRoot(c[0]), c[1]) << c[0];
}

// (300, 0, 0, 0): excess 45^2, f = 45; ink codes 0..3 are raised by (f + 255) / 255, others not.
TEST(KernelLutInterpTest, FourDimensionalExcessRaisesInkCodesZeroToThree) {
  const Curves curves;
  const std::vector<int32_t> pos = {0, 255};
  // All 16 grid points hold 200, so interpolation returns 200 wherever the level falls, and a
  // different output can only come from the excess step.
  std::vector<uint8_t> lut(16 * 4, 200);
  int32_t t[257];
  ASSERT_EQ(BuildGridCoordinateTable(t, 1, 2, pos.data()), 0);
  // Outputs 0 and 3 carry codes inside 0 to 3 and become 200 x 300 / 255 = 235. Code 4 and the
  // unused code -1 stay at 200.
  const int32_t codes[4] = {1, 4, -1, 3};
  int32_t out[4];
  const uint32_t level[4] = {300, 0, 0, 0};
  Interp4D8(out, level, curves.c, curves.v, lut.data(), 2, 4, t, codes);
  EXPECT_EQ(out[0], 235);
  EXPECT_EQ(out[1], 200);
  EXPECT_EQ(out[2], 200);
  EXPECT_EQ(out[3], 235);
  // 255 is exactly full scale, so there is no excess and even output 0 keeps its 200.
  const uint32_t inRange[4] = {255, 0, 0, 0};
  Interp4D8(out, inRange, curves.c, curves.v, lut.data(), 2, 4, t, codes);
  EXPECT_EQ(out[0], 200);

  std::vector<uint16_t> lut16(16 * 4, 60000);
  int32_t t16[257];
  const int32_t pos16[2] = {0, 65280};
  ASSERT_EQ(BuildGridCoordinateTable(t16, 2, 2, pos16), 0);
  // The same rule on the 16-bit scale: the excess is measured from 65280, and output 1 with code 4
  // is again left alone.
  const uint32_t over16[4] = {65280 + 3000, 0, 0, 0};
  Interp4D16(out, over16, lut16.data(), 2, 4, t16, codes);
  EXPECT_EQ(out[0], 62757); // 60000 x (3000 + 65280) / 65280
  EXPECT_EQ(out[1], 60000);
}

TEST(KernelLutInterpTest, PointBytesInPackedOrder) {
  const Curves curves;
  const std::vector<int32_t> pos = {0, 255};
  // Every grid point holds the same row, 10 to 50, so the arbitrary levels below do not matter and
  // only the byte order is tested.
  std::vector<uint8_t> lut(8 * 5);
  for (size_t p = 0; p < 8; ++p) {
    for (int k = 0; k < 5; ++k) lut[p * 5 + static_cast<size_t>(k)] = static_cast<uint8_t>(10 * (k + 1));
  }
  int32_t t[257];
  ASSERT_EQ(BuildGridCoordinateTable(t, 1, 2, pos.data()), 0);
  uint8_t out[8];
  const uint32_t level[3] = {17, 99, 201};
  InterpolatePoint3(out, level, curves.c, curves.v, lut.data(), 2, 5, t);
  // Outputs 1 and 2 are swapped, as Unpack8 expects, and the fifth output starts a second word
  // whose other bytes must be zero.
  const uint8_t want[8] = {10, 30, 20, 40, 50, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

// elementSize is in bytes, 1 or 2; dense is the number of points along each axis of the built
// table.
struct BuildCase {
  int32_t dimension, elementSize, outputs, dense;
};

// A source LUT linear in its inputs gives dense values within 1 of the positions.
TEST(KernelLutBuildTest, LinearSourceGivesPositions) {
  const Curves curves;
  const BuildCase cases[] = {{3, 1, 4, 32}, {3, 1, 5, 64}, {4, 1, 4, 32}, {3, 2, 4, 32}, {4, 2, 3, 32}, {3, 2, 3, 64}};
  for (const BuildCase& bc : cases) {
    CallocPool pool;
    const int32_t full = bc.elementSize == 2 ? kFullScale16 : kFullScale8;
    // Four axes multiply fast: 9 points give 6561 source rows, where 17 would give 83521.
    const std::vector<int32_t> pos = EvenPositions(bc.dimension == 4 ? 9 : 17, full);
    // Both vectors live outside the branch because data, and later the context, point into
    // whichever one is filled.
    std::vector<uint8_t> lut8;
    std::vector<uint16_t> lut16;
    const void* data = nullptr;
    if (bc.elementSize == 2) {
      lut16 = LinearLut<uint16_t>(pos, bc.dimension, bc.outputs);
      data = lut16.data();
    } else {
      lut8 = LinearLut<uint8_t>(pos, bc.dimension, bc.outputs);
      data = lut8.data();
    }
    const KernelLutContext ctx = Context(data, pos, bc.dimension, bc.outputs);
    int32_t t[257];
    ASSERT_EQ(BuildGridCoordinateTable(t, bc.elementSize, ctx.sourceGridCount, pos.data()), 0);
    int32_t dense[256];
    // With no positions given, the build picks its defaults and writes them into dense; the check
    // below relies on that to know what each axis index stands for.
    const uint32_t* out = BuildKernelLut(&ctx, nullptr, bc.elementSize, curves.c, curves.v, t, bc.dense, dense,
                                         nullptr, pool.pool, nullptr);
    ASSERT_NE(out, nullptr) << bc.dimension << "/" << bc.elementSize;
    // Points are padded to whole words, so the count rounds up: five 8-bit outputs or three 16-bit
    // ones take two words.
    const int32_t words = bc.elementSize == 2 ? (bc.outputs + 1) / 2 : (bc.outputs + 3) / 4;
    const int32_t n = bc.dense;
    const int64_t points = bc.dimension == 4 ? int64_t{n} * n * n * n : int64_t{n} * n * n;
    int worst = 0;
    // 7 shares no factor with 32 or 64, so the sampled points cover every index of the fastest
    // axis.
    for (int64_t p = 0; p < points; p += 7) {
      int32_t axis[4] = {0, 0, 0, 0};
      int64_t rest = p;
      for (int32_t a = bc.dimension - 1; a >= 0; --a) {
        axis[a] = dense[rest % n];
        rest /= n;
      }
      const uint32_t* point = out + p * words;
      for (int32_t k = 0; k < bc.outputs; ++k) {
        const int32_t want = k < bc.dimension ? axis[k] : (axis[0] + axis[1] + axis[2]) / 3;
        const int32_t got = bc.elementSize == 2 ? Unpack16(point, k) : Unpack8(point, k);
        worst = std::max(worst, std::abs(got - want));
      }
    }
    // 8-bit points round once; 16-bit ones truncate each corner term (and each slice) apart.
    EXPECT_LE(worst, bc.elementSize == 2 ? 4 : 1) << bc.dimension << "/" << bc.elementSize << "/" << bc.outputs;
  }
}

TEST(KernelLutBuildTest, BlankRuleAndNeutralAxis) {
  const Curves curves;
  const std::vector<int32_t> pos = EvenPositions(17, 255);
  const std::vector<uint8_t> lut3 = LinearLut<uint8_t>(pos, 3, 4);
  int32_t t[257];
  ASSERT_EQ(BuildGridCoordinateTable(t, 1, 17, pos.data()), 0);
  KernelLutContext ctx = Context(lut3.data(), pos, 3, 4);
  // The grid's blank rule clears output 1, while the neutral rows below clear output 0, so the
  // white point shows which of them had the last word.
  ctx.blankFlag = 1;
  ctx.blankInk = 1;
  CallocPool pool;
  int32_t dense[256];
  // One row of four channels for each key: 0, 100 and 255. Dense positions between two keys are
  // interpolated.
  std::vector<int32_t> rows = {0, 0, 0, 0, 100, 110, 120, 130, 250, 250, 250, 250};
  NeutralAxisSource neutral{};
  neutral.rows = 3;
  neutral.keys[0] = 0;
  neutral.keys[1] = 100;
  neutral.keys[2] = 255;
  neutral.values = rows.data();
  neutral.channels = 4;
  neutral.blankFlag = 1;
  neutral.blankInk = 0;
  // One word per dense position is enough, since four 8-bit outputs fill a single word.
  std::vector<uint32_t> buffer(32);
  const uint32_t* out = BuildKernelLut(&ctx, &neutral, 1, curves.c, curves.v, t, 32, dense, nullptr, pool.pool, buffer.data());
  ASSERT_NE(out, nullptr);
  const int64_t n = 32;
  const auto at = [&](int64_t i, int64_t j, int64_t k) { return out + (i * n * n + j * n + k); };
  // Neutral points replace the interpolated diagonal; the buffer holds the same rows.
  for (int64_t i = 0; i < n; ++i) EXPECT_EQ(*at(i, i, i), buffer[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(Unpack8(at(0, 0, 0), 2), 0);
  // Interpolated rows round to nearest: 106.77 becomes 107, and 135.42 in the line below becomes
  // 135.
  EXPECT_EQ(Unpack8(at(12, 12, 12), 0), 107); // position 107: 100 + 7 x 150 / 155
  EXPECT_EQ(Unpack8(at(12, 12, 12), 3), 135); // 130 + 7 x 120 / 155
  const uint32_t* white = at(31, 31, 31);
  EXPECT_EQ(Unpack8(white, 0), 0);   // the neutral row's blank ink
  EXPECT_EQ(Unpack8(white, 1), 250); // the grid's blank rule was overwritten by the row
  // One step off the diagonal neither the neutral rows nor the blank rule apply, so the plain
  // interpolated value remains.
  EXPECT_EQ(Unpack8(at(31, 31, 30), 1), 255);

  // Without neutral rows the white point loses the blank ink.
  const uint32_t* plain = BuildKernelLut(&ctx, nullptr, 1, curves.c, curves.v, t, 32, dense, nullptr, pool.pool, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Unpack8(plain + (n * n * n - 1), 1), 0);
  EXPECT_EQ(Unpack8(plain + (n * n * n - 1), 0), 255);

  // 4-D: the first point (no ink) loses it.
  const std::vector<int32_t> pos4 = EvenPositions(5, 255);
  // A constant 7 makes the cleared output stand out: in the first point only output 2 drops to 0,
  // and the next point keeps its 7.
  std::vector<uint8_t> lut4(5 * 5 * 5 * 5 * 4, 7);
  int32_t t4[257];
  ASSERT_EQ(BuildGridCoordinateTable(t4, 1, 5, pos4.data()), 0);
  KernelLutContext ctx4 = Context(lut4.data(), pos4, 4, 4);
  ctx4.blankFlag = 1;
  ctx4.blankInk = 2;
  const uint32_t* lut4out = BuildKernelLut(&ctx4, nullptr, 1, curves.c, curves.v, t4, 32, dense, nullptr, pool.pool, nullptr);
  ASSERT_NE(lut4out, nullptr);
  EXPECT_EQ(Unpack8(lut4out, 2), 0);
  EXPECT_EQ(Unpack8(lut4out, 1), 7);
  EXPECT_EQ(Unpack8(lut4out + 1, 2), 7);
}

TEST(KernelLutBuildTest, Refusals) {
  const Curves curves;
  const std::vector<int32_t> pos = EvenPositions(3, 255);
  const std::vector<uint8_t> lut3 = LinearLut<uint8_t>(pos, 3, 4);
  int32_t t[257];
  ASSERT_EQ(BuildGridCoordinateTable(t, 1, 3, pos.data()), 0);
  const KernelLutContext ctx = Context(lut3.data(), pos, 3, 4);
  CallocPool pool;
  int32_t dense[256];
  EXPECT_EQ(BuildKernelLut(&ctx, nullptr, 1, nullptr, curves.v, t, 32, dense, nullptr, pool.pool, nullptr), nullptr);
  EXPECT_EQ(BuildKernelLut(&ctx, nullptr, 1, curves.c, nullptr, t, 32, dense, nullptr, pool.pool, nullptr), nullptr);
  EXPECT_EQ(BuildKernelLut(&ctx, nullptr, 1, curves.c, curves.v, nullptr, 32, dense, nullptr, pool.pool, nullptr), nullptr);
  EXPECT_EQ(BuildKernelLut(&ctx, nullptr, 1, curves.c, curves.v, t, 32, nullptr, nullptr, pool.pool, nullptr), nullptr);
  // There are no default positions for 48 points, so the build fails along with them.
  EXPECT_EQ(BuildKernelLut(&ctx, nullptr, 1, curves.c, curves.v, t, 48, dense, nullptr, pool.pool, nullptr), nullptr);
  KernelLutContext flat = ctx;
  flat.dimension = 2;
  EXPECT_EQ(BuildKernelLut(&flat, nullptr, 1, curves.c, curves.v, t, 32, dense, nullptr, pool.pool, nullptr), nullptr);
  const int32_t equal[3] = {0, 0, 255};
  EXPECT_EQ(BuildKernelLut(&ctx, nullptr, 1, curves.c, curves.v, t, 3, dense, equal, pool.pool, nullptr), nullptr);
  // 256^4 points overflow 32 bits: refused before any allocation.
  KernelLutContext wide = Context(lut3.data(), pos, 4, 4);
  std::vector<int32_t> many(256);
  // These positions start at 0, rise by one and end at 255, so it is the number of points, 2^32,
  // that cannot be accepted.
  for (int i = 0; i < 256; ++i) many[static_cast<size_t>(i)] = i;
  EXPECT_EQ(BuildKernelLut(&wide, nullptr, 1, curves.c, curves.v, t, 256, dense, many.data(), pool.pool, nullptr), nullptr);
  // Neutral rows: a position below the first key, a 16-bit container mode, values past C.
  std::vector<int32_t> rows = {10, 10, 10, 10, 20, 20, 20, 20};
  NeutralAxisSource neutral{};
  neutral.rows = 2;
  // The first dense position is 0, below key 5, so no pair of rows surrounds it. Moving the key to
  // 0 makes the same call succeed, which shows that the other arguments were valid.
  neutral.keys[0] = 5;
  neutral.keys[1] = 255;
  neutral.values = rows.data();
  neutral.channels = 4;
  neutral.blankInk = -1;
  std::vector<uint32_t> buffer(32);
  EXPECT_EQ(BuildKernelLut(&ctx, &neutral, 1, curves.c, curves.v, t, 32, dense, nullptr, pool.pool, buffer.data()), nullptr);
  neutral.keys[0] = 0;
  EXPECT_NE(BuildKernelLut(&ctx, &neutral, 1, curves.c, curves.v, t, 32, dense, nullptr, pool.pool, buffer.data()), nullptr);
  KernelLutContext mode2 = ctx;
  mode2.neutralAxisMode = 2;
  EXPECT_EQ(BuildKernelLut(&mode2, &neutral, 1, curves.c, curves.v, t, 32, dense, nullptr, pool.pool, buffer.data()), nullptr);
  // neutral.values points into rows, so this edit reaches the next build. The curve has 256
  // entries, and 300 is past its end.
  rows[5] = 300;
  EXPECT_EQ(BuildKernelLut(&ctx, &neutral, 1, curves.c, curves.v, t, 32, dense, nullptr, pool.pool, buffer.data()), nullptr);
}

} // namespace
} // namespace halftone
