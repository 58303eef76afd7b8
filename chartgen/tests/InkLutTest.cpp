/*
 * Checks the 256-entry ink tables of both ink controllers, and how ApplyInkLut puts such tables
 * over a canvas. Reference computes the expected value for a level in floating point and
 * ExpectTable rounds it, so BuildInkLut is compared with a second, independent evaluation over
 * many ratios and curve pairs. Further tests pin the equal-pair shortcut and the refused pairs.
 * The ApplyInkLut tests build their own tables instead, so they do not depend on the curve at all.
 */
#include "InkLut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "CInkAmountDovricController.h"
#include "ControllerCodes.h"

namespace {

using namespace chartgen;

// The curve and both tables evaluated plainly, apart from the controllers' code.
struct Reference {
  double a;
  double b;
  // The denominator runs from 65025a + 1 at level 0 to 65025b + 1 at level 255. With a = 0 and b =
  // 100 that is 1 and 6502501, so F(0) = 0 and F(255) is just under 255. An equal pair bypasses
  // the formula, which is why (-1, -1) is usable.
  double F(int i) const { return a == b ? i : 6502500.0 * i / ((a - b) * (255 - i) * (255 - i) + 65025.0 * b + 1.0); }
  // The level whose linear interpolant of f meets v; 255 past level 254.
  double Inv(int v) const {
    if (v == 0) return 0.0;
    for (int i = 1; i < 255; ++i) {
      // The first level to reach v has a predecessor below v, since F(0) = 0 and v is at least 1
      // here, so the divisor is positive.
      if (F(i) >= v) return (i - 1) + (v - F(i - 1)) / (F(i) - F(i - 1));
    }
    return 255.0;
  }
  // Before rounding, so that a comparison can allow for a value that sits on a half.
  double Direct(int ratio, int i) const {
    const double y = std::fmin(ratio / 100.0 * std::fmin(F(i), 255.0), 255.0);
    // Rounding to the nearest k, not down, leaves y - k between -0.5 and 0.5. For y = 2.7, k is 3
    // and the weights are -0.3 on Inv(4) and 1.3 on Inv(3), so the line is extended below k; that
    // is how a result can fall under 0.
    const int k = static_cast<int>(std::floor(y + 0.5));
    return std::fmin((y - k) * Inv(k + 1) + (k + 1 - y) * Inv(k), 255.0);
  }
  double Amount(int ratio, int i) const {
    // The amount never exceeds what the curve yields at level 255. For the pair (7, 2500) F(255)
    // is about 10.2, so a ratio of 150 gives 10.2 there and not 15.3.
    const double cap = a == b ? 255.0 : std::fmin(F(255), 255.0);
    return std::fmin(ratio / 100.0 * std::fmin(F(i), 255.0), cap);
  }
};

void ExpectTable(const uint8_t* table, int ratio, const Reference& ref, bool amount) {
  for (int i = 0; i < 256; ++i) {
    const double value = amount ? ref.Amount(ratio, i) : ref.Direct(ratio, i);
    // A steep curve makes the ink-direct interpolation overshoot below 0: no ink, not a wrap.
    const double expected = std::fmax(std::floor(value + 0.5), 0.0);
    // Floating-point noise may push such a value to either side of the half, so one step of
    // difference is accepted; elsewhere the match must be exact.
    const bool onAHalf = std::fabs(value - std::floor(value) - 0.5) < 1e-9;
    if (onAHalf) {
      EXPECT_NEAR(table[i], expected, 1.0) << ratio << " " << ref.a << " " << ref.b << " level " << i;
    } else {
      EXPECT_EQ(table[i], expected) << (amount ? "amount " : "direct ") << ratio << " " << ref.a << " " << ref.b
                                    << " level " << i;
    }
  }
}

TEST(InkLutTest, BothTablesMatchAPlainEvaluation) {
  CInkDovricController direct;
  CInkAmountDovricController amount;
  // The pairs cover equal values, a flat curve and steep ones. With (0, 2000000) F(255) is about
  // 0.013, so Inv gives 255 for every v from 1 up; with (100, 0) the denominator at level 255 is
  // just 1.
  const double pairs[][2] = {{0, 0},   {120, 120}, {0, 100}, {100, 0},  {30, 5},     {5, 30},
                             {0, 1},   {1000, 10}, {-1, -1}, {7, 2500}, {0, 2000000}, {2000000, 0}};
  for (const auto& pair : pairs) {
    const Reference ref{pair[0], pair[1]};
    for (int ratio : {0, 25, 50, 80, 100, 150, 400}) {
      uint8_t table[256];
      ASSERT_EQ(direct.BuildInkLut(ratio, ref.a, ref.b, table), kCtlOk);
      ExpectTable(table, ratio, ref, false);
      IDovricController& asBase = amount;
      // The call goes through a CInkDovricController reference but must yield the amount table, so
      // it has to reach the derived class's version. The reference cast throws if the object is
      // not of that type.
      ASSERT_EQ(dynamic_cast<CInkDovricController&>(asBase).BuildInkLut(ratio, ref.a, ref.b, table), kCtlOk);
      ExpectTable(table, ratio, ref, true);
    }
  }
}

TEST(InkLutTest, EqualPairsGiveTheIdentityAndHalveAtFiftyPercent) {
  CInkDovricController direct;
  CInkAmountDovricController amount;
  std::vector<uint8_t> identity(256);
  std::iota(identity.begin(), identity.end(), 0);
  // The cast gives both list elements one pointer type; without it the list's type could not be
  // deduced.
  for (CInkDovricController* controller : {&direct, static_cast<CInkDovricController*>(&amount)}) {
    for (double ab : {0.0, 45.0, 9000.0}) {
      std::vector<uint8_t> table(256);
      ASSERT_EQ(controller->BuildInkLut(100, ab, ab, table.data()), kCtlOk);
      EXPECT_EQ(table, identity) << ab;
      ASSERT_EQ(controller->BuildInkLut(50, ab, ab, table.data()), kCtlOk);
      // Half of 255 is 127.5, which rounds up to 128.
      EXPECT_EQ(table[255], 128) << ab;
      EXPECT_EQ(table[0], 0) << ab;
      EXPECT_EQ(table[100], 50) << ab;
    }
  }
}

TEST(InkLutTest, PairsWhoseCurveDividesByZeroOrTurnsNegativeAreRefused) {
  CInkDovricController direct;
  // The denominator moves in one direction between its values at levels 0 and 255, so a negative a
  // or b in an unequal pair makes it negative at one end.
  CInkAmountDovricController amount;
  // (-1, 0): the denominator is 0 at level 254; (0, -1): negative at level 255.
  const double refused[][2] = {{-1, 0}, {0, -1}, {-5, 3}, {3, -5}, {-1e9, 1e9}};
  for (const auto& pair : refused) {
    uint8_t table[256] = {7};
    EXPECT_EQ(direct.BuildInkLut(100, pair[0], pair[1], table), kCtlNotSupported) << pair[0] << " " << pair[1];
    EXPECT_EQ(amount.BuildInkLut(100, pair[0], pair[1], table), kCtlNotSupported) << pair[0] << " " << pair[1];
    EXPECT_EQ(table[0], 7); // untouched
  }
}

TEST(InkLutTest, ApplyReplacesTheRectangleThroughEachChannelsInk) {
  // 5 x 3 pixels of 3 channels, rows of 16 bytes (one byte of padding).
  std::vector<uint8_t> bytes(48);
  std::iota(bytes.begin(), bytes.end(), 0);
  const std::vector<uint8_t> before = bytes;
  std::vector<uint8_t> tables(3 * 256);
  for (int k = 0; k < 3; ++k) {
    // Each ink adds its own offset modulo 256: ink 2 adds 300, which is 44 after the wrap, so a
    // channel that used the wrong table would show.
    for (int v = 0; v < 256; ++v) tables[static_cast<size_t>(k * 256 + v)] = static_cast<uint8_t>(v + 100 * (k + 1));
  }
  InkImage image;
  image.bits = bytes.data();
  image.bytesPerRow = 16;
  image.columns = 5;
  image.rows = 3;
  image.inkIndex = {2, 0, 1};
  // Right and bottom are exclusive: columns 1 to 3 of rows 1 and 2. The next call touches row 0
  // alone, so no pixel is mapped twice.
  ApplyInkLut(image, {1, 1, 4, 3}, tables.data());
  ApplyInkLut(image, {-3, -2, 100, 1}, tables.data()); // clipped to row 0
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 3; ++c) {
        const size_t at = static_cast<size_t>(y * 16 + x * 3 + c);
        const bool inside = y == 0 || (x >= 1 && x < 4);
        const int ink = image.inkIndex[static_cast<size_t>(c)];
        EXPECT_EQ(bytes[at], inside ? static_cast<uint8_t>(before[at] + 100 * (ink + 1)) : before[at]) << x << "," << y;
      }
    }
    // The padding byte behind the 15 pixel bytes of a row must stay as it was.
    EXPECT_EQ(bytes[static_cast<size_t>(y * 16 + 15)], before[static_cast<size_t>(y * 16 + 15)]);
  }
}

// Runs of equal pixels take the result of the run's first pixel: at every channel count, a canvas
// of short runs (a run can cross a row's end, and its bytes need not match the next row's) comes
// out as the byte-by-byte lookup gives it.
TEST(InkLutTest, ApplyGivesTheByteLookupsResultOnRunsAtEveryChannelCount) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(71);
  for (size_t channels = 1; channels <= 10; ++channels) {
    const int32_t columns = 37;
    const int32_t rows = 5;
    const auto bytesPerRow = static_cast<int32_t>(columns * channels + 3);
    std::vector<uint8_t> bytes(static_cast<size_t>(bytesPerRow * rows));
    std::vector<uint8_t> pixel(channels);
    for (size_t at = 0; at + channels <= bytes.size(); at += channels) {
      // A new pixel is drawn one time in four, so runs average about four pixels. Most of its
      // bytes are 9, so neighbouring runs often differ in only some channels.
      if (rng() % 4 == 0)
        for (uint8_t& v : pixel) v = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 9);
      std::copy(pixel.begin(), pixel.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::vector<uint8_t> tables(channels * 256);
    for (uint8_t& v : tables) v = static_cast<uint8_t>(rng());
    InkImage image;
    image.bits = bytes.data();
    image.bytesPerRow = bytesPerRow;
    image.columns = columns;
    image.rows = rows;
    // This permutes the inks at every count but 7, where all channels share ink 0.
    for (size_t c = 0; c < channels; ++c) image.inkIndex.push_back(static_cast<int32_t>((c * 7) % channels));
    std::vector<uint8_t> expected = bytes;
    for (int32_t y = 1; y < rows; ++y)
      for (int32_t x = 2; x < columns; ++x)
        for (size_t c = 0; c < channels; ++c) {
          uint8_t& v = expected[static_cast<size_t>(y * bytesPerRow) + static_cast<size_t>(x) * channels + c];
          v = tables[static_cast<size_t>(image.inkIndex[c]) * 256 + v];
        }
    ApplyInkLut(image, {2, 1, columns, rows}, tables.data());
    // Comparing the whole buffer also covers row 0, the first two columns and the padding, which
    // must not change.
    EXPECT_EQ(bytes, expected) << channels << " channels";
  }
}

} // namespace
