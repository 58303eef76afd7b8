// TransformLineByStages and EvaluateStages on records flattened from writer-made profiles agree
// with the double-precision reference evaluator within 4 codes at 16 bits (affine CLUTs).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "ProfileStages.h"
#include "icc/transform/PipelineSampling.h"
#include "testkit/ColordProfiles.h"
#include "testkit/IccReference.h"
#include "testkit/IccWriter.h"

namespace icc {
namespace {

namespace tw = testkit::icc;

// Output o of a node at inputs x (0..1): an affine map that stays inside 0..1.
double Affine(int o, const std::vector<double>& x) {
  double v = 0.05 + 0.02 * o;
  for (size_t i = 0; i < x.size(); ++i) v += (0.8 / double(x.size())) * ((i + size_t(o)) % 3 == 0 ? x[i] : 0.6 * x[i]);
  return v;
}

// Nodes in the ICC order: the last input varies fastest.
std::vector<uint16_t> AffineClut(const std::vector<int>& grids, int outputs) {
  const size_t inputs = grids.size();
  std::vector<uint16_t> values;
  std::vector<int> index(inputs, 0);
  size_t nodes = 1;
  for (int g : grids) nodes *= size_t(g);
  for (size_t n = 0; n < nodes; ++n) {
    std::vector<double> x(inputs);
    for (size_t i = 0; i < inputs; ++i) x[i] = index[i] / double(grids[i] - 1);
    for (int o = 0; o < outputs; ++o) values.push_back(uint16_t(std::lround(Affine(o, x) * 65535)));
    for (size_t i = inputs; i-- > 0;) {
      if (++index[i] < grids[i]) break;
      index[i] = 0;
    }
  }
  return values;
}

std::vector<uint16_t> AffineClut(int inputs, int grid, int outputs) {
  return AffineClut(std::vector<int>(size_t(inputs), grid), outputs);
}

std::vector<uint16_t> Ramp(int n, double gamma) {
  std::vector<uint16_t> t(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) t[size_t(j)] = uint16_t(std::lround(std::pow(j / double(n - 1), gamma) * 65535));
  return t;
}

tw::Bytes Mft2Link(const std::string& space, int channels, bool eightBit) {
  tw::LutTables lut;
  lut.inputs = lut.outputs = channels;
  lut.gridPoints = 5;
  for (int c = 0; c < channels; ++c) lut.inputTables.push_back(Ramp(256, 1.0 + 0.3 * c));
  lut.clut = AffineClut(channels, 5, channels);
  for (int c = 0; c < channels; ++c) lut.outputTables.push_back(Ramp(eightBit ? 256 : 2, 1.0));
  if (eightBit) {
    for (auto& t : lut.inputTables) for (auto& v : t) v = uint16_t(v >> 8);
    for (auto& v : lut.clut) v = uint16_t(v >> 8);
    for (auto& t : lut.outputTables) for (auto& v : t) v = uint16_t(v >> 8);
  }
  return tw::IccProfileWriter(2, "link", space, space).Tag("A2B0", eightBit ? tw::Mft1Tag(lut) : tw::Mft2Tag(lut)).Build();
}

tw::Bytes MabLink(const std::string& space, int channels, bool aToB = true, std::vector<int> grids = {}) {
  tw::LutAb lut;
  lut.inputs = lut.outputs = channels;
  std::vector<tw::Bytes> a, b, m;
  for (int c = 0; c < channels; ++c) {
    a.push_back(c % 2 ? tw::ParaTag(0, {1.8}) : tw::CurvTag(Ramp(64, 1.4)));
    b.push_back(tw::CurvTag({}));
    m.push_back(tw::ParaTag(0, {1.0}));
  }
  lut.a = a;
  lut.b = b;
  // M curves only: the element builder leaves an mAB matrix between device spaces out.
  if (channels == 3) lut.m = m;
  tw::LutClut clut;
  if (grids.empty()) grids.assign(size_t(channels), 5);
  clut.grid.assign(grids.begin(), grids.end());
  clut.values = AffineClut(grids, channels);
  lut.clut = clut;
  return tw::IccProfileWriter(4, "link", space, space).Tag("A2B0", tw::LutAbTag(lut, aToB)).Build();
}

// The tag's flattened records through the line walk and through sampling on a 9-point grid, each
// within `bound` codes of the reference.
void ExpectTagAgreement(const tw::Bytes& bytes, const char* tag, int inputs, int outputs, int bound, const char* what) {
  test::ProfileStages stages(bytes, tag);
  ASSERT_TRUE(stages.Ok()) << what;
  const testkit::iccref::Profile reference(bytes);
  ASSERT_TRUE(reference.Ok());
  std::mt19937 random(11);
  const int pixels = 200;
  std::vector<uint16_t> in(size_t(pixels * inputs)), out(size_t(pixels * outputs));
  for (auto& v : in) v = uint16_t(random());
  ASSERT_EQ(TransformLineByStages(stages.Stages(), {16, 16, inputs, outputs}, pixels, in.data(), out.data()), 0);
  int worst = 0;
  for (int p = 0; p < pixels; ++p) {
    std::vector<double> x(static_cast<size_t>(inputs)), y;
    for (int c = 0; c < inputs; ++c) x[size_t(c)] = in[size_t(p * inputs + c)] / 65535.0;
    ASSERT_TRUE(reference.EvalLut(tag, x, &y));
    for (int c = 0; c < outputs; ++c) {
      const int d = std::abs(int(out[size_t(p * outputs + c)]) - int(std::lround(y[size_t(c)] * 65535)));
      worst = std::max(worst, d);
    }
  }
  EXPECT_LE(worst, bound) << what << " line";

  const std::vector<int32_t> grids(size_t(inputs), 9);
  SamplingPlan plan{kGridUniform, 2, 16, grids.data(), {}};
  SampledClut clut{};
  ASSERT_EQ(EvaluateStages(plan, stages.Stages(), kEvalLine, &clut, 0), 0);
  worst = 0;
  size_t nodes = 1;
  for (int c = 0; c < inputs; ++c) nodes *= 9;
  std::vector<int> index(size_t(inputs), 0);
  for (size_t n = 0; n < nodes; ++n) {
    std::vector<double> x(static_cast<size_t>(inputs)), y;
    for (int c = 0; c < inputs; ++c) x[size_t(c)] = index[size_t(c)] / 8.0;
    reference.EvalLut(tag, x, &y);
    for (int c = 0; c < outputs; ++c) {
      worst = std::max(worst, std::abs(clut.values[n * size_t(outputs) + size_t(c)] - int(std::lround(y[size_t(c)] * 65535))));
    }
    for (int c = inputs - 1; c >= 0; --c) {
      if (++index[size_t(c)] < 9) break;
      index[size_t(c)] = 0;
    }
  }
  EXPECT_LE(worst, bound) << what << " sampled";
  FreeStageData(&clut);
}

void ExpectAgreement(const tw::Bytes& bytes, int channels, const char* what) {
  ExpectTagAgreement(bytes, "A2B0", channels, channels, 4, what);
}

TEST(ReferenceAgreement, FlattenedWriterProfilesMatchTheReference) {
  ExpectAgreement(Mft2Link("RGB ", 3, false), 3, "lut16 RGB");
  ExpectAgreement(Mft2Link("CMYK", 4, false), 4, "lut16 CMYK");
  ExpectAgreement(MabLink("RGB ", 3), 3, "mAB RGB with M curves");
  ExpectAgreement(MabLink("CMYK", 4), 4, "mAB CMYK");
  ExpectAgreement(Mft2Link("RGB ", 3, true), 3, "lut8 RGB");
  ExpectAgreement(MabLink("RGB ", 3, false), 3, "mBA RGB");
  // Unequal grid sizes: a corner of input k steps over the grids of the inputs after it, so a
  // stride built from the wrong end of the grid list reads other nodes than the reference.
  ExpectAgreement(MabLink("RGB ", 3, true, {2, 3, 7}), 3, "mAB RGB, grids 2 3 7");
  ExpectAgreement(MabLink("CMYK", 4, true, {3, 6, 4, 2}), 4, "mAB CMYK, grids 3 6 4 2");
  ExpectAgreement(MabLink("RGB ", 3, false, {7, 2, 3}), 3, "mBA RGB, grids 7 2 3");
}

} // namespace
} // namespace icc

namespace icc {
namespace {

// The writer's printer and abstract profiles, both directions, Lab and XYZ PCS. Their CLUTs hold a
// pseudo-random pattern (neighbouring nodes up to 65535 apart), so fixed-point rounding shows more
// than on smooth tables: the 28-bit interpolations stay within 16 codes, the CMYK fast path (four
// equal grids, 15-bit pair weights truncated, their sum up to 24/32768 short) within 48. A stage
// left out or a wrong space shows as thousands of codes.
TEST(ReferenceAgreement, PrinterAndAbstractProfilesMatchTheReference) {
  struct Case {
    int version;
    const char* space;
    const char* pcs;
    const char* tag;
    int bound;
  };
  const Case cases[] = {
      {2, "RGB ", "Lab ", "A2B0", 16}, {2, "RGB ", "XYZ ", "B2A0", 16}, {2, "CMYK", "Lab ", "A2B0", 48},
      {2, "CMYK", "Lab ", "B2A0", 16}, {4, "RGB ", "Lab ", "A2B0", 16}, {4, "RGB ", "Lab ", "B2A0", 16},
      {4, "RGB ", "XYZ ", "A2B0", 16}, {4, "RGB ", "Lab ", "A2B1", 16}, {4, "CMYK", "Lab ", "A2B0", 16},
      {4, "CMYK", "Lab ", "B2A0", 16}, {4, "CMYK", "XYZ ", "A2B0", 16}, {4, "CMYK", "XYZ ", "B2A0", 16},
      {4, "CMYK", "Lab ", "A2B1", 48},
  };
  for (const Case& c : cases) {
    const int device = std::string(c.space) == "CMYK" ? 4 : 3;
    const bool toPcs = c.tag[0] == 'A';
    const std::string what = "v" + std::to_string(c.version) + " " + c.space + c.pcs + " " + c.tag;
    ExpectTagAgreement(tw::PrinterProfile(c.version, c.space, c.pcs), c.tag, toPcs ? device : 3, toPcs ? 3 : device,
                       c.bound, what.c_str());
  }
  // Lab to Lab, the version-4 one through an mAB matrix on the Lab encoding.
  ExpectTagAgreement(tw::AbstractProfile(2), "A2B0", 3, 3, 16, "v2 abstract");
  ExpectTagAgreement(tw::AbstractProfile(4), "A2B0", 3, 3, 16, "v4 abstract");
}

} // namespace
} // namespace icc

namespace icc {
namespace {

// A matrix/TRC side (curves, then the colorant matrix) against the reference's XYZ, in the 16-bit
// XYZ encoding (1.0 at 0x8000).
void ExpectMatrixTrcAgreement(const tw::Bytes& bytes, int bound, const std::string& what) {
  test::ProfileStages stages(bytes, "TRC ");
  ASSERT_TRUE(stages.Ok()) << what;
  const testkit::iccref::Profile reference(bytes);
  std::mt19937 random(5);
  const int pixels = 300;
  std::vector<uint16_t> in(size_t(pixels * 3)), out(in.size());
  for (auto& v : in) v = uint16_t(random());
  ASSERT_EQ(TransformLineByStages(stages.Stages(), {16, 16, 3, 3}, pixels, in.data(), out.data()), 0);
  int worst = 0;
  for (int p = 0; p < pixels; ++p) {
    double rgb[3], xyz[3];
    for (int c = 0; c < 3; ++c) rgb[c] = in[size_t(p * 3 + c)] / 65535.0;
    ASSERT_TRUE(reference.EvalMatrixTrc(rgb, xyz));
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(out[size_t(p * 3 + c)]) - int(std::lround(xyz[c] * 32768))));
  }
  EXPECT_LE(worst, bound) << what;
}

// Curv tables span their entries over n - 1 intervals: a 16-entry table read over n would be off by
// thousands of codes, a 256-entry one by a hundred. The writer's colorants add up to 0.9643 and
// 0.8251, not D50, and the stage walk maps RGB white onto D50: up to 8 codes there.
TEST(ReferenceAgreement, MatrixTrcSidesMatchTheReference) {
  ExpectMatrixTrcAgreement(tw::MatrixTrcProfile(2, tw::ParaTag(0, {2.2})), 8, "gamma 2.2");
  ExpectMatrixTrcAgreement(tw::MatrixTrcProfile(4, tw::ParaTag(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})), 8,
                           "sRGB function");
  ExpectMatrixTrcAgreement(tw::MatrixTrcProfile(2, tw::CurvTag(tw::SampleCurve(256, 1))), 8, "256-entry curv");
  ExpectMatrixTrcAgreement(tw::MatrixTrcProfile(2, tw::CurvTag(tw::SampleCurve(16, 2))), 8, "16-entry curv");
  ExpectMatrixTrcAgreement(tw::MatrixTrcProfile(2, tw::CurvTag({0x0233})), 8, "one-entry curv (gamma 2.2)");
  if (!tw::HaveColordProfiles()) return;
  for (const char* name : {"sRGB.icc", "AdobeRGB1998.icc", "ProPhotoRGB.icc", "Rec709.icc"}) {
    const tw::Bytes bytes = tw::ReadColordProfile(name);
    ASSERT_FALSE(bytes.empty()) << name << ": run scripts/test.sh, which fetches the colord profiles";
    ExpectMatrixTrcAgreement(bytes, 2, name);
  }
}

} // namespace
} // namespace icc
