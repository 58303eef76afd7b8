/*
 * Checks the volume curves of the inks, from the arithmetic on one curve up to the full adjustment
 * of a job. A set is built from the dot-size tables and holds for each ink a base curve, a working
 * curve A that starts as its copy, and a curve B; calibration and ink scale change the working
 * curves while the base stays as the reference for positions. Positions along a curve are integers
 * with eight fraction bits, so 256 is one point. The calls build on each other: tables first, then
 * the set, then calibration, then scale, and only then positions or resampled amounts, which read
 * the current curve. Expected values are worked out by hand from ramps with simple slopes.
 */
#include <cstdlib>
#include <random>

#include "DotSizeTestKit.h"
#include "InkCurves.h"
#include "ModeResourceSet.h"
#include "testkit/InkCalibration.h"

namespace halftone::test {
namespace {

// Point i holds i x slope, so values and positions convert into each other by a plain
// multiplication.
std::vector<uint32_t> Straight(int32_t slope, int32_t n = 256) {
  std::vector<uint32_t> v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint32_t>(i * slope);
  return v;
}

TEST(CurveArithmeticTest, StraightCurveVectors) {
  const std::vector<uint32_t> v = Straight(10);
  // 0x0180 is position 1.5, and 1.5 x 10 = 15; the inversion on the next line leads back to it.
  EXPECT_EQ(EvaluateCurve(v.data(), 256, 0x0180), 15u);
  EXPECT_EQ(InvertCurve(v.data(), 256, 15, 0), 0x0180);
  EXPECT_EQ(InvertCurve(v.data(), 256, 5, 200), 0x0080); // walking down from the hint
  EXPECT_EQ(InvertCurve(v.data(), 256, 0, 0), 0);
  // Past the last point the curve keeps its slope of 10.
  EXPECT_EQ(EvaluateCurve(v.data(), 256, 256 << 8), 2560u);
  EXPECT_EQ(InvertCurve(v.data(), 256, 2560, 255), 256 << 8);
  // Without the last cell as hint, a target past the end stops at the last point.
  EXPECT_EQ(InvertCurve(v.data(), 256, 3000, 0), 255 << 8);
  // A negative position is held at the start of the curve and not extended downwards.
  EXPECT_EQ(EvaluateCurve(v.data(), 256, -5), 0u);
}

TEST(CurveArithmeticTest, TrailingRunExtrapolatesWithTheSlopeBeforeIt) {
  std::vector<uint32_t> v = Straight(10);
  // Point 199 holds 1990, so the last rise ends at point 200 and 56 equal points follow. A slope
  // taken from the last two points would be 0; taken from before the run it is 10, which gives
  // 2010 one point past the end.
  for (size_t i = 200; i < 256; ++i) v[i] = 2000;
  EXPECT_EQ(EvaluateCurve(v.data(), 256, 256 << 8), 2010u);
  EXPECT_EQ(EvaluateCurve(v.data(), 256, (255 << 8) + 128), 2005u);
  EXPECT_EQ(InvertCurve(v.data(), 256, 2010, 255), 256 << 8);
}

TEST(CurveArithmeticTest, FlatAndShortCurvesStayInsideTheCurve) {
  // An all-zero ink: the run reaches the first point, the slope is 0 and nothing divides by it.
  const std::vector<uint32_t> flat(256, 0);
  EXPECT_EQ(EvaluateCurve(flat.data(), 256, 300 << 8), 0u);
  // No position on a flat curve reaches 5, so the inversion ends at the last point whichever hint
  // it gets.
  EXPECT_EQ(InvertCurve(flat.data(), 256, 5, 255), 255 << 8);
  EXPECT_EQ(InvertCurve(flat.data(), 256, 0, 255), 255 << 8);
  EXPECT_EQ(InvertCurve(flat.data(), 256, 5, 0), 255 << 8);
  // Rising only within the first three points: the points before the curve read as its first.
  std::vector<uint32_t> early(256, 9);
  early[0] = 0;
  early[1] = 5;
  // 351 / 12 = 29 and 29 >> 3 = 3, so the curve goes on by 3 for the one point past the end and
  // reads 12.
  EXPECT_EQ(EvaluateCurve(early.data(), 256, 256 << 8), 9u + (351u / 12 >> 3));
}

TEST(CurveArithmeticTest, InversionIgnoresItsHintBelowTheLastPointAndRoundTrips) {
  // A fixed seed and a generator whose output the standard defines: a failure can be repeated with
  // the same curve anywhere.
  std::mt19937 random(7);
  std::vector<uint32_t> v(256);
  uint32_t value = 0;
  for (auto& x : v) {
    value += random() % 4 == 0 ? 0 : random() % 50; // flats and rises
    x = value;
  }
  // Targets stay below the last point's value, because from there on the result does depend on the
  // hint, as the straight curve above shows.
  for (uint32_t t = 0; t < v[255]; t += 37) {
    const int32_t at = InvertCurve(v.data(), 256, t, 0);
    // The hints also run past both ends of the curve, from -3 to 259, so an out-of-range hint must
    // neither fail nor change the answer.
    for (int32_t hint = -3; hint < 260; ++hint) ASSERT_EQ(InvertCurve(v.data(), 256, t, hint), at) << t << " " << hint;
    // A target below the first point has no position on the curve, so there is nothing to come
    // back to.
    if (t < v[0]) continue;
    // A step of 1/256 in position changes the value by less than 1, as no rise exceeds 49 a point.
    // What remains is the rounding of the two conversions.
    ASSERT_LE(std::abs(static_cast<int64_t>(EvaluateCurve(v.data(), 256, at)) - t), 1) << t;
  }
}

class InkCurveSetTest : public DotSizeTest {
protected:
  // Four inks of one kind, sizes 3, 5, 7, 9, amounts level x 16 in pool blocks.
  SmlTable* RampTables() {
    auto* tables = static_cast<SmlTable*>(PoolAlloc(pool_, sizeof(SmlTable) * kSmlSlots));
    for (int i = 0; i < 4; ++i) {
      tables[i] = Ramp(3 + 2 * i);
      // Ramp leaves its amounts in storage of the fixture. They are copied so that the tables own
      // pool blocks, like tables from the real builder.
      auto* a = static_cast<int32_t*>(PoolAlloc(pool_, 256 * 4));
      std::copy(tables[i].amounts, tables[i].amounts + 256, a);
      tables[i].amounts = a;
    }
    return tables;
  }
  // Takes a copy of working curve A, so a later change to the set does not alter the values held
  // for comparison.
  std::vector<uint32_t> CurveA(const InkCurveSet* set, int ink) const {
    return std::vector<uint32_t>(set->curves[ink][1], set->curves[ink][1] + 256);
  }
};

TEST_F(InkCurveSetTest, BaseCurvesAreTheTablesVolumes) {
  SmlTable* tables = RampTables();
  InkCurveSet* set = BuildInkCurveSet(tables, &inkSet_, pool_);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->points, 256);
  // A point of the base curve is amount x dot size: level 100 has amount 1600 and the third ink
  // has size 7.
  EXPECT_EQ(set->curves[2][0][100], 100u * 16 * 7);
  EXPECT_EQ(CurveA(set, 2), std::vector<uint32_t>(set->curves[2][0], set->curves[2][0] + 256));
  // Curve B is allocated with the set but stays zero until a scale is applied with B as the next
  // state.
  EXPECT_EQ(set->curves[2][2][100], 0u);
  EXPECT_EQ(set->curves[4][0], nullptr);
  EXPECT_EQ(set->current[3], kCurveStateA);
  EXPECT_EQ(set->next[3], kCurveStateA);
  EXPECT_EQ(set->current[4], 0);
  EXPECT_EQ(set->scale[4], kInkScaleOne);

  // Level 49 holds 784, so a 0 at level 50 makes the volume fall, and inversion needs curves that
  // do not fall.
  tables[1].amounts[50] = 0; // falls
  EXPECT_EQ(BuildInkCurveSet(tables, &inkSet_, pool_), nullptr);
  // Puts back 50 x 16 so that the next refusal has the volume limit as its only cause.
  tables[1].amounts[50] = 800;
  // 255 x 16 x 1100 = 4488000, against a limit of 4194303.
  tables[3].dotSizes[0] = 1100; // 255 x 16 x 1100 passes 0x3FFFFF
  EXPECT_EQ(BuildInkCurveSet(tables, &inkSet_, pool_), nullptr);
  // The ink set points at list_, so emptying the list here reaches the builder without touching
  // the set.
  list_.count = 0;
  EXPECT_EQ(BuildInkCurveSet(tables, &inkSet_, pool_), nullptr);
}

TEST_F(InkCurveSetTest, MixWeightsKindsIn16Dot16) {
  SmlTable t = Table(1, {3, 5}, {10, 20});
  const int32_t w[6] = {0x8000, 0x10000, 0, 0, 0, 0};
  uint32_t out = 0;
  ASSERT_EQ(MixVolumeCurve(&out, t, w), 0);
  EXPECT_EQ(out, 115u); // 10 x 3 / 2 + 20 x 5
}

TEST_F(InkCurveSetTest, InkScaleRoundsAndFollowsTheStates) {
  InkCurveSet set{};
  // A set of one ink and four points, filled by hand so that the rounding can be read off single
  // values.
  ASSERT_NE(AllocCurveSet(&set, 1, 4, pool_), nullptr);
  const uint32_t a[4] = {0, 3, 4, 1000};
  std::copy(a, a + 4, set.curves[0][1]);
  set.current[0] = set.next[0] = kCurveStateA;
  UseInks({1}, 1);
  SmlTable tables[kSmlSlots] = {};
  int32_t scale[kMaxInks] = {512};
  ASSERT_EQ(ApplyInkScale(&set, tables, scale, &inkSet_), 0);
  // 512 of 1024 halves the curve and rounds halves up: 3 becomes 2 and 1000 becomes 500.
  EXPECT_EQ(std::vector<uint32_t>(set.curves[0][1], set.curves[0][1] + 4), (std::vector<uint32_t>{0, 2, 2, 500}));
  EXPECT_EQ(set.scale[0], 512);
  scale[0] = 1024;
  ASSERT_EQ(ApplyInkScale(&set, tables, scale, &inkSet_), 0);
  // A scale of 1024 leaves the curve as it stands and does not bring back the 1000: scaling starts
  // from the current curve, so the scales multiply.
  EXPECT_EQ(set.curves[0][1][3], 500u);
  scale[0] = 1536;
  set.next[0] = kCurveStateB;
  ASSERT_EQ(ApplyInkScale(&set, tables, scale, &inkSet_), 0);
  // With B as the next state the result goes into curve B: 500 from curve A x 1.5 = 750. The
  // current state then follows the next one.
  EXPECT_EQ(set.curves[0][2][3], 750u);
  EXPECT_EQ(set.current[0], kCurveStateB);
  // 1 is the index of curve A and not its state value, so it is refused as a state.
  set.next[0] = 1;
  EXPECT_EQ(ApplyInkScale(&set, tables, scale, &inkSet_), 1);
}

TEST_F(InkCurveSetTest, PositionTablesAndResamplingFollowTheCurrentCurve) {
  SmlTable* tables = RampTables();
  InkCurveSet* set = BuildInkCurveSet(tables, &inkSet_, pool_);
  ASSERT_NE(set, nullptr);
  int32_t positions[256];
  // The argument 3 is an ink code, not an index: it stands third in the list 1 2 3 0 and so uses
  // slot 2.
  ASSERT_EQ(BuildInkPositionTable(positions, tables, set, 3, &inkSet_), 0);
  // Curve A still equals the base curve, so each level maps to itself.
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(positions[i], i << 8) << i;
  std::vector<int32_t> amounts(256);
  ASSERT_EQ(ResampleSmlForInk(amounts.data(), set, tables, 3, &inkSet_), 0);
  EXPECT_EQ(amounts, std::vector<int32_t>(tables[2].amounts, tables[2].amounts + 256));

  int32_t scale[kMaxInks];
  std::fill(scale, scale + kMaxInks, 512);
  ASSERT_EQ(ApplyInkScale(set, tables, scale, &inkSet_), 0);
  ASSERT_EQ(BuildInkPositionTable(positions, tables, set, 3, &inkSet_), 0);
  // At half scale level 100 has the volume that the base curve reaches at level 50, and 50 x 256 =
  // 100 x 128.
  EXPECT_EQ(positions[100], 100 * 128);
  ASSERT_EQ(ResampleSmlForInk(amounts.data(), set, tables, 3, &inkSet_), 0);
  // Resampling reads the table at that position: level 50 x 16 = 800.
  EXPECT_EQ(amounts[100], 800);
  EXPECT_EQ(ResampleSmlForInk(amounts.data(), set, tables, 9, &inkSet_), 1);
  EXPECT_EQ(BuildInkPositionTable(positions, tables, set, 9, &inkSet_), 1);

  std::vector<uint32_t> tone(256), out(256);
  // A tone table that maps each point to itself. Composing a curve with itself through it has to
  // give the curve back, which shows that no rounding creeps in.
  for (uint32_t i = 0; i < 256; ++i) tone[i] = i << 8;
  ASSERT_EQ(ComposeThroughToneTable(out.data(), set->curves[0][0], set->curves[0][0], 256, tone.data()), 0);
  EXPECT_EQ(out, std::vector<uint32_t>(set->curves[0][0], set->curves[0][0] + 256));
}

TEST_F(InkCurveSetTest, ExtendedTablesMeetTheirTargetsWithinADotSize) {
  UseInks({1, 2}, 2);
  auto* tables = static_cast<SmlTable*>(PoolAlloc(pool_, sizeof(SmlTable) * kSmlSlots));
  for (int ink = 0; ink < 2; ++ink) {
    auto* a = static_cast<int32_t*>(PoolAlloc(pool_, 256 * 2 * 4));
    for (int l = 0; l < 256; ++l) {
      // The small kind fills up to 2040 first and the large one takes the rest, so the top level
      // is 2040 + 2040 = 4080, the full scale.
      a[2 * l] = std::min(l * 16, 2040);
      a[2 * l + 1] = std::max(0, l * 16 - 2040);
    }
    tables[ink] = Table(256, {4, 10}, {});
    tables[ink].amounts = a;
  }
  // Only the first ink gets values off 100. The second keeps 100 and serves as the one that must
  // not be extended.
  tables[0].valueA = tables[0].valueA2 = 90;
  InkCurveSet* set = BuildInkCurveSet(tables, &inkSet_, pool_);
  ASSERT_NE(set, nullptr);
  const int32_t* untouched = tables[1].amounts;
  LutSet mode{};
  mode.mode = kLutMode16;
  VEX_CPR_JOB_SETTING setting{2, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
  const int32_t* before = tables[0].amounts;
  ASSERT_EQ(ExtendSmlTables(tables, set, &mode, setting, &inkSet_, pool_), 0);
  EXPECT_EQ(tables[0].amounts, before); // 16-bit classes are left alone
  mode.mode = kLutMode8;
  ASSERT_EQ(ExtendSmlTables(tables, set, &mode, setting, &inkSet_, pool_), 0);
  // An ink that needs no extension keeps its very block, not just equal amounts.
  EXPECT_EQ(tables[1].amounts, untouched);
  // The extension marks the table as done by setting valueA to 100, while valueA2 keeps the 90 it
  // came with.
  EXPECT_EQ(tables[0].valueA, 100);
  EXPECT_EQ(tables[0].valueA2, 90);
  for (int32_t j = 0; j < 256; ++j) {
    // A straight line up to full scale in the largest dot, 160 a level: 40800 at level 255, where
    // the old table ended at 2040 x 4 + 2040 x 10 = 28560.
    const int64_t target = int64_t{j} * 10 * 4080 / 255;
    // One unit of the largest kind changes the volume by 10, so amounts in whole numbers cannot be
    // held to a closer match.
    ASSERT_LE(std::abs(set->curves[0][0][j] - target), 10) << j;
    ASSERT_LE(tables[0].amounts[2 * j] + tables[0].amounts[2 * j + 1], 4080) << j;
  }
  EXPECT_EQ(tables[0].amounts[2 * 255 + 1], 4080); // the largest kind fills past the old end
  // The extension also renews curve A from the new base curve; otherwise later steps would still
  // work with the old volumes.
  EXPECT_EQ(CurveA(set, 0), std::vector<uint32_t>(set->curves[0][0], set->curves[0][0] + 256));
}

// Calibration table of one curve (ink code 2, values k x 8), assembled by hand.
std::vector<uint8_t> HandCalibration() {
  // 128 bytes of header and 256 values of two bytes make 640. Numbers are stored low byte first,
  // so 0x80 0x02 reads 0x0280.
  std::vector<uint8_t> b(640, 0);
  b[0] = 0x80, b[1] = 0x02;  // total 640
  b[8] = 0x90, b[9] = 0x01;  // version 400
  b[17] = 0x01;              // 256
  b[20] = 12;
  b[24] = 1;                 // one curve
  b[32] = 128;               // at 128
  b[36] = 2;                 // ink code 2
  for (int k = 0; k < 256; ++k) {
    b[static_cast<size_t>(128 + 2 * k)] = static_cast<uint8_t>(k * 8);
    // The high byte is needed from k = 32 on, where k x 8 reaches 256; the last value is 2040 =
    // 0x07F8.
    b[static_cast<size_t>(129 + 2 * k)] = static_cast<uint8_t>(k * 8 >> 8);
  }
  return b;
}

TEST_F(InkCurveSetTest, CalibrationTableSetsCurveA) {
  // Ties the builder used by other tests to a layout written down independently of it.
  EXPECT_EQ(testkit::CalibrationTableBytes({{2, testkit::ScaledCalibrationValues(1, 2)}}), HandCalibration());
  SmlTable* tables = RampTables();
  InkCurveSet* set = BuildInkCurveSet(tables, &inkSet_, pool_);
  ASSERT_NE(set, nullptr);
  const std::vector<uint8_t> calib = HandCalibration();
  ASSERT_EQ(LoadInkCurvesFromTable(set, tables, calib.data(), &inkSet_), 0);
  // The calibration value at 100 is 800, the amount that the uncalibrated ramp has at level 50.
  EXPECT_EQ(set->curves[1][1][100], 50u * 16 * 5); // half way up ink 2's base curve
  EXPECT_EQ(set->curves[0][1][100], 100u * 16 * 3); // ink 1 has no curve

  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  };
  // Each case changes one byte. Offset byte 33 set to 2 makes the curve start at 128 + 512 = 640,
  // right at the end of the table; size byte 1 set to 1 leaves a total of 0x180 = 384.
  for (const Case& c : {Case{"version 399", 8, 0x8F}, Case{"no curves", 24, 0}, Case{"13 curves", 24, 13},
                        Case{"curve past the table", 33, 2}, Case{"size short of its curves", 1, 1}}) {
    std::vector<uint8_t> bad = calib;
    bad[c.at] = c.value;
    EXPECT_EQ(LoadInkCurvesFromTable(set, tables, bad.data(), &inkSet_), -1) << c.name;
  }
  EXPECT_EQ(LoadInkCurvesFromTable(set, tables, nullptr, &inkSet_), -1);
  // A bad ink list returns 1, where a bad table returns -1, so a caller can tell the two apart.
  list_.count = 33;
  EXPECT_EQ(LoadInkCurvesFromTable(set, tables, calib.data(), &inkSet_), 1);
}

TEST(PrinterIdTest, BothFormsAgainstHandAssembledBlocks) {
  const std::vector<uint8_t> blank = {0x20, 3, 0x41, 7, 9};
  const std::vector<uint8_t> zero = {0x30, 3, 0, 0x42, 7, 9};
  EXPECT_EQ(testkit::PrinterIdBlankForm({7, 9}, 0x41), blank);
  EXPECT_EQ(testkit::PrinterIdZeroForm({7, 9}, 0x42), zero);
  for (const auto& block : {blank, zero}) {
    // The length byte 3 counts the letter and the two values. The form byte and the length byte
    // come on top, and in the zero form also the 0 after them: 5 and 6 bytes.
    EXPECT_EQ(PrinterIdBlockLength(block.data()), static_cast<int32_t>(block.size()));
    const PrinterIdValues v = ReadPrinterIdValues(block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_EQ(v.count, 2);
    EXPECT_EQ(v.values[0], 7);
    EXPECT_EQ(v.values[1], 9);
    // One byte less than the block announces, and no values are returned at all, not just the ones
    // that would fit.
    EXPECT_EQ(ReadPrinterIdValues(block.data(), static_cast<uint32_t>(block.size() - 1)).count, 0);
  }
  // Length 1 leaves room for the letter only, so the first block is well formed but has no values.
  const uint8_t one[3] = {0x20, 1, 0}, unknown[4] = {'X', 3, 0, 0};
  EXPECT_EQ(ReadPrinterIdValues(one, 3).count, 0);
  EXPECT_EQ(ReadPrinterIdValues(unknown, 4).count, 0);
  EXPECT_EQ(PrinterIdBlockLength(unknown), -1);
}

class SelectionCurvesTest : public InkCurveSetTest {
protected:
  void SetUp() override {
    InkCurveSetTest::SetUp();
    UseInks({1}, 2);
    std::vector<int32_t> a(512);
    // With sizes 4 and 8 both kinds add 32 to the volume per level, so their two weights count
    // equally in the expected sums.
    for (int l = 0; l < 256; ++l) a[static_cast<size_t>(2 * l)] = l * 8, a[static_cast<size_t>(2 * l + 1)] = l * 4;
    tables_[0] = Table(256, {4, 8}, a);
    set_ = BuildInkCurveSet(tables_, &inkSet_, pool_);
    ASSERT_NE(set_, nullptr);
    correctionBytes_ = testkit::CorrectionTableBytes(8, {{1, {0, -100, 255, -100, 0, 128, 255, 255}}});
    correction_ = CorrectionTable{{correctionBytes_.data(), static_cast<uint32_t>(correctionBytes_.size())}, 0, 1, 8, 1};
  }
  // Makes a fresh view of blockBytes_ on each call, so a test may replace those bytes between two
  // loads.
  int32_t Load(const std::vector<uint8_t>& id, const CorrectionTable* correction) {
    const SelectionBlock block{{blockBytes_.data(), static_cast<uint32_t>(blockBytes_.size())}, 0};
    return LoadInkCurvesFromSelection(set_, tables_, id.data(), block, 1, correction, &inkSet_);
  }
  SmlTable tables_[kSmlSlots] = {};
  InkCurveSet* set_ = nullptr;
  // Kind 0 reads values 0 and 1, kind 1 value 2.
  std::vector<uint8_t> blockBytes_ = {2, 2, 0, 1, 2, 255};
  testkit::Bytes correctionBytes_;
  CorrectionTable correction_{};
};

TEST_F(SelectionCurvesTest, SegmentWeightsAreClampedPerKind) {
  // Kind 0: mean 20 on a segment at -100 maps below 0x8000 and is raised to it; kind 1: mean
  // 200 on 128..255 gives 91035.
  ASSERT_EQ(Load(testkit::PrinterIdBlankForm({10, 30, 200}), &correction_), 0);
  // The weights drop their low eight bits first: 0x8000 gives 128 and 91035 gives 355. At level
  // 100 that makes (128 x 3200 + 355 x 3200 + 128) >> 8 = 6038, against 6400 unweighted.
  EXPECT_EQ(set_->curves[0][1][100], (128u * 800 * 4 + 355u * 400 * 8 + 128) >> 8);
  ASSERT_EQ(Load(testkit::PrinterIdZeroForm({10, 30, 200}), nullptr), 0); // no table: weights 1.0
  // The curve is mixed from the tables again and not from the A left by the load above, so weights
  // of 1.0 bring back the base curve.
  EXPECT_EQ(set_->curves[0][1][100], set_->curves[0][0][100]);
}

TEST_F(SelectionCurvesTest, Refusals) {
  // A mark that no load would produce, so the check after the all-zero block shows that curve A
  // was not written.
  set_->curves[0][1][100] = 1;
  EXPECT_EQ(Load(testkit::PrinterIdBlankForm({0, 0, 0}), &correction_), 0); // all zero: nothing to do
  EXPECT_EQ(set_->curves[0][1][100], 1u);
  // The selection asks for value 2, but only values 0 and 1 were sent.
  EXPECT_EQ(Load(testkit::PrinterIdBlankForm({10, 30}), &correction_), 1); // position 2 past the values
  EXPECT_EQ(Load(std::vector<uint8_t>{'X', 3, 0, 1, 2}, &correction_), 1);
  EXPECT_EQ(Load(testkit::PrinterIdZeroForm(std::vector<uint8_t>(255, 1)), &correction_), 1); // over 254
  blockBytes_ = {2, 2, 255, 255, 2, 255}; // kind 0 selects nothing
  EXPECT_EQ(Load(testkit::PrinterIdBlankForm({10, 30, 200}), &correction_), 1);
}

TEST_F(InkCurveSetTest, AdjustRunsCalibrationThenDuty) {
  SmlTable* tables = RampTables();
  InkCurveSet* set = BuildInkCurveSet(tables, &inkSet_, pool_);
  ASSERT_NE(set, nullptr);
  const std::vector<uint8_t> calib = HandCalibration();
  EngineOptionRecord option{};
  option.calib_table = calib.data();
  // Two classes of 32 inks at 1024, the scale that changes nothing; an ink's entry is at class x
  // 32 + its index in the list.
  std::vector<int32_t> duty(64, 1024);
  duty[32 + 1] = 512; // class 1, ink 2
  EngineJobValues job{};
  job.dutyBlocks = duty.data();
  CorrectionFlags flags{1, 1, 1};
  CorrectionData correction{};
  correction.count = 1;
  correction.flags = &flags;
  ModeResourceSet resources{};
  resources.correction = &correction;
  const EngineHalftoneRecord halftone{};
  ASSERT_EQ(AdjustInkCurves(set, tables, &resources, 1, 1, &halftone, &option, &job, &cb_, &inkSet_), 0);
  // Calibration brings the ink to 4000 and the duty then halves it to 2000; either step alone
  // would leave another number.
  EXPECT_EQ(set->curves[1][1][100], 50u * 16 * 5 / 2);
  EXPECT_EQ(set->scale[1], 512);
  // The third ink has neither a calibration curve nor a reduced duty and keeps its base volume.
  EXPECT_EQ(set->curves[2][1][100], 100u * 16 * 7);

  flags.table = 0; // the class turns calibration off; duty kind 2 applies no scale
  // A new set is needed because calibration and scale have already been worked into the curves of
  // the first one.
  InkCurveSet* fresh = BuildInkCurveSet(tables, &inkSet_, pool_);
  ASSERT_EQ(AdjustInkCurves(fresh, tables, &resources, 1, 2, &halftone, &option, &job, &cb_, &inkSet_), 0);
  EXPECT_EQ(fresh->curves[1][1][100], 100u * 16 * 5);
  std::vector<uint8_t> bad = calib;
  // Clearing the low byte turns version 400 into 256, which the table loader refuses.
  bad[8] = 0;
  option.calib_table = bad.data();
  // Calibration has to be on again, or the bad table would not be looked at. The loader's -1 comes
  // out of the adjustment as 1.
  flags.table = 1;
  EXPECT_EQ(AdjustInkCurves(fresh, tables, &resources, 1, 1, &halftone, &option, &job, &cb_, &inkSet_), 1);
}

} // namespace
} // namespace halftone::test
