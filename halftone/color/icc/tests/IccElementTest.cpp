// Element nodes: CLUT objects, curve nodes, lut trees, matrices and white adaptation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "IccTestSupport.h"
#include "icc/IccElement.h"
#include "testkit/IccWriter.h"

using namespace icc;
using icctest::ParsedTag;
using icctest::ProfilePtr;
namespace tw = testkit::icc;

namespace {

struct ClutFree {
  void operator()(IccClut* c) const { IccFree(c); }
};
using ClutPtr = std::unique_ptr<IccClut, ClutFree>;

class IccElements : public ::testing::Test {
protected:
  void SetUp() override {
    bytes_ = tw::IccProfileWriter(4, "prtr", "CMYK", "Lab ").Build();
    ASSERT_EQ(icctest::ReadFromMemory(bytes_, profile_), 0);
    ASSERT_EQ(IccElementListInit(&list_), 0);
    input_ = IccAddElement(&list_, kIccNodeJoin, 0, 4, kIccSigCmyk, kIccSigLab);
  }
  void TearDown() override { IccFreeElementList(&list_); }
  ParsedTag Parse(const std::vector<uint8_t>& raw) {
    ParsedTag t;
    EXPECT_TRUE(icctest::ParseRaw(profile_.get(), raw, t));
    return t;
  }
  std::vector<uint8_t> bytes_;
  ProfilePtr profile_;
  IccElementList list_{};
  IccElement* input_ = nullptr;
};

} // namespace

TEST(IccClutObjects, SizeLimitAndCornerOffsets) {
  EXPECT_NE(ClutPtr(IccNewUniformClut16(4, 40, 15, nullptr)), nullptr);
  EXPECT_EQ(ClutPtr(IccNewUniformClut16(4, 41, 15, nullptr)), nullptr);
  EXPECT_EQ(ClutPtr(IccNewUniformClut16(15, 255, 15, nullptr)), nullptr);
  const int32_t grid[3] = {2, 3, 4};
  ClutPtr c(IccNewClut(3, grid, 2));
  ASSERT_NE(c, nullptr);
  // Bit b of a corner steps input b; the last input varies fastest.
  EXPECT_EQ(c->cornerOffsets[1], 2 * 3 * 4);
  EXPECT_EQ(c->cornerOffsets[2], 2 * 4);
  EXPECT_EQ(c->cornerOffsets[4], 2);
  EXPECT_EQ(c->cornerOffsets[7], 24 + 8 + 2);
  const uint8_t bytes[] = {0, 1, 128, 255};
  ClutPtr eight(IccNewUniformClut8(1, 2, 2, bytes));
  EXPECT_EQ(eight->values[1], 257);
  EXPECT_EQ(eight->values[3], 65535);
  EXPECT_EQ(eight->values[2], 128 * 257);
}

TEST(IccElementList, GrowsAndFreesEverything) {
  IccElementList list{};
  ASSERT_EQ(IccElementListInit(&list), 0);
  EXPECT_EQ(list.capacity, 30);
  for (int i = 0; i < 31; ++i) ASSERT_NE(IccAddElement(&list, kIccNodeJoin, 2, 2, 1, 1), nullptr);
  EXPECT_EQ(list.capacity, 62);
  ASSERT_EQ(IccElementListAdd(&list, IccNewClut1(5), kIccPieceTable), 0);
  IccFreeElementList(&list); // the leak checker sees anything left
  EXPECT_EQ(list.entries, nullptr);
}

TEST_F(IccElements, CurvesFromCurvAndPara) {
  IccElement* n = IccAddElement(&list_, kIccNodeJoin, 1, 3, 1, 1);
  ParsedTag none = Parse(tw::CurvTag({}));
  ASSERT_EQ(IccCurveFromTag(n, none.Record(), &list_), 1);
  EXPECT_EQ(n->kind, kIccNodeParametric);
  EXPECT_EQ(n->curve.g, 1.0);
  ParsedTag one = Parse(tw::CurvTag({0x0233}));
  ASSERT_EQ(IccInverseCurveFromTag(n, one.Record(), &list_), 1);
  EXPECT_DOUBLE_EQ(n->curve.g, 2 + 51 * 257.0 / 65536.0);
  EXPECT_EQ(n->curve.inverse, 1);
  ParsedTag ramp = Parse(tw::CurvTag(tw::SampleCurve(256, 0)));
  ASSERT_EQ(IccCurveFromTag(n, ramp.Record(), &list_), 1);
  EXPECT_EQ(n->kind, kIccNodeSampledCurve);
  EXPECT_EQ(n->table->gridSizes[0], 256);
  EXPECT_EQ(n->table->values[255], 65535);
  ASSERT_EQ(IccInverseCurveFromTag(n, ramp.Record(), &list_), 1);
  EXPECT_EQ(n->table->gridSizes[0], 307);
  EXPECT_EQ(n->table->values[0], 0);
  ParsedTag para = Parse(tw::ParaTag(4, {2.4, 0.9, 0.1, 0.07, 0.04, 0.01, 0.02}));
  ASSERT_EQ(IccCurveFromTag(n, para.Record(), &list_), 1);
  EXPECT_EQ(n->kind, kIccNodeParametric);
  EXPECT_EQ(n->curve.function, 4);
  EXPECT_NEAR(n->curve.f, 0.02, 1e-4);
  ParsedTag xyz = Parse(tw::XyzTag({{1, 1, 1}}));
  EXPECT_EQ(IccCurveFromTag(n, xyz.Record(), &list_), 0);
}

TEST_F(IccElements, InverseTableMatchesTheLookup) {
  for (const std::vector<uint16_t>& v : {std::vector<uint16_t>{0, 0, 100, 100, 100, 5000, 65535},
                                         std::vector<uint16_t>{300, 300, 300, 40000, 40000, 41000, 60000, 60000},
                                         std::vector<uint16_t>{5000, 100, 7000, 6000, 65535},
                                         tw::SampleClut(1, 700, 1), std::vector<uint16_t>(40, 9)}) {
    IccElement* n = IccAddElement(&list_, kIccNodeJoin, 1, 3, 1, 1);
    ParsedTag t = Parse(tw::CurvTag(v));
    ASSERT_EQ(IccInverseCurveFromTag(n, t.Record(), &list_), 1);
    const int32_t count = static_cast<int32_t>(v.size()), m = count + count * 20 / 100;
    ASSERT_EQ(n->table->gridSizes[0], m);
    for (int32_t i = 0; i < m; ++i)
      EXPECT_EQ(n->table->values[i], IccInverseCurveLookup(v.data(), count, static_cast<uint16_t>(i * 65535 / (m - 1)))) << i;
  }
}

TEST(IccInverseCurve, LookupEnds) {
  const uint16_t v[] = {1000, 2000, 30000, 60000};
  EXPECT_EQ(IccInverseCurveLookup(v, 4, 1000), 0);
  EXPECT_EQ(IccInverseCurveLookup(v, 4, 999), 0);
  EXPECT_EQ(IccInverseCurveLookup(v, 4, 60001), 0xFFFF);
  EXPECT_EQ(IccInverseCurveLookup(v, 0, 1234), 1234);
  EXPECT_EQ(IccInverseCurveLookup(v, 4, 2000), (65536 + 1 * 65536) / 4);
  EXPECT_EQ(IccInverseCurveLookup(v, 4, 45000), ((45000 - 30000) * 65536 / 30000 + 3 * 65536) / 4);
}

TEST_F(IccElements, Mft2TreeWithoutIdentityMatrix) {
  tw::LutTables lut = tw::SampleLut(4, 3, 3, 16);
  ParsedTag t = Parse(tw::Mft2Tag(lut));
  IccElement* last = IccElementsFromLutTag(input_, t.Record(), &list_, kIccSigCmyk, kIccSigLab);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->kind, kIccNodeJoin);
  EXPECT_EQ(last->childCount, 3);
  IccElement* outCurve = last->children[2].node;
  EXPECT_EQ(outCurve->kind, kIccNodeClut);
  EXPECT_EQ(outCurve->tableKind, kIccTableOutputCurve);
  IccElement* clut = outCurve->children[0].node;
  ASSERT_EQ(clut->kind, kIccNodeClut);
  EXPECT_EQ(clut->childCount, 4);
  EXPECT_EQ(clut->table->values[5], lut.clut[5]);
  IccElement* inCurve = clut->children[3].node;
  EXPECT_EQ(inCurve->tableKind, kIccTableInputCurve);
  // The identity matrix adds no node: the input curves read the side's input node.
  EXPECT_EQ(inCurve->children[0].node, input_);
  EXPECT_EQ(inCurve->children[0].outputIndex, 3);
  EXPECT_EQ(inCurve->table->values[15 * 4 + 3], lut.inputTables[3][15]);
}

TEST_F(IccElements, LutMatrixOnThreeOrMoreInputsOnly) {
  tw::LutTables lut = tw::SampleLut(3, 4, 2, 256);
  lut.matrix = {1.1, 0, 0, 0, 1, 0, 0, 0, 0.9};
  ParsedTag t = Parse(tw::Mft1Tag(lut));
  IccElement* lab = IccAddElement(&list_, kIccNodeJoin, 0, 3, kIccSigXyz, kIccSigCmyk);
  IccElement* last = IccElementsFromLutTag(lab, t.Record(), &list_, kIccSigXyz, kIccSigCmyk);
  ASSERT_NE(last, nullptr);
  IccElement* clut = last->children[0].node->children[0].node;
  IccElement* matrix = clut->children[0].node->children[0].node;
  ASSERT_EQ(matrix->kind, kIccNodeMatrix);
  EXPECT_EQ(IccFixedValue(matrix->matrix[0]), tw::ToS15(1.1));
  EXPECT_EQ(clut->table->values[1], (lut.clut[1] & 0xFF) * 257);
  // A one-input lut: no matrix, and a one-input CLUT node.
  tw::LutTables gray = tw::SampleLut(1, 3, 5, 16);
  gray.matrix = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  ParsedTag g = Parse(tw::Mft2Tag(gray));
  IccElement* grayIn = IccAddElement(&list_, kIccNodeJoin, 0, 1, kIccSigGray, kIccSigLab);
  IccElement* end = IccElementsFromLutTag(grayIn, g.Record(), &list_, kIccSigGray, kIccSigLab);
  ASSERT_NE(end, nullptr);
  IccElement* one = end->children[0].node->children[0].node;
  EXPECT_EQ(one->kind, kIccNodeClut);
  EXPECT_EQ(one->childCount, 1);
  EXPECT_EQ(one->children[0].node->children[0].node, grayIn);
}

TEST_F(IccElements, RefusedLutTags) {
  struct Case {
    const char* name;
    std::vector<uint8_t> raw;
    int32_t in, out;
  };
  tw::LutTables flat = tw::SampleLut(4, 3, 1, 16);
  tw::LutTables shortTables = tw::SampleLut(4, 3, 3, 1);
  tw::LutAb oneGrid = tw::SampleLutAb(4, 3, true, 2);
  oneGrid.clut->grid[2] = 1;
  oneGrid.clut->values.resize(oneGrid.clut->values.size() / 4);
  const Case cases[] = {
      {"not a lut", tw::XyzTag({{1, 1, 1}}), kIccSigCmyk, kIccSigLab},
      {"inputs misfit", tw::Mft2Tag(tw::SampleLut(3, 3, 3, 16)), kIccSigCmyk, kIccSigLab},
      {"outputs misfit", tw::Mft2Tag(tw::SampleLut(4, 4, 3, 16)), kIccSigCmyk, kIccSigLab},
      {"grid under 2", tw::Mft2Tag(flat), kIccSigCmyk, kIccSigLab},
      {"entries under 2", tw::Mft2Tag(shortTables), kIccSigCmyk, kIccSigLab},
      {"mAB grid under 2", tw::LutAbTag(oneGrid, true), kIccSigCmyk, kIccSigLab},
  };
  for (const Case& c : cases) {
    ParsedTag t = Parse(c.raw);
    EXPECT_EQ(IccElementsFromLutTag(input_, t.Record(), &list_, c.in, c.out), nullptr) << c.name;
  }
}

TEST_F(IccElements, LutAbTreesInProcessingOrder) {
  ParsedTag ab = Parse(tw::LutAbTag(tw::SampleLutAb(4, 3, true, 1), true));
  IccElement* last = IccElementsFromLutTag(input_, ab.Record(), &list_, kIccSigCmyk, kIccSigXyz);
  ASSERT_NE(last, nullptr);
  // B curves (join) <- matrix <- M curves (join) <- CLUT <- A curves (join) <- input.
  ASSERT_EQ(last->kind, kIccNodeJoin);
  IccElement* bCurve = last->children[0].node;
  EXPECT_EQ(bCurve->kind, kIccNodeParametric);
  IccElement* matrix = bCurve->children[0].node;
  ASSERT_EQ(matrix->kind, kIccNodeMatrix);
  IccElement* mJoin = matrix->children[0].node;
  EXPECT_EQ(mJoin->children[1].node->curve.function, 1);
  IccElement* clut = mJoin->children[0].node->children[0].node;
  ASSERT_EQ(clut->kind, kIccNodeClut);
  EXPECT_EQ(clut->table->gridSizes[1], 4); // per-input grids 5, 4, 5, 4
  EXPECT_EQ(clut->table->values[2], 74 * 257);
  IccElement* aJoin = clut->children[0].node;
  EXPECT_EQ(aJoin->childCount, 4);
  EXPECT_EQ(aJoin->children[3].node->kind, kIccNodeSampledCurve);
  EXPECT_EQ(aJoin->children[3].node->children[0].node, input_);

  // With Lab as the PCS the matrix stays, working on the Lab encoding.
  IccElement* last2 = IccElementsFromLutTag(input_, ab.Record(), &list_, kIccSigCmyk, kIccSigLab);
  IccElement* labMatrix = last2->children[0].node->children[0].node;
  ASSERT_EQ(labMatrix->kind, kIccNodeMatrix);
  EXPECT_EQ(labMatrix->inputSpace, kIccSigLab);
  EXPECT_EQ(labMatrix->outputSpace, kIccSigLab);

  ParsedTag ba = Parse(tw::LutAbTag(tw::SampleLutAb(3, 4, false, 2), false));
  IccElement* xyz = IccAddElement(&list_, kIccNodeJoin, 0, 3, kIccSigXyz, kIccSigCmyk);
  IccElement* end = IccElementsFromLutTag(xyz, ba.Record(), &list_, kIccSigXyz, kIccSigCmyk);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->childCount, 4); // A curves, one per output
  IccElement* baClut = end->children[0].node->children[0].node;
  ASSERT_EQ(baClut->kind, kIccNodeClut);
  EXPECT_EQ(baClut->childCount, 3);
}

TEST_F(IccElements, MixedCurveSetIsSampledWhole) {
  tw::LutAb lut;
  lut.inputs = 3;
  lut.outputs = 3;
  lut.b = std::vector<tw::Bytes>{tw::ParaTag(0, {2.0}), tw::CurvTag(tw::SampleCurve(17, 1)), tw::CurvTag({})};
  ParsedTag t = Parse(tw::LutAbTag(lut, true));
  IccElement* rgb = IccAddElement(&list_, kIccNodeJoin, 0, 3, kIccSigRgb, kIccSigLab);
  IccElement* last = IccElementsFromLutTag(rgb, t.Record(), &list_, kIccSigRgb, kIccSigLab);
  ASSERT_NE(last, nullptr);
  for (int c = 0; c < 3; ++c) ASSERT_EQ(last->children[c].node->kind, kIccNodeSampledCurve) << c;
  const IccClut* squared = last->children[0].node->table;
  EXPECT_EQ(squared->values[2048], static_cast<int32_t>(std::lround(std::pow(2048.0 / 4095, 2) * 65535)));
  EXPECT_EQ(last->children[1].node->table->gridSizes[0], 17);
  EXPECT_EQ(last->children[2].node->table->values[4095], 65535);
}

TEST(IccMatrix, IdentityAndInversion) {
  IccFixed id[12] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(IccIsIdentityMatrix(id), 1);
  id[10] = {0, 1};
  EXPECT_EQ(IccIsIdentityMatrix(id), 0);
  IccFixed m[12] = {{2, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0x8000}, {0, 0}, {0, 0}, {0, 0}, {4, 0}, {1, 0}, {2, 0}, {3, 0}};
  IccFixed inv[12];
  ASSERT_EQ(IccInvertMatrixElement(m, inv), 1);
  EXPECT_EQ(IccFixedValue(inv[0]), 0x8000);
  EXPECT_EQ(IccFixedValue(inv[4]), 0x20000);
  EXPECT_EQ(IccFixedValue(inv[8]), 0x4000);
  EXPECT_EQ(IccFixedValue(inv[9]), 0);
  IccFixed singular[12] = {};
  ASSERT_EQ(IccInvertMatrixElement(singular, inv), 1);
  EXPECT_EQ(IccFixedValue(inv[0]), static_cast<int32_t>(std::floor(65536 / 0.9642 + 0.5)));
  EXPECT_EQ(IccFixedValue(inv[8]), static_cast<int32_t>(std::floor(65536 / 0.82491 + 0.5)));
  // An inverse past s15.16 saturates instead of wrapping.
  IccFixed tiny[12] = {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}};
  ASSERT_EQ(IccInvertMatrixElement(tiny, inv), 1);
  EXPECT_EQ(IccFixedValue(inv[0]), INT32_MAX);
  EXPECT_EQ(IccInvertMatrixElement(nullptr, inv), 0);
}

TEST(IccWhite, AdaptationNode) {
  IccElementList list{};
  ASSERT_EQ(IccElementListInit(&list), 0);
  IccElement* prev = IccAddElement(&list, kIccNodeJoin, 0, 3, kIccSigXyz, kIccSigXyz);
  const IccWhitePoint d50{63190, 65536, 65536, 65536, 54061, 65536};
  const IccWhitePoint media{62000, 65536, 65536, 65536, 50000, 65536};
  EXPECT_EQ(IccAdaptWhiteElement(prev, &list, d50, d50), prev);
  EXPECT_EQ(IccAdaptWhiteElement(prev, &list, d50, {0, 65536, 65536, 65536, 54061, 65536}), prev);
  EXPECT_EQ(IccAdaptWhiteElement(prev, &list, d50, {62000, 0, 65536, 65536, 50000, 65536}), prev);
  IccElement* w = IccAdaptWhiteElement(prev, &list, d50, media);
  ASSERT_NE(w, prev);
  EXPECT_EQ(w->kind, kIccNodeWhiteScale);
  EXPECT_NEAR(w->factors[0], 63190.0 / 62000.0 * 65536, 1.0);
  EXPECT_EQ(w->factors[2], 65536);
  EXPECT_EQ(w->factors[5], 0x10000);
  EXPECT_EQ(w->inputSpace, kIccSigXyz);
  IccFreeElementList(&list);
}
