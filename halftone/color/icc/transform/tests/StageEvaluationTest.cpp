// The stage walk's evaluators and adaptations, the PCS conversions and interpolation routines.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "icc/transform/Interpolation.h"
#include "icc/transform/PcsConversions.h"
#include "icc/transform/StageEvaluation.h"

namespace icc {
namespace {

// Owns one stage list of records built by the tests.
struct Pipeline {
  std::vector<IccStageRecord> records;
  std::vector<std::vector<int32_t>> arrays;
  std::deque<std::vector<int32_t*>> pointerSets;
  IccStageList list{};

  Pipeline() { records.reserve(16); }

  IccStageList& List() {
    list = {int32_t(records.size()), records.data()};
    return list;
  }
  int32_t* Keep(std::vector<int32_t> v) {
    arrays.push_back(std::move(v));
    return arrays.back().data();
  }
  IccStageRecord& Clut(int32_t in, int32_t out, int32_t inputs, int32_t grid, int32_t outputs, std::vector<int32_t> values) {
    IccStageRecord r{};
    r.type = kIccStageClut, r.inputSpace = in, r.outputSpace = out, r.majorVersion = 4;
    r.valueKind = 2, r.bits = 16, r.inputs = inputs, r.outputs = outputs;
    r.gridSizes = Keep(std::vector<int32_t>(size_t(inputs), grid));
    r.values = Keep(std::move(values));
    records.push_back(r);
    return records.back();
  }
  IccStageRecord& Curve(int32_t space, std::vector<int32_t> table, int32_t channels = 1) {
    IccStageRecord r{};
    r.type = kIccStageCurves, r.inputSpace = r.outputSpace = space, r.majorVersion = 4;
    r.valueKind = 2, r.bits = 16, r.channels = channels;
    r.entryCounts = Keep(std::vector<int32_t>(size_t(channels), int32_t(table.size())));
    int32_t* t = Keep(std::move(table));
    pointerSets.emplace_back(size_t(channels), t);
    r.tables = pointerSets.back().data();
    records.push_back(r);
    return records.back();
  }
};

int32_t RunOne(Pipeline& p, std::vector<int32_t> in, int channel = 0, uint32_t flags = kEvalLine) {
  IccStageList& list = p.List();
  std::vector<StageWork> work(size_t(list.count));
  EXPECT_EQ(PrepareStageWork(list, work.data()), 0);
  for (size_t i = 0; i < in.size(); ++i) work[0].input[i] = in[i];
  WalkOptions options;
  options.flags = flags;
  RunStageWalk(list, work.data(), options);
  const int32_t v = work[size_t(list.count - 1)].output[channel];
  FreeStageWork(list, work.data());
  return v;
}

TEST(StageEvaluation, ClutEndsClampAndTetrahedralWeights) {
  // Two-node CLUTs along every input of one output: corner values pick out the cell.
  std::vector<int32_t> corners(8 * 3);
  for (int c = 0; c < 8; ++c) corners[size_t(c * 3)] = c * 1000;
  Pipeline linear;
  linear.Clut(kIccSpaceLab, kIccSpaceLab, 3, 2, 3, corners);
  EXPECT_EQ(RunOne(linear, {kOne428, kOne428, kOne428}), 7000 << 12);
  EXPECT_EQ(RunOne(linear, {kOne428 + 12345, INT32_MAX, kOne428}), 7000 << 12);
  EXPECT_EQ(RunOne(linear, {-5, -1000000, -1}), 0);

  // All corners 65535 with fractions (3, 2, 1): weights 32766, 1, 1, 1, no wrap to negative.
  Pipeline tetra;
  tetra.Clut(kIccSpaceRgb, kIccSpaceRgb, 3, 2, 3, std::vector<int32_t>(24, 65535));
  EXPECT_EQ(RunOne(tetra, {3 << 12, 2 << 12, 1 << 12}), int32_t(65537u << 12));
  // Equal fractions take the first row: corner 0 and corner 7 share the weight, 1 and 3 get 0.
  std::vector<int32_t> picks(24, 0);
  picks[0] = 30000, picks[7 * 3] = 60000, picks[1 * 3] = 999, picks[3 * 3] = 999;
  Pipeline ties;
  ties.Clut(kIccSpaceRgb, kIccSpaceRgb, 3, 2, 3, picks);
  const int32_t half = 0x8000 << 12;
  const int32_t v = RunOne(ties, {half, half, half});
  EXPECT_EQ(v, ((16384 * 30000 + 16384 * 60000 + 0x4000) >> 15) << 12);
}

TEST(StageEvaluation, CurveTablesAndSigns) {
  Pipeline two;
  two.Curve(kIccSpaceRgb, {999, 40000}, 3);
  EXPECT_EQ(RunOne(two, {kOne428, 0, 0}), int32_t(std::trunc(40000 * (double(kOne428) / 65535.0))));
  EXPECT_EQ(RunOne(two, {-kOne428 / 2, 0, 0}), -int32_t(std::trunc(40000 * (double(kOne428 / 2) / 65535.0))));
  EXPECT_GT(RunOne(two, {-kOne428 / 2, 0, 0}, 0, kEvalNonNegative), 0);
  EXPECT_EQ(RunOne(two, {-1, 0, 0}), 0); // below 1 from a negative input: 0 either way

  // Version-2 L* 100 (65280 x 2^12) reaches the last entry of a 256-entry channel-0 curve.
  std::vector<int32_t> ramp(256);
  for (int j = 0; j < 256; ++j) ramp[size_t(j)] = j * 257;
  Pipeline lab;
  IccStageRecord& r = lab.Curve(kIccSpaceLab, ramp, 3);
  r.majorVersion = 2;
  EXPECT_EQ(RunOne(lab, {65280 << 12, 0, 0}), 65535 << 12);
  r.majorVersion = 4;
  EXPECT_LT(RunOne(lab, {65280 << 12, 0, 0}), 65535 << 12);
}

TEST(StageEvaluation, ParametricCurves) {
  IccCurveParams p{3, 2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0, 0};
  int32_t in[1] = {}, out[1] = {};
  const int32_t full = kOne428 - 1;
  in[0] = int32_t(std::lround(0.04045 * full));
  const double x = double(in[0]) / full;
  p.d = x; // exactly at d: the power segment
  EvaluateParametricCurve(p, 0, 28, 28, in, out);
  EXPECT_EQ(out[0], int32_t(std::trunc(std::pow(p.a * x + p.b, p.g) * full + 0.5)));
  // An inverse with c = 0 below the break point gives 0; a zero exponent becomes 1 and stays.
  IccCurveParams inverse{3, 0, 1, 0, 0, 0.5, 0, 0, 1};
  in[0] = full / 8;
  EvaluateParametricCurve(inverse, 0, 28, 28, in, out);
  EXPECT_EQ(inverse.g, 1);
  EXPECT_EQ(out[0], 0);
}

TEST(StageEvaluation, AdaptationsBetweenStages) {
  // Lab version 2 into a version-4 Lab stage: 257/256 on every channel.
  Pipeline p;
  p.Curve(kIccSpaceLab, {0, 65535}, 3).majorVersion = 2;
  p.Curve(kIccSpaceLab, {0, 65535}, 3).majorVersion = 4;
  const int32_t in = 1 << 27;
  const int32_t once = int32_t(std::trunc(65535 * (double(in) / 65535.0)));
  const int32_t rescaled = int32_t(int64_t(once) * 257 / 256);
  EXPECT_EQ(RunOne(p, {in, in, in}, 1), int32_t(std::trunc(65535 * (double(rescaled) / 65535.0))));

  // Gray stage in XYZ: 2 x Y into gray; gray out spread as 0.9642 g / 2, g / 2, 0.82491 g / 2.
  Pipeline gray;
  IccStageRecord& toGray = gray.Curve(kIccSpaceXyz, {0, 65535});
  toGray.outputSpace = kIccSpaceGray;
  IccStageRecord& fromGray = gray.Curve(kIccSpaceGray, {0, 65535});
  fromGray.outputSpace = kIccSpaceXyz;
  const int32_t y = 1 << 26;
  const int32_t g1 = int32_t(std::trunc(65535 * (double(2 * y) / 65535.0)));
  const int32_t g2 = int32_t(std::trunc(65535 * (double(g1) / 65535.0)));
  EXPECT_EQ(RunOne(gray, {0, y, 0}, 0), int32_t(std::trunc(g2 * 0.9642)) >> 1);
  EXPECT_EQ(RunOne(gray, {0, y, 0}, 1), g2 >> 1);
  EXPECT_EQ(RunOne(gray, {0, y, 0}, 2), int32_t(std::trunc(g2 * 0.82491)) >> 1);
}

TEST(StageEvaluation, LineByStagesWidthsAndMaxInk) {
  Pipeline p;
  p.Curve(kIccSpaceRgb, {0, 65535}, 3);
  const uint16_t in[3] = {0x0FFF, 0x0800, 0};
  uint16_t out[3] = {};
  // 12-bit samples are read as 16-bit words and shifted by 16.
  EXPECT_EQ(TransformLineByStages(p.List(), {12, 12, 3, 3}, 1, in, out), 0);
  EXPECT_NEAR(out[0], 0x0FFF, 1);
  EXPECT_NEAR(out[1], 0x0800, 1);
  EXPECT_EQ(TransformLineByStages(p.List(), {17, 8, 3, 3}, 1, in, out), kIccNullObject);
  EXPECT_EQ(TransformLineByStages(p.List(), {8, 8, 2, 3}, 1, in, out), kIccNullObject);
  IccStageList empty{0, nullptr};
  EXPECT_EQ(TransformLineByStages(empty, {8, 8, 3, 3}, 1, in, out), kIccEngine1800);

  // FindMaxInkNode keeps the first node of the largest sum; only 3-input 4-output CLUTs.
  std::vector<int32_t> nodes(8 * 4, 0);
  nodes[4 * 2 + 0] = 100, nodes[4 * 2 + 3] = 50;  // node 2: 150
  nodes[4 * 5 + 1] = 150;                        // node 5 ties: not kept
  Pipeline ink;
  ink.Clut(kIccSpaceLab, kIccSpaceCmyk, 3, 2, 4, nodes);
  MaxInkNode found{};
  ASSERT_EQ(FindMaxInkNode(ink.List(), &found), 0);
  EXPECT_EQ(found.c, 100);
  EXPECT_EQ(found.k, 50);
  EXPECT_EQ(found.total, 150);
  Pipeline wrongShape;
  wrongShape.Clut(kIccSpaceCmyk, kIccSpaceLab, 4, 2, 3, std::vector<int32_t>(48, 1));
  EXPECT_EQ(FindMaxInkNode(wrongShape.List(), &found), kIccBadStage);
  EXPECT_EQ(FindMaxInkNode(p.List(), &found), kIccBadStage);
}

TEST(StageEvaluation, RefusesRecordsThatMisfitTheirSpaces) {
  Pipeline p;
  p.Clut(kIccSpaceRgb, kIccSpaceRgb, 3, 2, 3, std::vector<int32_t>(24, 1)).gridSizes[1] = 1;
  std::vector<StageWork> work(1);
  EXPECT_EQ(PrepareStageWork(p.List(), work.data()), kIccBadStage);
  FreeStageWork(p.List(), work.data());
  Pipeline wide;
  wide.Clut(kIccSpaceRgb, kIccSpaceRgb, 3, 2, 5, std::vector<int32_t>(40, 1));
  EXPECT_EQ(PrepareStageWork(wide.List(), work.data()), kIccBadStage);
  FreeStageWork(wide.List(), work.data());
}

TEST(PcsConversions, EdgeValues) {
  uint16_t lab[3];
  const uint16_t white[3] = {31595, 32768, 27031};
  XyzToLab16(white, lab, 4);
  EXPECT_EQ(lab[0], 65535);
  EXPECT_EQ(lab[1], 0x8000);
  EXPECT_EQ(lab[2], 0x8000);
  const uint16_t under[3] = {31594, 32768, 27030};
  XyzToLab16(under, lab, 4);
  EXPECT_EQ(lab[1], 0x7FFF);
  const uint16_t red[3] = {65535, 0, 0};
  XyzToLab16(red, lab, 2);
  EXPECT_EQ(lab[1], 65280);
  uint16_t xyz[3];
  const uint16_t labWhite[3] = {65535, 0x8000, 0x8000};
  Lab16ToXyz16(labWhite, xyz, 4);
  EXPECT_EQ(xyz[0], 31594);
  EXPECT_EQ(xyz[1], 32768);
  EXPECT_EQ(xyz[2], 27030);
  EXPECT_NEAR(LabF(0.008856), 0.2068930344229638, 1e-6);
  EXPECT_NEAR(LabFInverse(LabF(0.008856)), 0.008856, 1e-6);

  // Fixed point: L truncated, a and b rounded; L above 100 is 100 on the way back.
  const int32_t whiteXyz[3] = {int32_t(0.9642 * (65535 << 11)), 65535 << 11, int32_t(0.82491 * (65535 << 11))};
  int32_t labFixed[3];
  XyzToLabFixed({27, 28, whiteXyz, labFixed}, 4);
  EXPECT_NEAR(labFixed[0], 65535 << 12, 1 << 12);
  EXPECT_NEAR(labFixed[1], int32_t(128.0 * (65535 << 12) / 255 + 0.5), 1 << 10);
  const int32_t over[3] = {70000 << 12, labFixed[1], labFixed[2]};
  const int32_t full[3] = {65535 << 12, labFixed[1], labFixed[2]};
  int32_t a[3], b[3];
  LabToXyzFixed({28, 27, over, a}, 4, 1);
  LabToXyzFixed({28, 27, full, b}, 4, 1);
  EXPECT_EQ(a[1], b[1]);

  // Equal black luminances leave the sample (v = 1).
  IccBlackPoint black{0, 1, 1000, 65536, 1000, 65536, 800, 65536};
  const int32_t sample[3] = {12345 << 11, 23456 << 11, 3456 << 11};
  int32_t scaled[3];
  ScaleBlackPoint(black, black, kIccSpaceXyz, {27, 27, sample, scaled}, 4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(scaled[i], sample[i], 1);
}

TEST(PcsConversions, MatrixPreparation) {
  IccFraction identity[9] = {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
  const IccFraction* rows[3] = {identity, identity + 3, identity + 6};
  IccFraction product[9];
  IccFraction* out[3] = {product, product + 3, product + 6};
  ASSERT_EQ(CombineMatrices(rows, rows, out), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(product[i].numerator, i % 4 == 0 ? 16384 : 0);
  // A zero row sum leaves that row; a zero denominator is refused.
  IccFraction zeroRow[9] = {{1, 1}, {-1, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
  const IccFraction* zr[3] = {zeroRow, zeroRow + 3, zeroRow + 6};
  ASSERT_EQ(CombineMatrices(zr, rows, out), 0);
  EXPECT_EQ(product[0].numerator, 16384);
  EXPECT_EQ(product[1].numerator, -16384);
  identity[4].denominator = 0;
  EXPECT_EQ(CombineMatrices(rows, rows, out), kIccNotSupported);
  identity[4].denominator = 1;

  // RGB to XYZ rows sum to the D50 white; XYZ to RGB maps D50 to 1 (truncated).
  IccFraction m[9] = {{4, 10}, {3, 10}, {2, 10}, {2, 10}, {7, 10}, {1, 10}, {0, 1}, {1, 10}, {7, 10}};
  IccFraction n[9];
  ASSERT_EQ(NormalizeRgbToXyzMatrix(m, n), 0);
  EXPECT_NEAR((n[0].numerator + double(n[1].numerator) + n[2].numerator) / (1 << 28), 0.9642, 1e-8);
  ASSERT_EQ(NormalizeXyzToRgbMatrix(m, n), 0);
  const double w = (0.9642 * n[0].numerator + n[1].numerator + 0.82491 * n[2].numerator) / (1 << 28);
  EXPECT_NEAR(w, 1.0, 1e-6);
}

TEST(Interpolation, FixedAndDoubleGrids) {
  std::vector<int32_t> values(3 * 3 * 3 * 3 * 4);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i * 97 % 65536);
  ClutStrides strides;
  DescribeClutStrides(1, GridDescriptor{2, 3, 16, values.data()}, &strides);
  int32_t out[4];
  const uint32_t top[4] = {65536, 65536, 65536, 65536}, zero[4] = {0, 0, 0, 0}, middle[4] = {32768, 32768, 32768, 32768};
  Interpolate4DFixed4(strides, top, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], values[values.size() - 4 + size_t(k)]);
  Interpolate4DFixed4(strides, zero, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], values[size_t(k)]);
  Interpolate4DFixed4(strides, middle, out);
  const size_t centre = ((1 * 3 + 1) * 3 + 1) * 3 + 1;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], values[centre * 4 + size_t(k)]);

  std::vector<int32_t> grid3(27 * 3);
  for (size_t i = 0; i < grid3.size(); ++i) grid3[i] = int32_t(i * 1000);
  double o[3];
  const double one[3] = {1, 1, 1};
  Interpolate3D(GridDescriptor{2, 3, 16, grid3.data()}, one, o);
  EXPECT_NEAR(o[2], grid3.back() / 65535.0, 1e-12);
  // A negative input extrapolates from the first cell (cell 0, negative fraction).
  const double below[3] = {-1.0, 0, 0};
  Interpolate3D(GridDescriptor{2, 3, 16, grid3.data()}, below, o);
  EXPECT_NEAR(o[0], (grid3[0] - 2 * (grid3[27] - grid3[0])) / 65535.0, 1e-9);

  const int32_t table[4] = {0, 100, 200, 300};
  EXPECT_EQ(InterpolateCurveValue(4, table, 256, 255, 0), 300);
  EXPECT_EQ(InterpolateCurveValue(4, table, 256, 255 * 3 / 4 + 1, 1), 300);
  EXPECT_EQ(InterpolateCurveValue(4, nullptr, 256, 3, 0), 0);
  EXPECT_EQ(InterpolateCurveValue(4, table, 1, 0, 0), 0);
}

} // namespace
} // namespace icc
