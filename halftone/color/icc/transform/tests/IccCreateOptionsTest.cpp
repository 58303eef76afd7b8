// Transform creation's checks and options, the CMYK pair's auxiliary transforms, black points,
// and the context's choices (interpolation, engine flags, formats, geometry).
#include <gtest/gtest.h>

#include <cmath>

#include "../src/IccLinkParts.h"
#include "LinkSupport.h"

namespace icc {
namespace {

using test::Create;
using test::OpenedProfile;
using test::RunFormats;
namespace tw = testkit::icc;

TEST(IccCreateOptionsTest, ArgumentAndOptionChecks) {
  OpenedProfile rgb(tw::PrinterProfile(2, "RGB ", "Lab ")), cmyk(tw::PrinterProfile(2, "CMYK", "Lab "));
  ASSERT_EQ(rgb.opened(), 0);
  ASSERT_EQ(cmyk.opened(), 0);
  IccProfileEntry one[1] = {{rgb.get(), 0}};
  IccProfileEntry six[6] = {{rgb.get(), 0}, {rgb.get(), 0}, {rgb.get(), 0}, {rgb.get(), 0}, {rgb.get(), 0}, {rgb.get(), 0}};
  IccProfileEntry badIntent[1] = {{rgb.get(), 4}};
  IccProfileEntry missing[2] = {{rgb.get(), 0}, {nullptr, 0}};
  IccProfileEntry pair[2] = {{rgb.get(), 0}, {cmyk.get(), 0}};
  struct Case {
    const char* what;
    IccProfileEntry* entries;
    int32_t count, level;
    uint32_t flags;
    int32_t markValue;
    int32_t expected;
  } cases[] = {
      {"no entries", nullptr, 1, 1, 0x2, -1, kIccBadArgument},
      {"count 0", one, 0, 1, 0x2, -1, kIccBadArgument},
      {"count 6", six, 6, 1, 0x2, -1, kIccBadArgument},
      {"intent 4", badIntent, 1, 1, 0x2, -1, kIccBadArgument},
      {"missing profile", missing, 2, 1, 0x2, -1, kIccBadArgument},
      {"level 5", one, 1, 5, 0x2, -1, kIccBadArgument},
      {"one-way with two profiles", pair, 2, 1, kIccOptDeviceToPcs, -1, kIccBadArgument},
      {"0x1000 alone", one, 1, 1, kIccOptLabPcs, -1, kIccBadArgument},
      {"ink and one-way groups", one, 1, 1, kIccOptBlackHandling | kIccOptDeviceToPcs, -1, kIccBadArgument},
      {"both one-way groups", one, 1, 1, kIccOptDeviceToPcs | kIccOptPcsToDevice, -1, kIccBadArgument},
      {"mark with one-way", one, 1, 1, kIccOptMarkOutput | kIccOptDeviceToPcs, -1, kIccBadArgument},
      {"mark value 256", one, 1, 1, kIccOptMarkOutput, 256, kIccBadArgument},
      {"mark with intent 0", one, 1, 1, kIccOptMarkOutput, 7, kIccBadArgument},
      {"plain", one, 1, 1, 0x2, -1, kIccOk},
      {"no options", one, 1, 1, 0, -1, kIccOk},
  };
  for (const Case& c : cases) {
    IccTransformOptions options{};
    options.flags = c.flags;
    options.markValue = c.markValue;
    IccTransform* t = reinterpret_cast<IccTransform*>(1);
    EXPECT_EQ(IccCreateTransform(c.entries, c.count, c.level, &options, &t), c.expected) << c.what;
    EXPECT_EQ(t != nullptr, c.expected == 0) << c.what;
    test::DeleteAll(t);
  }
  IccTransform* t = nullptr;
  EXPECT_EQ(IccCreateTransform(one, 1, 1, nullptr, &t), kIccBadArgument);
  // 0x100 drops every other option.
  IccTransformOptions mark{};
  mark.flags = kIccOptMarkOutput | kIccOptCyanPure;
  mark.markValue = 9;
  EXPECT_EQ(IccCheckTransformFlags(&mark), 0);
  EXPECT_EQ(mark.flags, kIccOptMarkOutput);
  EXPECT_EQ(IccCheckTransformFlags(nullptr), kIccBadArgument);
}

TEST(IccCreateOptionsTest, CmykPairsWithInkOptionsGetAuxiliaryTransforms) {
  OpenedProfile source(tw::PrinterProfile(2, "CMYK", "Lab ")), destination(tw::PrinterProfile(4, "CMYK", "Lab "));
  ASSERT_EQ(source.opened(), 0);
  ASSERT_EQ(destination.opened(), 0);
  int32_t result = -1;
  test::TransformPtr t = Create({{source.get(), 0}, {destination.get(), 0}}, 0, kIccOptBlackHandling, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(t->samplingLevel, 1); // a CMYK pair with ink options is linked at level 1
  EXPECT_EQ(t->stage->clut.inputs, 4);
  ASSERT_NE(t->auxSaturation, nullptr);
  ASSERT_NE(t->auxAbsolute, nullptr);
  ASSERT_NE(t->auxLinkAbsolute, nullptr);
  EXPECT_EQ(t->auxSaturation->stage->kind, kIccStageSampled);
  EXPECT_EQ(t->auxAbsolute->stage->kind, kIccStageDirect);
  EXPECT_EQ(t->auxLinkAbsolute->stage->kind, kIccStageDirect);
  // A context prepares the two absolute transforms' plans in the transform and releases them.
  const IccLineFormat f{4, 1, 32, 32, 11, 4, 11, 4};
  IccContext* context = nullptr;
  ASSERT_EQ(IccCreateContext(t.get(), &f, 0, &context), 0);
  EXPECT_EQ(context->planOwner, t.get());
  EXPECT_NE(context->engine->flags & 0x80u, 0u);
  EXPECT_NE(t->absolutePlan.work, nullptr);
  EXPECT_EQ(IccDeleteContext(context), 0);
  EXPECT_EQ(t->absolutePlan.work, nullptr);

  // Pure-ink options keep only the saturation transform.
  test::TransformPtr pure = Create({{source.get(), 0}, {destination.get(), 0}}, 2, kIccOptCyanPure, &result);
  ASSERT_EQ(result, 0);
  EXPECT_NE(pure->auxSaturation, nullptr);
  EXPECT_EQ(pure->auxAbsolute, nullptr);
  EXPECT_EQ(pure->auxLinkAbsolute, nullptr);
}

TEST(IccCreateOptionsTest, BlackPointsFromTheTagAndByRules) {
  std::array<std::array<double, 3>, 8> triples{};
  for (int k = 0; k < 8; ++k) triples[size_t(k)] = {0.002 * (k + 1), 0.003 * (k + 1), 0.001 * (k + 1)};
  OpenedProfile tagged(tw::IccProfileWriter(2, "prtr", "CMYK", "Lab ")
                           .Tag("A2B0", tw::Mft2Tag(tw::SampleLut(4, 3, 3, 2)))
                           .Tag("B2A0", tw::Mft2Tag(tw::SampleLut(3, 4, 3, 2)))
                           .Tag("wqbk", tw::WqbkTag(triples))
                           .Build());
  ASSERT_EQ(tagged.opened(), 0);
  IccBlackPoint source{}, destination{};
  // Intent 2 takes the fourth source and the fourth destination triple.
  ASSERT_EQ(IccReadBlackPointTag({tagged.get(), 2}, kIccSigLab, kIccSigCmyk, &source), 0);
  ASSERT_EQ(IccDetectOutputBlackPoint({tagged.get(), 2}, kIccSigLab, kIccSigCmyk, &destination), 0);
  EXPECT_NEAR(source.y / 65536.0, triples[3][1], 1e-4);
  EXPECT_NEAR(destination.y / 65536.0, triples[7][1], 1e-4);
  EXPECT_GT(source.l, 0);

  // Intent 3 gives L = 0 on both sides, so no compensation record is added.
  OpenedProfile plain(tw::PrinterProfile(2, "CMYK", "Lab "));
  ASSERT_EQ(IccReadBlackPointTag({plain.get(), 3}, kIccSigLab, kIccSigCmyk, &source), 0);
  ASSERT_EQ(IccDetectOutputBlackPoint({plain.get(), 3}, kIccSigLab, kIccSigCmyk, &destination), 0);
  EXPECT_EQ(source.l, 0);
  EXPECT_EQ(destination.l, 0);
  int32_t result = -1;
  test::TransformPtr absolute = Create({{plain.get(), 3}, {plain.get(), 3}}, 3, kIccOptBlackPoint, &result);
  ASSERT_EQ(result, 0);
  for (int32_t i = 0; i < absolute->stage->records.count; ++i)
    EXPECT_NE(absolute->stage->records.records[i].type, kIccStageBlackPoint);

  // The rules keep L within 0..0.5 for every intent and space.
  OpenedProfile rgb(tw::PrinterProfile(4, "RGB ", "XYZ ")), gray(tw::GrayProfile(2));
  for (const OpenedProfile* p : {&plain, &rgb, &gray}) {
    IccHeaderRecord header;
    ASSERT_EQ(IccReadHeader(p->get()->stream, &header), 0);
    const int32_t data = IccSpaceCode(header.colorSpace), pcs = IccSpaceCode(header.pcs);
    for (int32_t intent = 0; intent < 3; ++intent) {
      ASSERT_EQ(IccReadBlackPointTag({p->get(), intent}, pcs, data, &source), 0);
      ASSERT_EQ(IccDetectOutputBlackPoint({p->get(), intent}, pcs, data, &destination), 0);
      for (const IccBlackPoint* b : {&source, &destination}) {
        EXPECT_GE(b->l, 0);
        EXPECT_LE(b->l, 32768);
      }
    }
  }
  // Option 0x1 between a tagged source and a destination adds one compensation record.
  test::TransformPtr compensated = Create({{tagged.get(), 0}, {plain.get(), 0}}, 3, kIccOptBlackPoint, &result);
  ASSERT_EQ(result, 0);
  int32_t found = 0;
  for (int32_t i = 0; i < compensated->stage->records.count; ++i)
    found += compensated->stage->records.records[i].type == kIccStageBlackPoint;
  EXPECT_EQ(found, 1);
}

TEST(IccCreateOptionsTest, BlackPointFitAndLabConversions) {
  // y = (x - 10)^2 / 400 has its root at 10.
  std::vector<double> x, y;
  for (int k = 0; k < 20; ++k) {
    x.push_back(12 + k);
    y.push_back((x.back() - 10) * (x.back() - 10) / 400);
  }
  EXPECT_NEAR(IccFitBlackPointCurve(int32_t(x.size()), x.data(), y.data()), 10, 1e-4);
  // A straight line: its root; a flat one: none.
  std::vector<double> line(x.size()), flat(x.size(), 0.3);
  for (size_t k = 0; k < x.size(); ++k) line[k] = (x[k] - 5) / 100;
  EXPECT_NEAR(IccFitBlackPointCurve(int32_t(x.size()), x.data(), line.data()), 5, 1e-6);
  EXPECT_EQ(IccFitBlackPointCurve(int32_t(x.size()), x.data(), flat.data()), 0);
  EXPECT_EQ(IccFitBlackPointCurve(3, x.data(), y.data()), 0);
  // Roots past 50 stop there.
  for (size_t k = 0; k < x.size(); ++k) line[k] = (x[k] - 80) / 100;
  EXPECT_EQ(IccFitBlackPointCurve(int32_t(x.size()), x.data(), line.data()), 50);

  const double white[3] = {0.9642, 1.0, 0.82491};
  double lab[3], xyz[3];
  IccXyzToLab(white, lab);
  EXPECT_NEAR(lab[0], 100, 1e-9);
  EXPECT_NEAR(lab[1], 128, 1e-9);
  const double normalised[3] = {0.5, 128.0 / 255, 128.0 / 255};
  IccLabToXyz(normalised, xyz);
  double back[3];
  IccXyzToLab(xyz, back);
  EXPECT_NEAR(back[0], 50, 1e-6);
  EXPECT_NEAR(back[2], 128, 1e-6);
}

// The probe takes and gives Lab (0..1 per channel); a display profile's PCS is XYZ. Its round
// trip (PCS to device and back) gives an in-gamut colour back, which it can only when the
// probe's table is sampled on the Lab grid and gives Lab.
TEST(IccCreateOptionsTest, BlackPointProbeOnAnXyzProfileGivesLabBack) {
  OpenedProfile display(tw::MatrixTrcProfile(2, tw::ParaTag(0, {2.2})));
  ASSERT_EQ(display.opened(), 0);
  SampledClut probe{};
  ASSERT_EQ(IccBuildProbeTransform({display.get(), 0}, {display.get(), 1}, &probe), 0);
  const double lab[3] = {0.6, 0.6, 0.4}; // L* 60, a* 25, b* -26
  double out[3] = {};
  ASSERT_EQ(IccTransformPoint(&probe, 2, lab, out), 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], lab[c], 0.01) << c;
  FreeStageData(&probe);
}

TEST(IccCreateOptionsTest, ContextChoices) {
  OpenedProfile rgb(tw::PrinterProfile(2, "RGB ", "Lab ")), cmyk(tw::PrinterProfile(2, "CMYK", "Lab "));
  OpenedProfile cmykLink(tw::LinkProfile(2, "CMYK", "CMYK"));
  int32_t result = -1;
  struct Case {
    std::vector<IccProfileEntry> entries;
    int32_t level;
    int32_t inFormat, inChannels, outFormat, outChannels;
    int32_t interp;
  } cases[] = {
      {{{rgb.get(), 0}, {cmyk.get(), 0}}, 0, 0, 3, 9, 4, kInterpNearest},
      {{{rgb.get(), 0}, {cmyk.get(), 0}}, 1, 0, 3, 9, 4, kInterpTetrahedral},
      {{{cmykLink.get(), 0}}, 1, 9, 4, 9, 4, kInterpMultilinear},
      {{{rgb.get(), 0}, {cmyk.get(), 0}}, 2, 0, 3, 9, 4, kInterpMultilinear},
  };
  for (const Case& c : cases) {
    test::TransformPtr t = Create(c.entries, c.level, 0x4, &result);
    ASSERT_EQ(result, 0);
    const IccLineFormat f{4, 1, 64, 64, c.inFormat, c.inChannels, c.outFormat, c.outChannels};
    IccContext* context = nullptr;
    ASSERT_EQ(IccCreateContext(t.get(), &f, 0, &context), 0);
    EXPECT_EQ(context->engine->setup.interp, c.interp) << c.level;
    EXPECT_NE(context->engine->flags & kEngineInkLimit, 0u);
    IccDeleteContext(context);
  }
  // CMYK to Lab with context flag 0x1000: Lab input code 13 and CMYK output code 10 are taken,
  // an RGB output code is not.
  test::TransformPtr proof = Create({{cmyk.get(), 0}}, 1, 0x2, &result);
  ASSERT_EQ(result, 0);
  IccLineFormat f{4, 1, 64, 64, 13, 4, 10, 4};
  IccContext* context = nullptr;
  EXPECT_EQ(IccCreateContext(proof.get(), &f, kIccContextCmykFromLab, &context), kIccOk);
  IccDeleteContext(context);
  f.outputFormat = 4;
  EXPECT_EQ(IccCreateContext(proof.get(), &f, kIccContextCmykFromLab, &context), kIccFormatMismatch);
  // Geometry: a line count whose product with the width passes 9e10.
  IccLineFormat big{300000, 300001, 300000 * 8, 300000 * 8, 11, 4, 12, 3};
  EXPECT_EQ(IccCreateContext(proof.get(), &big, 0, &context), kIccLineFormat);
  EXPECT_EQ(context, nullptr);
  // Option 0x100 (gamut mark) leaves the engine only its flag, whatever the context asks.
  IccProfileEntry markEntry[1] = {{rgb.get(), 1}};
  IccTransformOptions markOptions{};
  markOptions.flags = kIccOptMarkOutput;
  markOptions.markValue = 200;
  IccTransform* marked = nullptr;
  ASSERT_EQ(IccCreateTransform(markEntry, 1, 1, &markOptions, &marked), 0);
  EXPECT_EQ(marked->inputSpace, kIccSpaceLab);
  EXPECT_EQ(marked->outputSpace, kIccSpaceGray);
  const IccLineFormat markLine{4, 1, 24, 4, 12, 3, 15, 1};
  ASSERT_EQ(IccCreateContext(marked, &markLine, kIccContextEngine1, &context), 0);
  EXPECT_EQ(context->engine->flags, kEngineMark);
  EXPECT_EQ(context->engine->setup.markValue, 200);
  const uint8_t labIn[12] = {128, 128, 128, 255, 128, 128, 0, 128, 128, 200, 10, 240};
  uint8_t marks[4] = {};
  EXPECT_EQ(IccTransformLines(context, 1, labIn, marks), 0);
  IccDeleteContext(context);
  test::DeleteAll(marked);
  // One-way transforms of one profile: device to Lab and Lab to device.
  for (uint32_t oneWay : {kIccOptDeviceToPcs | kIccOptLabPcs, kIccOptPcsToDevice | kIccOptLabPcs}) {
    test::TransformPtr t = Create({{cmyk.get(), 0}}, 1, oneWay, &result);
    ASSERT_EQ(result, 0) << oneWay;
    const bool toLab = oneWay & kIccOptDeviceToPcs;
    EXPECT_EQ(t->inputSpace, toLab ? kIccSpaceCmyk : kIccSpaceLab);
    EXPECT_EQ(t->outputSpace, toLab ? kIccSpaceLab : kIccSpaceCmyk);
    const IccLineFormat oneLine{2, 1, 8, 8, toLab ? 9 : 12, toLab ? 4 : 3, toLab ? 12 : 9, toLab ? 3 : 4};
    ASSERT_EQ(IccCreateContext(t.get(), &oneLine, 0, &context), 0) << oneWay;
    const uint8_t px[8] = {10, 20, 30, 40, 200, 100, 50, 0};
    uint8_t o[8] = {};
    EXPECT_EQ(IccTransformLines(context, 1, px, o), 0);
    IccDeleteContext(context);
  }
  // Level 3 builds no engine; its lines go through the stage walk.
  test::TransformPtr direct = Create({{rgb.get(), 0}, {cmyk.get(), 0}}, 3, 0x2, &result);
  ASSERT_EQ(result, 0);
  const IccLineFormat line{2, 1, 6, 8, 0, 3, 9, 4};
  ASSERT_EQ(IccCreateContext(direct.get(), &line, 0, &context), 0);
  EXPECT_EQ(context->engine, nullptr);
  EXPECT_EQ(context->directTransform, direct.get());
  const uint8_t in[6] = {0, 0, 0, 255, 255, 255};
  uint8_t out[8] = {};
  EXPECT_EQ(IccTransformLines(context, 1, in, out), 0);
  IccDeleteContext(context);
}

} // namespace
} // namespace icc
