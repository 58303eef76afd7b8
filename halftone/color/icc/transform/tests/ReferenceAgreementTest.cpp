// TransformLineByStages and EvaluateStages on records flattened from writer-made profiles agree
// with the double-precision reference evaluator within 4 codes at 16 bits (affine CLUTs).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ProfileStages.h"
#include "icc/transform/PipelineSampling.h"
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

std::vector<uint16_t> AffineClut(int inputs, int grid, int outputs) {
  std::vector<uint16_t> values;
  std::vector<int> index(size_t(inputs), 0);
  size_t nodes = 1;
  for (int i = 0; i < inputs; ++i) nodes *= size_t(grid);
  for (size_t n = 0; n < nodes; ++n) {
    std::vector<double> x(static_cast<size_t>(inputs));
    for (int i = 0; i < inputs; ++i) x[size_t(i)] = index[size_t(i)] / double(grid - 1);
    for (int o = 0; o < outputs; ++o) values.push_back(uint16_t(std::lround(Affine(o, x) * 65535)));
    for (int i = inputs - 1; i >= 0; --i) {
      if (++index[size_t(i)] < grid) break;
      index[size_t(i)] = 0;
    }
  }
  return values;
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

tw::Bytes MabLink(const std::string& space, int channels, bool aToB = true) {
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
  clut.grid.assign(size_t(channels), 5);
  clut.values = AffineClut(channels, 5, channels);
  lut.clut = clut;
  return tw::IccProfileWriter(4, "link", space, space).Tag("A2B0", tw::LutAbTag(lut, aToB)).Build();
}

void ExpectAgreement(const tw::Bytes& bytes, int channels, const char* what) {
  test::ProfileStages stages(bytes, "A2B0");
  ASSERT_TRUE(stages.Ok()) << what;
  const testkit::iccref::Profile reference(bytes);
  ASSERT_TRUE(reference.Ok());
  std::mt19937 random(11);
  const int pixels = 200;
  std::vector<uint16_t> in(size_t(pixels * channels)), out(in.size());
  for (auto& v : in) v = uint16_t(random());
  ASSERT_EQ(TransformLineByStages(stages.Stages(), {16, 16, channels, channels}, pixels, in.data(), out.data()), 0);
  int worst = 0;
  for (int p = 0; p < pixels; ++p) {
    std::vector<double> x(static_cast<size_t>(channels)), y;
    for (int c = 0; c < channels; ++c) x[size_t(c)] = in[size_t(p * channels + c)] / 65535.0;
    ASSERT_TRUE(reference.EvalLut("A2B0", x, &y));
    for (int c = 0; c < channels; ++c) {
      const int d = std::abs(int(out[size_t(p * channels + c)]) - int(std::lround(y[size_t(c)] * 65535)));
      worst = std::max(worst, d);
    }
  }
  EXPECT_LE(worst, 4) << what << " line";

  const std::vector<int32_t> grids(size_t(channels), 9);
  SamplingPlan plan{kGridUniform, 2, 16, grids.data(), {}};
  SampledClut clut{};
  ASSERT_EQ(EvaluateStages(plan, stages.Stages(), kEvalLine, &clut, 0), 0);
  worst = 0;
  size_t nodes = 1;
  for (int c = 0; c < channels; ++c) nodes *= 9;
  std::vector<int> index(size_t(channels), 0);
  for (size_t n = 0; n < nodes; ++n) {
    std::vector<double> x(static_cast<size_t>(channels)), y;
    for (int c = 0; c < channels; ++c) x[size_t(c)] = index[size_t(c)] / 8.0;
    reference.EvalLut("A2B0", x, &y);
    for (int c = 0; c < channels; ++c) {
      worst = std::max(worst, std::abs(clut.values[n * size_t(channels) + size_t(c)] - int(std::lround(y[size_t(c)] * 65535))));
    }
    for (int c = channels - 1; c >= 0; --c) {
      if (++index[size_t(c)] < 9) break;
      index[size_t(c)] = 0;
    }
  }
  EXPECT_LE(worst, 4) << what << " sampled";
  FreeStageData(&clut);
}

TEST(ReferenceAgreement, FlattenedWriterProfilesMatchTheReference) {
  ExpectAgreement(Mft2Link("RGB ", 3, false), 3, "lut16 RGB");
  ExpectAgreement(Mft2Link("CMYK", 4, false), 4, "lut16 CMYK");
  ExpectAgreement(MabLink("RGB ", 3), 3, "mAB RGB with M curves");
  ExpectAgreement(MabLink("CMYK", 4), 4, "mAB CMYK");
  ExpectAgreement(Mft2Link("RGB ", 3, true), 3, "lut8 RGB");
  ExpectAgreement(MabLink("RGB ", 3, false), 3, "mBA RGB");
}

} // namespace
} // namespace icc
