// What a context makes of a transform beyond its engine: the input curve tables (with the
// version-2 Lab rule for L*), the output curve tables of a lut, and the direct path's samples per
// pixel, taken from the layouts.
#include <gtest/gtest.h>

#include <vector>

#include "LinkSupport.h"

namespace icc {
namespace {

using test::Create;
using test::OpenedProfile;
namespace tw = testkit::icc;

// 16-bit Lab in machine order, its layout Lab.
constexpr int32_t kLabWideFormat = 14;

struct ContextCurves {
  uint16_t l, a; // channels 0 and 1 of the 16-bit input tables at one sample
  int32_t lastL, lastA; // the curve set's last entries
};

// The input curve tables of a context on an abstract Lab profile's transform, at sample j.
ContextCurves InputCurvesAt(int32_t version, int32_t j) {
  OpenedProfile abstract(tw::AbstractProfile(version));
  EXPECT_EQ(abstract.opened(), 0);
  int32_t result = -1;
  test::TransformPtr t = Create({{abstract.get(), 0}}, 2, kIccOptInputCurves, &result);
  EXPECT_EQ(result, 0);
  if (!t || !t->inputCurves) return {};
  EXPECT_EQ(t->inputSpace, kIccSpaceLab);
  const IccLineFormat f{1, 1, 6, 6, kLabWideFormat, 3, kLabWideFormat, 3};
  IccContext* context = nullptr;
  EXPECT_EQ(IccCreateContext(t.get(), &f, kIccContextInputCurves, &context), 0);
  if (!context || !context->engine || !context->engine->setup.inCurves) return {};
  const IccCurveTables& tables = *context->engine->setup.inCurves;
  EXPECT_TRUE(tables.wide);
  const IccCurveSet& set = *t->inputCurves;
  const ContextCurves c{static_cast<const uint16_t*>(tables.tables[0])[j], static_cast<const uint16_t*>(tables.tables[1])[j],
                        set.tables[0][set.entryCounts[0] - 1], set.tables[1][set.entryCounts[1] - 1]};
  IccDeleteContext(context);
  return c;
}

TEST(ContextCurvesTest, VersionTwoLabInputReachesTheLastLEntryAtLStarHundred) {
  constexpr int32_t kLStar100 = 0xFF00;
  const ContextCurves v2 = InputCurvesAt(2, kLStar100), v4 = InputCurvesAt(4, kLStar100);
  EXPECT_EQ(v2.l, uint16_t(v2.lastL)) << "version 2: L* 100 is the curve's end";
  EXPECT_LT(v2.a, uint16_t(v2.lastA)) << "a* keeps the plain rule";
  EXPECT_LT(v4.l, uint16_t(v4.lastL)) << "version 4 puts L* 100 at 0xFFFF";
  // Both versions agree at the ends of the table.
  EXPECT_EQ(InputCurvesAt(2, 0xFFFF).l, InputCurvesAt(4, 0xFFFF).l);
  EXPECT_EQ(InputCurvesAt(2, 0).l, InputCurvesAt(4, 0).l);
}

// An identity lut16 RGB link, its input and output tables 256-entry ramps.
tw::Bytes IdentityRampLink() {
  tw::LutTables lut;
  std::vector<uint16_t> ramp;
  for (int i = 0; i < 256; ++i) ramp.push_back(uint16_t(i * 257));
  lut.inputTables.assign(3, ramp);
  lut.outputTables.assign(3, ramp);
  for (int node = 0; node < 8; ++node)
    for (int c = 0; c < 3; ++c) lut.clut.push_back(uint16_t((node >> (2 - c) & 1) * 65535));
  return tw::IccProfileWriter(2, "link", "RGB ", "RGB ").Tag("A2B0", tw::Mft2Tag(lut)).Build();
}

// The output tables read alike whether sampled into the table or kept as the output curve set
// (option 0x400 with context flag 0x400): both spread their entries over n - 1 intervals.
TEST(ContextCurvesTest, LutOutputTablesReadTheSameInTheTableAndAsTheOutputCurveSet) {
  OpenedProfile link(IdentityRampLink());
  ASSERT_EQ(link.opened(), 0);
  const std::vector<uint16_t> in = {16384, 32768, 49152, 0, 65535, 1000, 30000, 60000, 65280};
  constexpr int32_t kRgbWideFormat = 4;
  int32_t result = -1;
  test::TransformPtr sampled = Create({{link.get(), 0}}, 1, kIccOptNoGrayCorrection, &result);
  ASSERT_EQ(result, 0);
  test::TransformPtr kept = Create({{link.get(), 0}}, 1, kIccOptNoGrayCorrection | kIccOptOutputCurves, &result);
  ASSERT_EQ(result, 0);
  ASSERT_NE(kept->outputCurves, nullptr);
  EXPECT_EQ(kept->outputCurves->interpretation, 1) << "the lut's own output tables, not an identity set";
  const std::vector<uint16_t> a = test::RunFormats(sampled.get(), kRgbWideFormat, 3, kRgbWideFormat, 3, 16, in);
  const std::vector<uint16_t> b =
      test::RunFormats(kept.get(), kRgbWideFormat, 3, kRgbWideFormat, 3, 16, in, kIccContextOutputCurves);
  ASSERT_EQ(a.size(), in.size());
  ASSERT_EQ(b.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_NEAR(a[i], in[i], 1) << "sampled, at " << in[i];
    EXPECT_NEAR(b[i], in[i], 1) << "output curve set, at " << in[i];
  }
}

// A level-3 transform converts through the stage walk; pixels lie as far apart as the layouts'
// samples, whatever channel counts the caller gives.
std::vector<uint8_t> DirectLine(IccTransform* t, const IccLineFormat& f, const std::vector<uint8_t>& in) {
  IccContext* context = nullptr;
  EXPECT_EQ(IccCreateContext(t, &f, 0, &context), 0);
  std::vector<uint8_t> out(size_t(f.outputStride), 0xEE);
  if (context == nullptr) return {};
  EXPECT_EQ(context->engine, nullptr);
  EXPECT_EQ(IccTransformLines(context, 1, in.data(), out.data()), 0);
  IccDeleteContext(context);
  return out;
}

tw::Bytes SixColourLink() {
  return tw::IccProfileWriter(2, "link", "RGB ", "6CLR").Tag("A2B0", tw::Mft2Tag(tw::SampleLut(3, 6, 5, 16))).Build();
}

TEST(ContextCurvesTest, DirectPathStepsOverEverySampleOfPaddedAndNColourLayouts) {
  OpenedProfile rgbToCmyk(tw::LinkProfile(2, "RGB ", "CMYK")), rgbTo6(SixColourLink());
  ASSERT_EQ(rgbToCmyk.opened(), 0);
  ASSERT_EQ(rgbTo6.opened(), 0);
  const std::vector<uint8_t> rgb = {0, 0, 0, 255, 255, 255, 30, 160, 90};
  constexpr int32_t kPixels = 3;
  // RGBX (format 18): the pad after each pixel is skipped, not read as the next pixel's red.
  std::vector<uint8_t> rgbx;
  for (int32_t p = 0; p < kPixels; ++p) {
    rgbx.insert(rgbx.end(), rgb.begin() + 3 * p, rgb.begin() + 3 * p + 3);
    rgbx.push_back(0x77);
  }
  int32_t result = -1;
  test::TransformPtr cmyk = Create({{rgbToCmyk.get(), 0}}, 3, 0, &result);
  ASSERT_EQ(result, 0);
  const std::vector<uint8_t> plain = DirectLine(cmyk.get(), {kPixels, 1, 9, 12, 0, 3, 9, 4}, rgb);
  const std::vector<uint8_t> padded = DirectLine(cmyk.get(), {kPixels, 1, 12, 12, 18, 3, 9, 4}, rgbx);
  EXPECT_EQ(padded, plain);
  EXPECT_NE(plain, std::vector<uint8_t>(12, 0xEE));

  // 6CLR out (six samples a pixel) with the caller's count 7: still six a pixel.
  test::TransformPtr six = Create({{rgbTo6.get(), 0}}, 3, 0, &result);
  ASSERT_EQ(result, 0);
  constexpr int32_t kSixFormat = 40; // 6CLR, 8-bit
  const std::vector<uint8_t> tight = DirectLine(six.get(), {kPixels, 1, 9, 18, 0, 3, kSixFormat, 6}, rgb);
  const std::vector<uint8_t> wider = DirectLine(six.get(), {kPixels, 1, 9, 21, 0, 3, kSixFormat, 7}, rgb);
  ASSERT_EQ(wider.size(), 21u);
  EXPECT_EQ(std::vector<uint8_t>(wider.begin(), wider.begin() + 18), tight);
  EXPECT_EQ(std::vector<uint8_t>(wider.begin() + 18, wider.end()), std::vector<uint8_t>(3, 0xEE));
  // White takes no colorant through either link; the third pixel takes some.
  EXPECT_NE(std::vector<uint8_t>(tight.begin() + 12, tight.end()), std::vector<uint8_t>(6, 0));
}

} // namespace
} // namespace icc
