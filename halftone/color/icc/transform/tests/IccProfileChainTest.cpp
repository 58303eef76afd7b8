// Linking several profiles: stage kinds by the sides' kinds and the level, matrix-shaper and
// direct stages against the reference evaluator, sampled chains of affine profiles composed
// exactly, white points of absolute colorimetric sides, intent 3 on a lone profile, and links
// from the n-colour spaces of up to 15 channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "LinkSupport.h"
#include "testkit/IccReference.h"

namespace icc {
namespace {

using test::Create;
using test::OpenedProfile;
using test::RunFormats;
namespace tw = testkit::icc;

// An affine map per output, inside 0.1..0.9 for inputs in 0..1.
double AffineOut(int seed, int o, const std::vector<double>& x) {
  double v = 0.1;
  for (size_t i = 0; i < x.size(); ++i) v += 0.8 / double(x.size()) * (((i + size_t(o) + size_t(seed)) % 3 + 1) / 3.0) * x[i];
  return v;
}

tw::Bytes AffineMft2(int inputs, int outputs, int grid, int seed) {
  tw::LutTables lut;
  lut.inputs = inputs;
  lut.outputs = outputs;
  lut.gridPoints = grid;
  lut.inputTables.assign(size_t(inputs), {0, 65535});
  lut.outputTables.assign(size_t(outputs), {0, 65535});
  size_t nodes = 1;
  for (int i = 0; i < inputs; ++i) nodes *= size_t(grid);
  std::vector<double> x(static_cast<size_t>(inputs));
  for (size_t n = 0; n < nodes; ++n) {
    size_t rest = n;
    for (int i = inputs - 1; i >= 0; --i) {
      x[size_t(i)] = double(rest % size_t(grid)) / (grid - 1);
      rest /= size_t(grid);
    }
    for (int o = 0; o < outputs; ++o) lut.clut.push_back(uint16_t(std::lround(AffineOut(seed, o, x) * 65535)));
  }
  return tw::Mft2Tag(lut);
}

int Channels(const std::string& space) { return space == "CMYK" ? 4 : space == "GRAY" ? 1 : 3; }

// An RGB link through an mAB CLUT of the given grid sizes (one byte a value, all mid-grey).
tw::Bytes MabGridLink(const std::vector<uint8_t>& grids) {
  tw::LutAb lut;
  tw::LutClut clut;
  clut.grid = grids;
  clut.precision = 1;
  size_t nodes = 3;
  for (uint8_t g : grids) nodes *= g;
  clut.values.assign(nodes, 128);
  lut.clut = clut;
  return tw::IccProfileWriter(4, "link", "RGB ", "RGB ").Tag("A2B0", tw::LutAbTag(lut, true)).Build();
}

tw::Bytes AffinePrinter(const std::string& space, int seed) {
  const int n = Channels(space);
  return tw::IccProfileWriter(2, "prtr", space, "Lab ")
      .Tag("wtpt", tw::XyzTag({{0.9642, 1.0, 0.8249}}))
      .Tag("A2B0", AffineMft2(n, 3, 5, seed))
      .Tag("B2A0", AffineMft2(3, n, 5, seed + 1))
      .Build();
}

tw::Bytes AffineAbstract(int seed) {
  return tw::IccProfileWriter(2, "abst", "Lab ", "Lab ").Tag("A2B0", AffineMft2(3, 3, 5, seed)).Build();
}

tw::Bytes MatrixTrcWithWhite(double x, double y, double z) {
  return tw::IccProfileWriter(2, "mntr", "RGB ", "XYZ ")
      .Tag("wtpt", tw::XyzTag({{x, y, z}}))
      .Tag("rXYZ", tw::XyzTag({{0.4361, 0.2225, 0.0139}}))
      .Tag("gXYZ", tw::XyzTag({{0.3851, 0.7169, 0.0971}}))
      .Tag("bXYZ", tw::XyzTag({{0.1431, 0.0606, 0.7141}}))
      .Tag("rTRC", tw::ParaTag(0, {2.2}))
      .SharedTag("gTRC", "rTRC")
      .SharedTag("bTRC", "rTRC")
      .Build();
}

int32_t PixelFormat(int channels, int bits) {
  if (channels == 4) return bits == 8 ? 9 : 11;
  if (channels == 1) return bits == 8 ? 15 : 21;
  return bits == 8 ? 0 : 4;
}

std::vector<uint16_t> RandomLine(int pixels, int channels, int bits, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint16_t> v(size_t(pixels) * size_t(channels));
  for (auto& s : v) s = uint16_t(random() % (bits == 8 ? 256u : 65536u));
  return v;
}

TEST(IccProfileChainTest, StageKindsFollowTheSidesAndTheLevel) {
  OpenedProfile display(tw::MatrixTrcProfile(2, tw::ParaTag(0, {2.2})));
  OpenedProfile display4(tw::MatrixTrcProfile(4, tw::CurvTag(tw::SampleCurve(256, 1))));
  OpenedProfile gray(tw::GrayProfile(2));
  OpenedProfile rgbPrinter(AffinePrinter("RGB ", 0));
  OpenedProfile cmykPrinter(AffinePrinter("CMYK", 3));
  OpenedProfile link(tw::LinkProfile(2, "RGB ", "RGB "));
  OpenedProfile cmykLink(tw::LinkProfile(2, "CMYK", "CMYK"));
  OpenedProfile warm(MatrixTrcWithWhite(0.95, 1.0, 0.70));
  OpenedProfile narrow(MabGridLink({60, 2, 2})), fine(MabGridLink({21, 21, 21}));
  for (const OpenedProfile* p :
       {&warm, &display, &display4, &gray, &rgbPrinter, &cmykPrinter, &link, &cmykLink, &narrow, &fine})
    ASSERT_EQ(p->opened(), 0);
  struct Case {
    const char* what;
    std::vector<IccProfileEntry> entries;
    int32_t level;
    int32_t kind, samplingLevel, grid; // grid 0: not sampled
  } cases[] = {
      {"two matrix/TRC", {{display.get(), 0}, {display4.get(), 0}}, 1, kIccStageMatrixShaper, 1, 0},
      {"one matrix/TRC", {{display.get(), 0}}, 2, kIccStageMatrixShaper, 2, 0},
      {"absolute on one side", {{warm.get(), 3}, {display4.get(), 0}}, 1, kIccStageSampled, 1, 17},
      {"gray first", {{gray.get(), 0}, {display.get(), 0}}, 1, kIccStageGray, 1, 0},
      {"gray second", {{display.get(), 0}, {gray.get(), 0}}, 1, kIccStageSampled, 1, 17},
      {"gray pair", {{gray.get(), 0}, {gray.get(), 0}}, 2, kIccStageGray, 2, 0},
      {"level 3", {{display.get(), 0}, {rgbPrinter.get(), 0}}, 3, kIccStageDirect, 3, 0},
      {"LUT sides", {{rgbPrinter.get(), 0}, {cmykPrinter.get(), 0}}, 2, kIccStageSampled, 2, 17},
      {"three profiles", {{display.get(), 0}, {rgbPrinter.get(), 1}, {display4.get(), 0}}, 0, kIccStageSampled, 1, 17},
      {"RGB link at level 0", {{link.get(), 0}}, 0, kIccStageSampled, 0, 33},
      {"CMYK link at level 0", {{cmykLink.get(), 0}}, 0, kIccStageSampled, 0, 33},
      {"CMYK link at level 2", {{cmykLink.get(), 0}}, 2, kIccStageSampled, 2, 17},
      // Level 4 samples on the profile's own grid: one backed by every input of its CLUT.
      {"mAB grids 21 21 21 at level 4", {{fine.get(), 0}}, 4, kIccStageSampled, 4, 21},
      {"mAB grids 60 2 2 at level 4", {{narrow.get(), 0}}, 4, kIccStageSampled, 4, 17},
  };
  for (const Case& c : cases) {
    int32_t result = -1;
    test::TransformPtr t = Create(c.entries, c.level, kIccOptNoGrayCorrection, &result);
    ASSERT_EQ(result, 0) << c.what;
    EXPECT_EQ(t->stage->kind, c.kind) << c.what;
    EXPECT_EQ(t->samplingLevel, c.samplingLevel) << c.what;
    if (c.grid && t->stage->kind == kIccStageSampled) {
      EXPECT_EQ(t->stage->clut.gridSizes[0], c.grid) << c.what;
    }
  }
}

TEST(IccProfileChainTest, SrgbToAdobeRgbIsAMatrixShaperWithinTwoCodes) {
  if (!tw::HaveColordProfiles()) return;
  const tw::Bytes srgbBytes = test::ColordProfile("sRGB.icc"), adobeBytes = test::ColordProfile("AdobeRGB1998.icc");
  ASSERT_FALSE(srgbBytes.empty() || adobeBytes.empty()) << "run scripts/test.sh, which fetches the colord profiles";
  OpenedProfile srgb(srgbBytes), adobe(adobeBytes);
  const testkit::iccref::Profile srgbRef(srgbBytes), adobeRef(adobeBytes);
  // AdobeRGB's inverse: its matrix from the unit colours and its pure gamma from a half.
  double m[9], half[3];
  for (int c = 0; c < 3; ++c) {
    double rgb[3] = {0, 0, 0}, xyz[3];
    rgb[c] = 1;
    adobeRef.EvalMatrixTrc(rgb, xyz);
    for (int r = 0; r < 3; ++r) m[r * 3 + c] = xyz[r];
  }
  const double h[3] = {0.5, 0, 0};
  adobeRef.EvalMatrixTrc(h, half);
  const double gamma = std::log(half[0] / m[0]) / std::log(0.5);
  double inv[9];
  ASSERT_EQ(IccInvert3x3(m, inv), 1);
  const auto reference = [&](const double rgb[3], double out[3]) {
    double xyz[3];
    srgbRef.EvalMatrixTrc(rgb, xyz);
    for (int r = 0; r < 3; ++r) {
      const double lin = inv[r * 3] * xyz[0] + inv[r * 3 + 1] * xyz[1] + inv[r * 3 + 2] * xyz[2];
      out[r] = std::pow(std::clamp(lin, 0.0, 1.0), 1 / gamma);
    }
  };
  for (int32_t level : {1, 3}) {
    int32_t result = -1;
    test::TransformPtr t = Create({{srgb.get(), 0}, {adobe.get(), 0}}, level, kIccOptBlackHandling, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(t->stage->kind, level == 1 ? kIccStageMatrixShaper : kIccStageDirect);
    const std::vector<uint16_t> in = RandomLine(300, 3, 8, 7);
    const std::vector<uint16_t> out = RunFormats(t.get(), 0, 3, 0, 3, 8, in);
    ASSERT_EQ(out.size(), in.size());
    int worst = 0;
    for (size_t p = 0; p < in.size(); p += 3) {
      const double rgb[3] = {in[p] / 255.0, in[p + 1] / 255.0, in[p + 2] / 255.0};
      double want[3];
      reference(rgb, want);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(out[p + size_t(c)]) - int(std::lround(want[c] * 255))));
    }
    EXPECT_LE(worst, 2) << "level " << level;
  }
}

// Affine profiles compose into an affine map, which a sampled table holds exactly.
TEST(IccProfileChainTest, SampledChainsOfAffineProfilesMatchTheComposedReference) {
  const tw::Bytes rgbBytes = AffinePrinter("RGB ", 0), cmykBytes = AffinePrinter("CMYK", 4), abstractBytes = AffineAbstract(2);
  OpenedProfile rgb(rgbBytes), cmyk(cmykBytes), abstract(abstractBytes);
  const testkit::iccref::Profile rgbRef(rgbBytes), cmykRef(cmykBytes), abstractRef(abstractBytes);
  struct Case {
    const char* what;
    bool throughAbstract;
    int32_t level;
  } cases[] = {{"two printers", false, 2}, {"printer, abstract, printer", true, 2}, {"two printers, level 4", false, 4}};
  for (const Case& c : cases) {
    std::vector<IccProfileEntry> entries{{rgb.get(), 0}};
    if (c.throughAbstract) entries.push_back({abstract.get(), 0});
    entries.push_back({cmyk.get(), 0});
    int32_t result = -1;
    test::TransformPtr t = Create(entries, c.level, kIccOptNoGrayCorrection, &result);
    ASSERT_EQ(result, 0) << c.what;
    ASSERT_EQ(t->stage->kind, kIccStageSampled);
    for (int bits : {8, 16}) {
      const std::vector<uint16_t> in = RandomLine(120, 3, bits, uint32_t(bits));
      const std::vector<uint16_t> out = RunFormats(t.get(), PixelFormat(3, bits), 3, PixelFormat(4, bits), 4, bits, in);
      ASSERT_EQ(out.size(), in.size() / 3 * 4);
      const double top = bits == 8 ? 255 : 65535;
      int worst = 0;
      for (size_t p = 0; p < in.size() / 3; ++p) {
        std::vector<double> x{in[3 * p] / top, in[3 * p + 1] / top, in[3 * p + 2] / top}, lab, lab2, y;
        ASSERT_TRUE(rgbRef.EvalLut("A2B0", x, &lab));
        if (c.throughAbstract) {
          ASSERT_TRUE(abstractRef.EvalLut("A2B0", lab, &lab2));
          lab = lab2;
        }
        ASSERT_TRUE(cmykRef.EvalLut("B2A0", lab, &y));
        for (int k = 0; k < 4; ++k)
          worst = std::max(worst, std::abs(int(out[4 * p + size_t(k)]) - int(std::lround(y[size_t(k)] * top))));
      }
      EXPECT_LE(worst, bits == 8 ? 1 : 4) << c.what << ", " << bits << " bits";
    }
  }
}

const IccStageRecord* FindRecord(const IccTransform& t, int32_t type, int32_t* count) {
  const IccStageRecord* found = nullptr;
  *count = 0;
  for (int32_t i = 0; i < t.stage->records.count; ++i)
    if (t.stage->records.records[i].type == type) {
      found = &t.stage->records.records[i];
      ++*count;
    }
  return found;
}

double Factor(const IccFraction& f) { return double(f.numerator) / f.denominator; }

TEST(IccProfileChainTest, AbsoluteSidesAdaptBetweenTheirWhites) {
  OpenedProfile warm(MatrixTrcWithWhite(0.95, 1.0, 0.70)), cool(MatrixTrcWithWhite(0.90, 1.0, 0.95));
  ASSERT_EQ(warm.opened(), 0);
  ASSERT_EQ(cool.opened(), 0);
  struct Case {
    const char* what;
    std::vector<IccProfileEntry> entries;
    uint32_t flags;
    int32_t whites;
    double x, y, z; // the one white record's factors
  } cases[] = {
      // One white record from the first side's white to the second's.
      {"both absolute", {{warm.get(), 3}, {cool.get(), 3}}, kIccOptBlackHandling, 1, 0.95 / 0.90, 1.0, 0.70 / 0.95},
      {"source absolute", {{warm.get(), 3}, {cool.get(), 1}}, kIccOptBlackHandling, 1, 0.95 / 0.9642, 1.0, 0.70 / 0.8249},
      {"destination absolute", {{warm.get(), 1}, {cool.get(), 3}}, kIccOptBlackHandling, 1, 0.9642 / 0.90, 1.0, 0.8249 / 0.95},
      {"relative", {{warm.get(), 1}, {cool.get(), 1}}, kIccOptBlackHandling, 0, 0, 0, 0},
      // A lone device-to-PCS side has no next side: its white adapts to the D50 default.
      {"lone absolute side", {{warm.get(), 3}}, kIccOptDeviceToPcs, 1, 0.95 / 0.9642, 1.0, 0.70 / 0.8249},
  };
  for (const Case& c : cases) {
    int32_t result = -1;
    std::vector<IccProfileEntry> entries = c.entries;
    test::TransformPtr t = Create(entries, 3, c.flags, &result);
    ASSERT_EQ(result, 0) << c.what;
    ASSERT_EQ(t->stage->kind, kIccStageDirect);
    int32_t count = 0;
    const IccStageRecord* white = FindRecord(*t, kIccStageWhiteScale, &count);
    EXPECT_EQ(count, c.whites) << c.what;
    if (white) {
      EXPECT_NEAR(Factor(white->factors[0]), c.x, 2e-4) << c.what;
      EXPECT_NEAR(Factor(white->factors[1]), c.y, 2e-4) << c.what;
      EXPECT_NEAR(Factor(white->factors[2]), c.z, 2e-4) << c.what;
    }
  }
  // Intent 3 on one profile without a one-way option is linked as intent 1, in the caller's array.
  std::vector<IccProfileEntry> lone{{warm.get(), 3}};
  IccTransformOptions options{};
  options.flags = kIccOptBlackHandling;
  IccTransform* t = nullptr;
  ASSERT_EQ(IccCreateTransform(lone.data(), 1, 1, &options, &t), 0);
  EXPECT_EQ(lone[0].intent, 1);
  EXPECT_EQ(t->stage->kind, kIccStageMatrixShaper);
  test::DeleteAll(t);
}

TEST(IccProfileChainTest, GrayStagesAndDirectLinesAgreeWithSampledOnes) {
  // Gray to gray through the same curve and its inverse: close to the identity.
  OpenedProfile gray(tw::GrayProfile(2));
  int32_t result = -1;
  test::TransformPtr t = Create({{gray.get(), 0}, {gray.get(), 0}}, 2, kIccOptBlackHandling, &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(t->stage->kind, kIccStageGray);
  std::vector<uint16_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[size_t(i)] = uint16_t(i);
  const std::vector<uint16_t> out = RunFormats(t.get(), 15, 1, 15, 1, 8, ramp);
  ASSERT_EQ(out.size(), ramp.size());
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(out[size_t(i)], i, 2) << i;

  // The same printer chain, direct and sampled.
  OpenedProfile rgb(AffinePrinter("RGB ", 0)), cmyk(AffinePrinter("CMYK", 4));
  test::TransformPtr direct = Create({{rgb.get(), 0}, {cmyk.get(), 0}}, 3, kIccOptBlackHandling, &result);
  ASSERT_EQ(result, 0);
  test::TransformPtr sampled = Create({{rgb.get(), 0}, {cmyk.get(), 0}}, 2, kIccOptNoGrayCorrection, &result);
  ASSERT_EQ(result, 0);
  const std::vector<uint16_t> in = RandomLine(100, 3, 16, 3);
  const std::vector<uint16_t> a = RunFormats(direct.get(), 4, 3, 11, 4, 16, in);
  const std::vector<uint16_t> b = RunFormats(sampled.get(), 4, 3, 11, 4, 16, in);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 4) << i;
}

} // namespace
} // namespace icc

namespace icc {
namespace {

TEST(IccProfileChainTest, RefusedChainsLeaveNothingBehind) {
  OpenedProfile display(tw::MatrixTrcProfile(2, tw::ParaTag(0, {2.2})));
  OpenedProfile link(tw::LinkProfile(2, "RGB ", "RGB "));
  OpenedProfile abstract(AffineAbstract(1));
  // An output profile without B2A tags, colorants or a gray curve has no output side.
  OpenedProfile inputOnly(tw::IccProfileWriter(2, "scnr", "RGB ", "Lab ").Tag("A2B0", AffineMft2(3, 3, 3, 0)).Build());
  for (const OpenedProfile* p : {&display, &link, &abstract, &inputOnly}) ASSERT_EQ(p->opened(), 0);
  struct Case {
    const char* what;
    std::vector<IccProfileEntry> entries;
    uint32_t flags;
    int32_t expected;
  } cases[] = {
      {"link not first", {{display.get(), 1}, {link.get(), 0}}, 0x2, kIccNotSupported},
      {"link with mark", {{link.get(), 1}}, kIccOptMarkOutput, kIccNotSupported},
      {"abstract with mark", {{display.get(), 1}, {abstract.get(), 1}}, kIccOptMarkOutput, kIccNotSupported},
      {"no output side", {{display.get(), 0}, {inputOnly.get(), 0}}, 0x2, kIccNotUsable},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    test::TransformPtr t = Create(c.entries, 2, c.flags, &result);
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(t, nullptr) << c.what;
  }
}

// One printer profile alone runs from its device space to its Lab PCS.
TEST(IccProfileChainTest, DeviceToLabWithinHalfAUnit) {
  const tw::Bytes bytes = AffinePrinter("RGB ", 5);
  OpenedProfile rgb(bytes);
  const testkit::iccref::Profile reference(bytes);
  int32_t result = -1;
  test::TransformPtr t = Create({{rgb.get(), 0}}, 2, kIccOptNoGrayCorrection, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(t->outputSpace, kIccSpaceLab);
  const std::vector<uint16_t> in = RandomLine(200, 3, 16, 11);
  const std::vector<uint16_t> out = RunFormats(t.get(), 4, 3, 14, 3, 16, in);
  ASSERT_EQ(out.size(), in.size());
  double worst = 0;
  for (size_t p = 0; p < in.size(); p += 3) {
    std::vector<double> x{in[p] / 65535.0, in[p + 1] / 65535.0, in[p + 2] / 65535.0}, lab;
    ASSERT_TRUE(reference.EvalLut("A2B0", x, &lab));
    // Version-2 Lab: L 0..0xFF00 for 0..100, a and b 0..0xFFFF for -128..127.996.
    const double dl = (out[p] - lab[0] * 65535) * 100 / 65280.0;
    const double da = (out[p + 1] - lab[1] * 65535) * 255 / 65280.0;
    const double db = (out[p + 2] - lab[2] * 65535) * 255 / 65280.0;
    worst = std::max(worst, std::sqrt(dl * dl + da * da + db * db));
  }
  EXPECT_LE(worst, 0.5);
}

// The n-colour spaces reach 15 channels; a link from one evaluates directly (its table is too
// large to sample) and agrees with the reference, every corner of its 2^n taken into account.
TEST(IccProfileChainTest, NColourLinksUpToFifteenInputsConvertLikeTheReference) {
  struct Case {
    const char* space;
    int inputs, grid;
    int32_t format; // the space's own 16-bit layout, machine order
  } cases[] = {{"9CLR", 9, 3, 51}, {"ACLR", 10, 3, 54}, {"FCLR", 15, 2, 69}};
  for (const Case& c : cases) {
    const tw::Bytes bytes = tw::IccProfileWriter(2, "link", c.space, "CMYK")
                                .Tag("A2B0", tw::Mft2Tag(tw::SampleLut(c.inputs, 4, c.grid, 16)))
                                .Build();
    OpenedProfile link(bytes);
    ASSERT_EQ(link.opened(), 0) << c.space;
    const testkit::iccref::Profile reference(bytes);
    int32_t result = -1;
    test::TransformPtr t = Create({{link.get(), 0}}, 3, 0, &result);
    ASSERT_EQ(result, 0) << c.space;
    const int pixels = 40;
    const std::vector<uint16_t> in = RandomLine(pixels, c.inputs, 16, uint32_t(c.inputs));
    const std::vector<uint16_t> out = RunFormats(t.get(), c.format, c.inputs, 11, 4, 16, in);
    ASSERT_EQ(out.size(), size_t(pixels) * 4) << c.space;
    int worst = 0;
    for (int p = 0; p < pixels; ++p) {
      std::vector<double> x, y;
      for (int i = 0; i < c.inputs; ++i) x.push_back(in[size_t(p * c.inputs + i)] / 65535.0);
      ASSERT_TRUE(reference.EvalLut("A2B0", x, &y));
      for (int k = 0; k < 4; ++k)
        worst = std::max(worst, std::abs(int(out[size_t(p * 4 + k)]) - int(std::lround(y[size_t(k)] * 65535))));
    }
    EXPECT_LE(worst, 2) << c.space;
  }
}

} // namespace
} // namespace icc
