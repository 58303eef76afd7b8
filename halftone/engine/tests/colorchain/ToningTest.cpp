// The toning table and chain: checks against the ink set, the abwp_adj validation, the tone
// map and resampling (short tables included), the colour-circle tint and the total-ink limit.
#include <gtest/gtest.h>

#include <cmath>

#include "ChainFixture.h"
#include "Toning.h"

namespace halftone::test {
namespace {

// Builds a container in memory, parses it, turns it into a toning table, applies an adjustment and
// reads the rows back. The default table rises in a straight line, 256 per row, so expected
// results can be worked out by hand. ApplyToningAdjust changes the table in place, which is why
// tests build a new one for each adjustment. The chain test runs the same steps through
// BuildToningChain and reads the finished table there.
AbwpAdjust NoAdjust() { return AbwpAdjust{0, 0, 100, 0, 0, 0, 0, 0, 0}; }

// Channels of codes 1, 2, 3 (and 0), rows rising by 256 per level.
testkit::ChainContainerSpec ToningSpec(int rows = 256, std::vector<uint8_t> codes = {1, 2, 3}) {
  testkit::ChainContainerSpec s;
  s.grid = false;
  s.cdbg0 = s.mdbg0 = -1;
  s.gama = -1;
  s.abwpCodes = codes;
  for (int r = 0; r < rows; ++r) {
    // Levels spread over 0 to 255 whatever the row count: four rows get 0, 85, 170 and 255. The
    // max keeps a single row from dividing by zero.
    s.abwpLevels.push_back(r * 255 / std::max(rows - 1, 1));
    // Values follow the row number, not the level, so a four-row table ends at 768 while 256 rows
    // reach 65280.
    s.abwpRows.push_back(std::vector<int>(codes.size(), r * 256));
  }
  s.inkd = -1;
  // Axis curves: every point of code c at value 10 x c percent.
  for (uint8_t code : {1, 2, 3}) {
    const int16_t v = static_cast<int16_t>(10 * code);
    s.ctcn.push_back({code, {-50, -20, 20, 50}, {v, v, 0, v, v, v}});
  }
  return s;
}

class ToningTest : public ChainTest {
protected:
  // A failed parse is reported here, so a null result in a passing refusal test comes from
  // BuildToningTable and not from a container that could not be read.
  ToningTable* Table(const testkit::ChainContainerSpec& s, std::vector<int32_t> inks = {1, 2, 3}) {
    const LutSet* set = Parse(s);
    EXPECT_NE(set, nullptr);
    return set != nullptr ? BuildToningTable(set, Inks(inks), pool_) : nullptr;
  }
  static int32_t At(const ToningTable& t, int32_t row, int32_t k) { return t.values[row * t.channels + k]; }
};

TEST_F(ToningTest, TableCopiesTheRecords) {
  testkit::ChainContainerSpec s = ToningSpec();
  s.inkd = 200;
  ToningTable* t = Table(s);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows, 256);
  EXPECT_EQ(t->channels, 3);
  EXPECT_EQ(t->gamma, 100);
  EXPECT_EQ(t->inkLimit, 200);
  EXPECT_EQ(t->fullScale, 65280);
  EXPECT_EQ(t->curveType, 1);
  EXPECT_EQ(t->curvePoints, 4);
  EXPECT_EQ(t->levels[255], 255);
  EXPECT_EQ(At(*t, 255, 2), 255 * 256);
  EXPECT_EQ(t->codeChannel[0], 0);
  // Code c is looked up at index c - 1, so index 3 stands for code 4, which this table lacks.
  EXPECT_EQ(t->codeChannel[3], -1);
  EXPECT_EQ(t->curveX[2][4], -75); // (P2, Y4), (P0, Y2), (P3, Y5), (P1, Y3), (-75, Y1), (75, Y0)
  // The single zero among the stored values is the third, Y2; finding it in second place confirms
  // the reordering.
  EXPECT_EQ(t->curveValue[2][1], 0);
  FreeToningTable(t, pool_);
  // An inkd of -1 in the spec ends up as an ink limit of -1, meaning no limit.
  EXPECT_EQ(Table(ToningSpec())->inkLimit, -1);
}

TEST_F(ToningTest, TableRefusals) {
  EXPECT_EQ(Table(ToningSpec(), {1, 2}), nullptr);    // ink count
  EXPECT_EQ(Table(ToningSpec(), {1, 3, 2}), nullptr); // order
  EXPECT_EQ(Table(ToningSpec(256, {1, 2, 3, 4}), {1, 2, 3, 4}), nullptr); // code 4 without 5
  EXPECT_NE(Table(ToningSpec(256, {1, 2, 3, 4, 5}), {1, 2, 3, 4, 5}), nullptr);
  testkit::ChainContainerSpec scale = ToningSpec();
  scale.abwpFullScaleIndex = 0; // 4080
  EXPECT_EQ(Table(scale), nullptr);
  testkit::ChainContainerSpec noCurves = ToningSpec();
  noCurves.ctcn.clear();
  EXPECT_EQ(Table(noCurves), nullptr);
  testkit::ChainContainerSpec many = ToningSpec(257);
  many.abwpLevels.assign(257, 0);
  EXPECT_EQ(Table(many), nullptr);
}

TEST_F(ToningTest, AdjustValidation) {
  struct Case {
    AbwpAdjust a;
    int32_t result;
  };
  auto with = [](auto edit) {
    AbwpAdjust a = NoAdjust();
    edit(a);
    return a;
  };
  // The circle point must lie within radius 75, compared as squares: 60 and 46 give 3600 + 2116.
  // The four tone fields stop at 25 either way, and max_od runs from -50 to 0.
  const Case cases[] = {
      {with([](AbwpAdjust& a) { a.circle_x = 75; }), 0},
      {with([](AbwpAdjust& a) { a.circle_x = 60, a.circle_y = 46; }), 1}, // 5716 > 5625
      {with([](AbwpAdjust& a) { a.circle_y = -76; }), 1},
      {with([](AbwpAdjust& a) { a.highlight_point = 2; }), 1},
      {with([](AbwpAdjust& a) { a.mono_brightness = 26; }), 1},
      {with([](AbwpAdjust& a) { a.mono_contrast = -26; }), 1},
      {with([](AbwpAdjust& a) { a.shadow_tonality = 26; }), 1},
      {with([](AbwpAdjust& a) { a.highlight_tonality = -26; }), 1},
      {with([](AbwpAdjust& a) { a.max_od = 1; }), 1},
      {with([](AbwpAdjust& a) { a.max_od = -51; }), 1},
      {with([](AbwpAdjust& a) { a.mono_gamma = -1; }), 1},
      {with([](AbwpAdjust& a) { a.mono_brightness = 25, a.mono_contrast = -25, a.max_od = -50; }), 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ToningTable* t = Table(ToningSpec());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ApplyToningAdjust(t, cases[i].a, pool_), cases[i].result) << i;
  }
}

TEST_F(ToningTest, NoAdjustmentLeavesTheTable) {
  ToningTable* t = Table(ToningSpec());
  ASSERT_EQ(ApplyToningAdjust(t, NoAdjust(), pool_), 0);
  for (int r = 0; r < 256; ++r) ASSERT_EQ(At(*t, r, 0), r * 256);
}

TEST_F(ToningTest, MaxOdLiftsLevelZero) {
  ToningTable* t = Table(ToningSpec());
  AbwpAdjust a = NoAdjust();
  a.max_od = -50;
  ASSERT_EQ(ApplyToningAdjust(t, a, pool_), 0);
  // q(0) = 0.7232: row 0 reads level 184.416 of the old table.
  EXPECT_EQ(At(*t, 0, 1), 47210);
}

TEST_F(ToningTest, ToneStepsKeepATableOfRisingRows) {
  for (int step = 0; step < 6; ++step) {
    // Each field is pushed to both ends on its own. Gamma becomes 0 or 200, and max_od, which may
    // not be positive, is -25 both times.
    for (int32_t s : {-25, 25}) {
      AbwpAdjust a = NoAdjust();
      int32_t* fields[] = {&a.mono_brightness, &a.mono_contrast, &a.shadow_tonality, &a.highlight_tonality, &a.mono_gamma,
                           &a.max_od};
      *fields[step] = step == 4 ? 100 + 4 * s : step == 5 ? -std::abs(s) : s;
      ToningTable* t = Table(ToningSpec());
      ASSERT_EQ(ApplyToningAdjust(t, a, pool_), 0) << step << " " << s;
      // Equal neighbours are allowed, since steps can flatten part of the curve; a fall is not.
      for (int r = 1; r < 256; ++r) ASSERT_GE(At(*t, r, 0), At(*t, r - 1, 0)) << step << " " << s << " " << r;
      EXPECT_LE(At(*t, 255, 0), 255 * 256);
    }
  }
}

TEST_F(ToningTest, ShortTablesReadTheirLastRow) {
  ToningTable* t = Table(ToningSpec(4));
  ASSERT_NE(t, nullptr);
  AbwpAdjust a = NoAdjust();
  a.mono_brightness = 25; // moves row 3 to level 5.7, past the table
  ASSERT_EQ(ApplyToningAdjust(t, a, pool_), 0);
  // The lookup stops at the last row, so row 3 keeps its own value of 768.
  EXPECT_EQ(At(*t, 3, 0), 3 * 256);
  EXPECT_EQ(At(*t, 0, 0), 0);
}

TEST_F(ToningTest, CircleTintsByTheAxisCurves) {
  ToningTable* t = Table(ToningSpec());
  AbwpAdjust a = NoAdjust();
  a.circle_y = -75; // axis 2 at -75: the first point; axes 0 and 1 at 37.5
  ASSERT_EQ(ApplyToningAdjust(t, a, pool_), 0);
  // Axes 0 and 1 at 37.5 lie between the points at 20 and 50, both holding the channel's value, so
  // the tints are 10 and 20 percent.
  EXPECT_NEAR(At(*t, 100, 0), 25600 * 1.1, 1);
  EXPECT_NEAR(At(*t, 100, 1), 25600 * 1.2, 1);
  EXPECT_NEAR(At(*t, 100, 2), 25600 * 1.3, 1);

  testkit::ChainContainerSpec s = ToningSpec();
  // Curve type 2 reads the same stored 30 as 3 percent instead of 30, hence the factor 1.03.
  s.ctcnCurveType = 2;
  ToningTable* fine = Table(s);
  a.circle_y = 30;
  ASSERT_EQ(ApplyToningAdjust(fine, a, pool_), 0);
  EXPECT_NEAR(At(*fine, 100, 2), 25600 * 1.03, 1);

  s.ctcnCurveType = 3;
  EXPECT_EQ(ApplyToningAdjust(Table(s), a, pool_), 1);
  EXPECT_EQ(ApplyToningAdjust(Table(s), NoAdjust(), pool_), 0); // no tint asked: the type is not read
}

TEST_F(ToningTest, InkLimitRunsUntilNothingChanges) {
  testkit::ChainContainerSpec s = ToningSpec();
  s.inkd = 128;
  ToningTable* t = Table(s);
  ASSERT_EQ(ApplyToningAdjust(t, NoAdjust(), pool_), 0);
  // The limit is about 32768 for a whole row, while the last row starts at 3 x 65280 = 195840.
  const int64_t limit = static_cast<int64_t>(128 / 255.0 * 65280);
  int64_t most = 0;
  for (int r = 0; r < 256; ++r) most = std::max<int64_t>(most, At(*t, r, 0) + At(*t, r, 1) + At(*t, r, 2));
  EXPECT_LE(most, limit);
  // The lower bound catches a limiter that scales down further than it has to.
  EXPECT_GT(most, limit - 600);
  // Row 10 sums to only 7680, far below the limit, yet it shrinks too because the scaling covers
  // the whole table.
  EXPECT_LT(At(*t, 10, 0), 10 * 256); // every row is scaled
  // Without "inkd" nothing is limited.
  ToningTable* free = Table(ToningSpec());
  ASSERT_EQ(ApplyToningAdjust(free, NoAdjust(), pool_), 0);
  EXPECT_EQ(At(*free, 255, 0), 255 * 256);
}

TEST_F(ToningTest, ChainCarriesTheTable) {
  const LutSet* set = Parse(ToningSpec());
  const InkSet* inks = Inks({1, 2, 3});
  const ChainStageRecord stage{17, 2, 1};
  AbwpAdjust a = NoAdjust();
  a.max_od = -50;
  const ToningChain* chain = BuildToningChain(set, 1, {17, -1, 0, 1}, &stage, &a, inks, pool_);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->rows, 256);
  EXPECT_EQ(chain->channels, 3);
  EXPECT_EQ(chain->elementSize, 2);
  // Three 16-bit channels round up to two 32-bit words per row.
  EXPECT_EQ(chain->wordsPerRow, 2);
  EXPECT_EQ(chain->hasRamp, 1);
  EXPECT_EQ(chain->ramp[63], 63 * 65536);
  // Entry 1 is channel 1 of row 0, the same lifted value that MaxOdLiftsLevelZero expects.
  EXPECT_EQ(chain->table[1], 47210);
  // Not adjustable: the table as stored.
  const ToningChain* plain = BuildToningChain(set, 1, {17, -1, 0, 0}, &stage, &a, inks, pool_);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->table[1], 0);
  // A max_od of 5 fails the adjustment's range check, and that failure refuses the whole chain.
  a.max_od = 5;
  EXPECT_EQ(BuildToningChain(set, 1, {17, -1, 0, 1}, &stage, &a, inks, pool_), nullptr);
  EXPECT_EQ(BuildToningChain(set, 1, {17, -1, 0, 1}, nullptr, &a, inks, pool_), nullptr);
}

} // namespace
} // namespace halftone::test
