#include <gtest/gtest.h>

#include <vector>

#include "ParamStoreFixture.h"
#include "TrovParamIds.h"

namespace {

using namespace pipeline;
using pipeline::test::ParamStoreFixture;

constexpr int32_t kCyan = 201, kMagenta = 202;

// The five factor values and the ink sets, with ranges wide enough for every case unless a
// case narrows them.
class InkFactors : public ParamStoreFixture {
protected:
  void Inks(const std::vector<int32_t>& printer, const std::vector<int32_t>& colour) {
    DeclareList(paramid::KXIDS32_PRT_INKSET_ALL, printer);
    DeclareList(paramid::kInksetColor, colour);
    for (int32_t id : {paramid::kInkFactorPercent, paramid::kInkFactor1024, paramid::kForcedFactorInks})
      Declare(id, kParamSint32Array);
    Declare(paramid::kInkFactor1024Double, kParamDoubleArray);
    for (int32_t id : {paramid::kColorInkFactor, paramid::kWhiteInkFactor, paramid::kMetallicInkFactor})
      DeclareInt(id, -1);
  }
};

TEST_F(InkFactors, PercentTableDerivesTheOtherFormsAndTheSummary) {
  Inks({kCyan, kMagenta}, {kCyan, kMagenta});
  ASSERT_EQ(StoreInts(paramid::kInkFactorPercent, {50, 100}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{50, 100}));
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{512, 1024}));
  EXPECT_EQ(Values<double>(paramid::kInkFactor1024Double), (std::vector<double>{512.0, 1024.0}));
  EXPECT_EQ(Int(paramid::kColorInkFactor), 75);
  EXPECT_EQ(Int(paramid::kWhiteInkFactor), 100); // no white ink among the printer inks
}

TEST_F(InkFactors, ScaledTableDerivesPercentsAndClampsThemIntoRange) {
  Inks({kCyan, kMagenta, kWhiteInkCode}, {kCyan, kMagenta});
  ParamEntry& percent = table_.FindEntry(paramid::kInkFactorPercent)[0];
  percent.value_check = kCheckRanges;
  percent.value_ranges = {{0, 90}};
  ASSERT_EQ(StoreInts(paramid::kInkFactor1024, {819, 1024, 614}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{819, 1024, 614}));
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{80, 90, 60}));
  EXPECT_EQ(Values<double>(paramid::kInkFactor1024Double), (std::vector<double>{819.0, 1024.0, 614.0}));
  EXPECT_EQ(Int(paramid::kColorInkFactor), 85);
  EXPECT_EQ(Int(paramid::kWhiteInkFactor), 60);
}

TEST_F(InkFactors, ConvertedValuesOutsideTheRangesAreClamped) {
  Inks({kCyan, kMagenta}, {kCyan, kMagenta});
  ParamEntry& scaled = table_.FindEntry(paramid::kInkFactor1024)[0];
  scaled.value_check = kCheckRanges;
  scaled.value_ranges = {{0, 1024}};
  // 107 % is 1096 in 1/1024 and 100 % passes the check unchanged.
  ASSERT_EQ(StoreInts(paramid::kInkFactorPercent, {107, 100}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{1024, 1024}));
}

TEST_F(InkFactors, ColourFactorChangesOnlyTheColourInks) {
  Inks({kCyan, kMagenta, kWhiteInkCode}, {kCyan, kMagenta});
  ASSERT_EQ(StoreInts(paramid::kColorInkFactor, {80}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{80, 80, 100}));
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{819, 819, 1024}));
  EXPECT_EQ(Int(paramid::kColorInkFactor), 80);

  // The white ink's earlier value is kept.
  ASSERT_EQ(StoreInts(paramid::kInkFactorPercent, {10, 20, 30}), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::kColorInkFactor, {40}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{40, 40, 30}));
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{410, 410, 307}));
}

TEST_F(InkFactors, WhiteAndMetallicFactorsChangeTheirInkOnly) {
  Inks({kCyan, kWhiteInkCode, kMetallicInkCode}, {kCyan});
  ASSERT_EQ(StoreInts(paramid::kWhiteInkFactor, {60}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{100, 60, 100}));
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{1024, 614, 1024}));
  ASSERT_EQ(StoreInts(paramid::kMetallicInkFactor, {25}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{100, 60, 25}));
  EXPECT_EQ(Int(paramid::kMetallicInkFactor), 25);
  EXPECT_EQ(store_.SetValue(paramid::kWhiteInkFactor, nullptr, 1, false), TROV_ERR_PARAM_NOT_SUPPORT);
}

TEST_F(InkFactors, ForcedInksStayAtFullStrength) {
  Inks({kCyan, kMagenta, kWhiteInkCode}, {kCyan, kMagenta});
  ASSERT_EQ(table_.SetTypedValue(paramid::kForcedFactorInks, &kMagenta, 1, false), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::kInkFactorPercent, {50, 60, 70}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{50, 100, 70}));
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{512, 1024, 717}));
  // After a summary factor too, 100 % and 1024, not 1024 % and 10486.
  ASSERT_EQ(StoreInts(paramid::kColorInkFactor, {30}), TROV_OK);
  EXPECT_EQ(Values(paramid::kInkFactorPercent), (std::vector<int32_t>{30, 100, 70}));
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{307, 1024, 717}));
}

TEST_F(InkFactors, EmptyTableIsStoredEmptyAndLeavesTheDoublesAlone) {
  Inks({kCyan, kMagenta}, {kCyan, kMagenta});
  ASSERT_EQ(StoreInts(paramid::kInkFactorPercent, {50, 100}), TROV_OK);
  ASSERT_EQ(store_.SetValue(paramid::kInkFactorPercent, nullptr, 0, false), TROV_OK);
  EXPECT_TRUE(Values(paramid::kInkFactor1024).empty());
  EXPECT_EQ(Values<double>(paramid::kInkFactor1024Double).size(), 2u);
  // A target that may not be empty refuses, and the percent table is not stored either.
  table_.FindEntry(paramid::kInkFactor1024)->allow_empty = 0;
  EXPECT_EQ(store_.SetValue(paramid::kInkFactorPercent, nullptr, 0, false), TROV_ERR_PARAM_OUTRANGE);
}

TEST_F(InkFactors, NoColourInksLeaveTheColourFactorAlone) {
  Inks({kWhiteInkCode}, {});
  ASSERT_EQ(StoreInts(paramid::kInkFactorPercent, {40}), TROV_OK);
  EXPECT_EQ(Int(paramid::kColorInkFactor), -1);
  EXPECT_EQ(Int(paramid::kWhiteInkFactor), 40);
}

} // namespace
