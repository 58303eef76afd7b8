#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PmiStoreFixture.h"
#include "testkit/TdffBuilder.h"

namespace {

using namespace pipeline;
using namespace pipeline::test;

class PageParameters : public PmiStoreFixture {};

struct ConditionCase {
  const char* name;
  std::vector<int32_t> expected; // the rule's condition
  std::vector<int32_t> stored;
  bool matches;
};

const std::vector<ConditionCase> kConditionCases = {
    {"AnyRest", {5, -1}, {5, 7}, true},
    {"NotNegativeRest", {5, -2}, {5, 0}, true},
    {"NotNegativeRestRefused", {5, -2}, {5, -4}, false},
    {"NegativeRest", {-3}, {-1}, true},
    {"OnlyStoredElementsCompared", {5, 6}, {5}, true},
    {"PlainMismatch", {5, 6}, {5, 7}, false},
    {"MoreStoredThanExpected", {5}, {5, 6}, false},
    {"NothingStored", {5}, {}, true},
};

// One rule group per case: its condition on an id of its own, its result a flag of its own.
TEST_F(PageParameters, ConditionsMatchElementByElement) {
  Base();
  constexpr int32_t kFirstValue = 1092, kFirstFlag = 2340;
  for (size_t i = 0; i < kConditionCases.size(); ++i) {
    const int32_t value = kFirstValue + static_cast<int32_t>(i), flag = kFirstFlag + static_cast<int32_t>(i);
    pmi_.Declare(EmptyArray(value, "VALUE"))
        .Declare(PmiDeclaration::Int32(flag, "FLAG", 0))
        .Rule(static_cast<int32_t>(i), 1, {{value, kConditionCases[i].expected}}, {{flag, {1}}});
  }
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  for (size_t i = 0; i < kConditionCases.size(); ++i)
    ASSERT_EQ(StoreInts(kFirstValue + static_cast<int32_t>(i), kConditionCases[i].stored), TROV_OK);
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  for (size_t i = 0; i < kConditionCases.size(); ++i)
    EXPECT_EQ(Int(kFirstFlag + static_cast<int32_t>(i)), kConditionCases[i].matches ? 1 : 0) << kConditionCases[i].name;
}

TEST_F(PageParameters, FirstMatchingRuleOfAGroupIsTheOnlyOneApplied) {
  Base();
  pmi_.Declare(PmiDeclaration::Int32(paramid::kHeadSplitNum, "HEAD_SPLIT", 0))
      .Declare(EmptyArray(paramid::kLayerInkCodes, "LAYER_INKS"))
      .Rule(0, 1, {{paramid::KXIDS32_PRT_RES_X, {1440}}}, {{paramid::kHeadSplitNum, {4}}})
      .Rule(0, 2, {{paramid::KXIDS32_PRT_RES_X, {-1}}},
            {{paramid::kHeadSplitNum, {2}}, {paramid::kLayerInkCodes, {7, 8}}})
      .Rule(0, 3, {{paramid::KXIDS32_PRT_RES_X, {-1}}}, {{paramid::kHeadSplitNum, {3}}});
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  EXPECT_EQ(Int(paramid::kHeadSplitNum), 2);
  EXPECT_EQ(Values(paramid::kLayerInkCodes), (std::vector<int32_t>{7, 8}));
  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {2}), TROV_OK);
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  EXPECT_EQ(Int(paramid::kHeadSplitNum), 4);
}

TEST_F(PageParameters, PaperSizeRuleFillsOnlyMissingSizes) {
  Base();
  pmi_.Declare(PmiDeclaration::Int32(paramid::kPaperSizeId, "PAPER_SIZE", 3))
      .Declare(PmiDeclaration::Int32(paramid::kPaperWidth, "PAPER_WIDTH", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPaperHeight, "PAPER_HEIGHT", 0))
      .Declare(PmiDeclaration::Int32(paramid::kResolutionX, "RES_X", 720))
      .Declare(PmiDeclaration::Int32(paramid::kResolutionY, "RES_Y", 1440))
      .Rule(0, 1, {{paramid::kPaperSizeId, {3}}}, {{paramid::kPaperWidth, {360}}, {paramid::kPaperHeight, {-500}}});
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  EXPECT_EQ(Int(paramid::kPaperWidth), 720);
  EXPECT_EQ(Int(paramid::kPaperHeight), -2000); // truncated toward zero, sign kept
  ASSERT_EQ(StoreInts(paramid::kPaperWidth, {100}), TROV_OK);
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  EXPECT_EQ(Int(paramid::kPaperWidth), 100);
}

TEST_F(PageParameters, RuleResultsOutsideTheirChecksAreRefused) {
  Base();
  PmiDeclaration split = PmiDeclaration::Int32(paramid::kHeadSplitNum, "HEAD_SPLIT", 1);
  split.valueCheck = 1;
  split.valueRanges = {{1, 4}};
  pmi_.Declare(split).Rule(0, 1, {}, {{paramid::kHeadSplitNum, {9}}});
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  EXPECT_EQ(store_.UpdateInternalParameters(), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(Int(paramid::kHeadSplitNum), 1);
}

class PageData : public PageParameters {
protected:
  void SetUp() override {
    Base(false);
    PmiDeclaration data;
    data.id = paramid::kPageData1;
    data.typeCode = kParamUint8Array;
    data.name = "PAGE_DATA";
    data.defaultType = kTdffUInt8;
    data.defaultCount = 2;
    data.defaultBytes = {0xAA, 0xBB};
    pmi_.Declare(data)
        .Declare(EmptyArray(paramid::kPageDataBytes1, "PAGE_BYTES", kParamUint8Array))
        .Declare(PmiDeclaration::String(paramid::kPageDataFile1, "PAGE_FILE", ""));
    ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  }
};

TEST_F(PageData, ComesFromTheBytesThenTheFileThenTheDefault) {
  const std::vector<uint8_t> direct = {1, 2, 3};
  ASSERT_EQ(store_.SetValue(paramid::kPageDataBytes1, direct.data(), 3, false), TROV_OK);
  ASSERT_EQ(StoreText(paramid::kPageDataFile1, dir_.Write("page.bin", std::vector<uint8_t>(100, 0x5A))), TROV_OK);
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  EXPECT_EQ(Values<uint8_t>(paramid::kPageData1), direct);

  ASSERT_EQ(store_.SetValue(paramid::kPageDataBytes1, nullptr, 0, false), TROV_OK);
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  EXPECT_EQ(Values<uint8_t>(paramid::kPageData1), std::vector<uint8_t>(100, 0x5A));

  ASSERT_EQ(StoreText(paramid::kPageDataFile1, ""), TROV_OK); // an empty text names no file
  ASSERT_EQ(store_.UpdateInternalParameters(), TROV_OK);
  EXPECT_EQ(Values<uint8_t>(paramid::kPageData1), (std::vector<uint8_t>{0xAA, 0xBB}));
}

TEST_F(PageData, FileThatIsEmptyOrMissingIsRefused) {
  ASSERT_EQ(StoreText(paramid::kPageDataFile1, dir_.Write("empty.bin", std::string())), TROV_OK);
  EXPECT_EQ(store_.UpdateInternalParameters(), TROV_ERR_FILE_FORMAT);
  ASSERT_EQ(StoreText(paramid::kPageDataFile1, dir_.File("missing.bin")), TROV_OK);
  EXPECT_EQ(store_.UpdateInternalParameters(), TROV_ERR_FILE_OPEN);
  EXPECT_EQ(Values<uint8_t>(paramid::kPageData1), (std::vector<uint8_t>{0xAA, 0xBB}));
}

class LayerWeave : public PageParameters {
protected:
  void SetUp() override {
    Base();
    pmi_.Declare(EmptyArray(paramid::kLayerWeaveParams, "LAYER_WEAVE", kParamUint8Array))
        .Declare(PmiDeclaration::Int32(paramid::kLayerCountCheck, "LAYER_CHECK", 1))
        .Declare(PmiDeclaration::Int32(paramid::kHeadSplitNum, "HEAD_SPLIT", 2))
        .Declare(PmiDeclaration::Int32(paramid::kLayerWeaveSelect, "WEAVE_SELECT", 1))
        .Declare(PmiDeclaration::String(paramid::kHalftoneResourcePath, "HT_RESOURCE", ""));
    // The halftone resource with its three layer weave items.
    testkit::TdffBuilder halftone;
    halftone.String({0x40000001}, "VAR")
        .Bytes({0x40000019, 0x400012BC}, std::vector<uint8_t>(8, 1))
        .Bytes({0x40000019, 0x400012BD}, std::vector<uint8_t>(12, 2))
        .Bytes({0x40000019, 0x400012BE}, std::vector<uint8_t>(16, 3));
    const std::string path = dir_.File("ht.tdf");
    halftone.Save(path);
    ASSERT_EQ(Create({{paramid::kHalftoneResourcePath, path}}), TROV_OK) << store_.Message();
  }
};

TEST_F(LayerWeave, ItemFollowsTheLayerCountAndTheWeaveChoice) {
  EXPECT_EQ(store_.SetWeaveLayerParameters(1), TROV_ERR_PARAM_OUTRANGE);
  ASSERT_EQ(store_.SetWeaveLayerParameters(2), TROV_OK);
  EXPECT_EQ(Values<uint8_t>(paramid::kLayerWeaveParams), std::vector<uint8_t>(16, 3));
  ASSERT_EQ(StoreInts(paramid::kLayerWeaveSelect, {0}), TROV_OK);
  ASSERT_EQ(store_.SetWeaveLayerParameters(2), TROV_OK);
  EXPECT_EQ(Values<uint8_t>(paramid::kLayerWeaveParams), std::vector<uint8_t>(12, 2));
  ASSERT_EQ(StoreInts(paramid::kLayerWeaveSelect, {2}), TROV_OK);
  EXPECT_EQ(store_.SetWeaveLayerParameters(2), TROV_ERR_INTERNAL);

  ASSERT_EQ(StoreInts(paramid::kHeadSplitNum, {1}), TROV_OK);
  ASSERT_EQ(store_.SetWeaveLayerParameters(0), TROV_OK); // 0 counts as one layer
  EXPECT_EQ(Values<uint8_t>(paramid::kLayerWeaveParams), std::vector<uint8_t>(8, 1));
}

TEST_F(LayerWeave, NothingHappensWithTheCheckOff) {
  ASSERT_EQ(StoreInts(paramid::kLayerCountCheck, {0}), TROV_OK);
  EXPECT_EQ(store_.SetWeaveLayerParameters(3), TROV_OK);
  EXPECT_TRUE(Values<uint8_t>(paramid::kLayerWeaveParams).empty());
}

TEST_F(LayerWeave, MissingItemOrResourceIsReported) {
  ASSERT_EQ(StoreInts(paramid::kHeadSplitNum, {3}), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::kLayerWeaveSelect, {1}), TROV_OK);
  ASSERT_EQ(StoreText(paramid::kHalftoneResourcePath, dir_.File("gone.tdf")), TROV_OK);
  EXPECT_EQ(TrovErrorClass(store_.SetWeaveLayerParameters(3)), TROV_ERR_FILE_OPEN);
}

} // namespace
