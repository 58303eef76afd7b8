// Flattening element trees into stage records, and curve sets.
#include <gtest/gtest.h>

#include "IccTestSupport.h"
#include "icc/IccStages.h"
#include "testkit/IccWriter.h"

using namespace icc;
using icctest::ParsedTag;
using icctest::ProfilePtr;
namespace tw = testkit::icc;

namespace {

class IccFlatten : public ::testing::Test {
protected:
  void SetUp() override {
    bytes_ = tw::IccProfileWriter(4, "prtr", "CMYK", "Lab ").Build();
    ASSERT_EQ(icctest::ReadFromMemory(bytes_, profile_), 0);
  }
  void TearDown() override {
    IccFreeStages(&stages_);
    for (IccElementChain& c : chains_) IccFreeElementList(&c.list);
  }
  ParsedTag Parse(const std::vector<uint8_t>& raw) {
    ParsedTag t;
    EXPECT_TRUE(icctest::ParseRaw(profile_.get(), raw, t));
    return t;
  }
  // A chain whose tree is the lut tag's nodes over an input node.
  IccElementChain& LutChain(const ParsedTag& tag, int32_t in, int32_t out, int32_t version) {
    chains_.emplace_back();
    IccElementChain& c = chains_.back();
    EXPECT_EQ(IccElementListInit(&c.list), 0);
    c.majorVersion = version;
    IccElement* input = IccAddElement(&c.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(in), in, out);
    c.output = IccElementsFromLutTag(input, tag.Record(), &c.list, in, out);
    EXPECT_NE(c.output, nullptr);
    IccSetElementPrecision(c.output);
    return c;
  }
  int32_t Flatten() { return IccFlattenElements(chains_.data(), static_cast<int32_t>(chains_.size()), &stages_); }
  std::vector<uint8_t> bytes_;
  ProfilePtr profile_;
  std::vector<IccElementChain> chains_;
  IccStageList stages_{};
};

} // namespace

TEST_F(IccFlatten, Mft2ChainGivesCurvesClutCurves) {
  const tw::LutTables lut = tw::SampleLut(4, 3, 3, 16);
  ParsedTag tag = Parse(tw::Mft2Tag(lut));
  chains_.reserve(2);
  LutChain(tag, kIccSigCmyk, kIccSigLab, 2);
  ASSERT_EQ(Flatten(), 0);
  ASSERT_EQ(stages_.count, 3);
  const IccStageRecord& in = stages_.records[0];
  EXPECT_EQ(in.type, kIccStageCurves);
  EXPECT_EQ(in.channels, 4);
  EXPECT_EQ(in.interpretation, 0);
  EXPECT_EQ(in.inputSpace, kIccSpaceCmyk);
  EXPECT_EQ(in.majorVersion, 2);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(in.entryCounts[c], 16);
    for (int j = 0; j < 16; ++j) ASSERT_EQ(in.tables[c][j], lut.inputTables[static_cast<size_t>(c)][static_cast<size_t>(j)]);
  }
  const IccStageRecord& clut = stages_.records[1];
  EXPECT_EQ(clut.type, kIccStageClut);
  EXPECT_EQ(clut.inputs, 4);
  EXPECT_EQ(clut.outputs, 3);
  EXPECT_EQ(clut.bits, 16);
  EXPECT_EQ(clut.outputSpace, kIccSpaceLab);
  for (size_t i = 0; i < lut.clut.size(); ++i) ASSERT_EQ(clut.values[i], lut.clut[i]);
  const IccStageRecord& out = stages_.records[2];
  EXPECT_EQ(out.type, kIccStageCurves);
  EXPECT_EQ(out.interpretation, 1);
  EXPECT_EQ(out.tables[2][7], lut.outputTables[2][7]);
}

TEST_F(IccFlatten, ChainsKeepTheirOrderAndVersions) {
  ParsedTag a2b = Parse(tw::LutAbTag(tw::SampleLutAb(4, 3, true, 2), true));
  ParsedTag b2a = Parse(tw::LutAbTag(tw::SampleLutAb(3, 4, false, 2), false));
  chains_.reserve(2);
  LutChain(a2b, kIccSigCmyk, kIccSigXyz, 4);
  LutChain(b2a, kIccSigXyz, kIccSigCmyk, 3);
  ASSERT_EQ(Flatten(), 0);
  // A, CLUT, M, matrix, B; then B, matrix, M, CLUT, A.
  const int32_t types[] = {kIccStageCurves, kIccStageClut, kIccStageParametric, kIccStageMatrix, kIccStageParametric,
                           kIccStageParametric, kIccStageMatrix, kIccStageParametric, kIccStageClut, kIccStageCurves};
  ASSERT_EQ(stages_.count, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(stages_.records[i].type, types[i]) << i;
  EXPECT_EQ(stages_.records[0].majorVersion, 4);
  EXPECT_EQ(stages_.records[9].majorVersion, 2); // version 3 uses the version-2 Lab encoding
  const IccStageRecord& m = stages_.records[2];
  EXPECT_EQ(m.channels, 3);
  EXPECT_EQ(m.params[2].function, 2);
  EXPECT_NEAR(m.params[2].c, 0.5, 1e-4);
  EXPECT_EQ(stages_.records[1].gridSizes[1], 4);
  EXPECT_EQ(stages_.records[3].offsets, nullptr);
  EXPECT_EQ(stages_.records[3].matrix[0].numerator, tw::ToS15(0.9));
  EXPECT_EQ(stages_.records[3].matrix[0].denominator, 0x10000);
}

TEST_F(IccFlatten, OneInputClutWithSeveralOutputsIsAClutRecord) {
  ParsedTag tag = Parse(tw::Mft2Tag(tw::SampleLut(1, 3, 5, 16)));
  chains_.reserve(1);
  LutChain(tag, kIccSigGray, kIccSigLab, 4);
  ASSERT_EQ(Flatten(), 0);
  ASSERT_EQ(stages_.count, 3);
  EXPECT_EQ(stages_.records[0].type, kIccStageCurves);
  EXPECT_EQ(stages_.records[0].channels, 1);
  EXPECT_EQ(stages_.records[1].type, kIccStageClut);
  EXPECT_EQ(stages_.records[1].inputs, 1);
  EXPECT_EQ(stages_.records[1].outputs, 3);
  EXPECT_EQ(stages_.records[1].gridSizes[0], 5);
  EXPECT_EQ(stages_.records[2].channels, 3);
}

TEST_F(IccFlatten, WhiteBlackAndOffsets) {
  chains_.reserve(1);
  chains_.emplace_back();
  IccElementChain& c = chains_.back();
  ASSERT_EQ(IccElementListInit(&c.list), 0);
  c.majorVersion = 4;
  IccElement* input = IccAddElement(&c.list, kIccNodeJoin, 0, 3, kIccSigXyz, kIccSigXyz);
  IccElement* m = IccAddElement(&c.list, kIccNodeMatrix, 3, 3, kIccSigXyz, kIccSigXyz);
  m->matrix[0] = {1, 0};
  m->matrix[10] = {-1, 0x8000};
  for (int i = 0; i < 3; ++i) m->children[i] = {input, i};
  IccElement* w = IccAdaptWhiteElement(m, &c.list, {1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1});
  IccElement* bp = IccAddElement(&c.list, kIccNodeBlackPoint, 3, 3, kIccSigXyz, kIccSigXyz);
  bp->blackPoints[0].y = 77;
  bp->blackPoints[1].l = 5;
  for (int i = 0; i < 3; ++i) bp->children[i] = {w, i};
  c.output = bp;
  IccSetElementPrecision(bp);
  ASSERT_EQ(Flatten(), 0);
  ASSERT_EQ(stages_.count, 3);
  ASSERT_NE(stages_.records[0].offsets, nullptr);
  EXPECT_EQ(stages_.records[0].offsets[1].numerator, -0x8000);
  EXPECT_EQ(stages_.records[1].type, kIccStageWhiteScale);
  EXPECT_EQ(stages_.records[1].factors[0].numerator, 0x8000);
  EXPECT_EQ(stages_.records[2].type, kIccStageBlackPoint);
  EXPECT_EQ(stages_.records[2].source.y, 77);
  EXPECT_EQ(stages_.records[2].destination.l, 5);
  EXPECT_EQ(stages_.records[2].inputSpace, kIccSpaceXyz);
}

TEST(IccCurveSets, IdentityAndClone) {
  IccCurveSet* id = IccIdentityCurveSet(3);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->interpretation, 2);
  EXPECT_EQ(id->entryCounts[2], 256);
  EXPECT_EQ(id->tables[1][255], 65535);
  EXPECT_EQ(id->tables[1][1], 257);
  IccStageRecord r{};
  r.type = kIccStageCurves;
  r.channels = 3;
  r.entryCounts = id->entryCounts;
  r.tables = id->tables;
  r.bits = 16;
  r.interpretation = 1;
  IccCurveSet* copy = IccCloneCurveSet(&r);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->tables[0], id->tables[0]);
  EXPECT_EQ(copy->tables[2][128], 128 * 257);
  EXPECT_EQ(copy->interpretation, 1);
  r.type = kIccStageClut;
  EXPECT_EQ(IccCloneCurveSet(&r), nullptr);
  IccFreeCurveSet(copy);
  IccFreeCurveSet(id);
  EXPECT_EQ(IccFreeStages(nullptr), kIccNullObject);
}
