#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ParamStoreFixture.h"
#include "TrovParamIds.h"

namespace {

using namespace pipeline;
using pipeline::test::ParamStoreFixture;

class ParamStoreRules : public ParamStoreFixture {};

TEST_F(ParamStoreRules, CommandAndModeIdsRefuseMissingOrWrongCounts) {
  const int32_t zero = 0, two[2] = {1, 1};
  EXPECT_EQ(store_.SetValue(paramid::kReinitialize, nullptr, 1, false), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(store_.SetValue(paramid::kReinitialize, &zero, 0, false), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(store_.SetValue(paramid::kReinitialize, two, 2, false), TROV_ERR_PARAM_OUTRANGE);
  // Value 0 is a no-op, even without a print-mode resource to re-read.
  EXPECT_EQ(store_.SetValue(paramid::kReinitialize, &zero, 1, false), TROV_OK);

  Declare(paramid::kPrintModeIndex, kParamSint32);
  const int32_t negative = -1;
  EXPECT_EQ(store_.SetValue(paramid::kPrintModeIndex, nullptr, 1, false), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(store_.SetValue(paramid::kPrintModeIndex, &negative, 1, false), TROV_ERR_PARAM_OUTRANGE);
}

TEST_F(ParamStoreRules, SecondaryFolderMustBeATextWithinItsCount) {
  DeclareText(paramid::kSecondaryPmiFolder);
  const char noNul[3] = {'a', 'b', 'c'};
  EXPECT_EQ(store_.SetValue(paramid::kSecondaryPmiFolder, noNul, 3, false), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(store_.SetValue(paramid::kSecondaryPmiFolder, "a\\b", -1, false), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(Values<char>(paramid::kSecondaryPmiFolder).size(), 0u);
}

TEST_F(ParamStoreRules, GeometricEdgeNeedsItsAvailability) {
  Declare(paramid::kGeoEdgeOn, kParamSint32);
  DeclareInt(paramid::kGeoEdgeAvailable, 0);
  EXPECT_EQ(StoreInts(paramid::kGeoEdgeOn, {1}), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(StoreInts(paramid::kGeoEdgeOn, {0}), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::kGeoEdgeAvailable, {1}), TROV_OK);
  EXPECT_EQ(StoreInts(paramid::kGeoEdgeOn, {1}), TROV_OK);
  EXPECT_EQ(Int(paramid::kGeoEdgeOn), 1);
}

TEST_F(ParamStoreRules, InkAmountModeKeepsItsCopyInStep) {
  Declare(paramid::kInkAmountModeCopy, kParamSint32);
  ParamEntry& mode = Declare(paramid::KXIDS32_J_INKAMOUNT_CALC_MODE, kParamSint32);
  mode.value_check = kCheckRanges;
  mode.value_ranges = {{0, 2}};
  ASSERT_EQ(StoreInts(paramid::KXIDS32_J_INKAMOUNT_CALC_MODE, {2}), TROV_OK);
  EXPECT_EQ(Int(paramid::kInkAmountModeCopy), 2);
  EXPECT_EQ(StoreInts(paramid::KXIDS32_J_INKAMOUNT_CALC_MODE, {7}), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(Int(paramid::KXIDS32_J_INKAMOUNT_CALC_MODE), 2);
  EXPECT_EQ(Int(paramid::kInkAmountModeCopy), 0);
}

TEST_F(ParamStoreRules, MeasuredTextKeepsItsLengthAndIsCutToItsLimit) {
  ParamEntry& text = Declare(paramid::kMeasuredText, kParamString);
  text.count_check = kCountCheckRanges;
  text.count_ranges = {{1, 4}, {1, 8}};
  DeclareInt(paramid::kMeasuredTextLength, -1);

  ASSERT_EQ(StoreText(paramid::kMeasuredText, "abcde"), TROV_OK);
  EXPECT_EQ(Int(paramid::kMeasuredTextLength), 5);
  // Too long for every count range: the first store is refused, so the length stays, and the
  // text is kept cut to the largest permitted count with its NUL.
  ASSERT_EQ(StoreText(paramid::kMeasuredText, "abcdefghijkl"), TROV_OK);
  EXPECT_EQ(Text(paramid::kMeasuredText), "abcdefg");
  EXPECT_EQ(Values<char>(paramid::kMeasuredText).size(), 8u);
  EXPECT_EQ(Int(paramid::kMeasuredTextLength), 5);
}

TEST_F(ParamStoreRules, JobTextsIgnoreTheAccessRule) {
  ParamEntry& model = Declare(paramid::kPrinterModelName, kParamString, kParamReadOnly);
  model.count_ranges = {{1, 6}};
  EXPECT_EQ(StoreText(paramid::kPrinterModelName, "LONG NAME", true), TROV_OK);
  EXPECT_EQ(Text(paramid::kPrinterModelName), "LONG ");
  // Without count ranges the text is stored as given.
  DeclareText(paramid::kJobTextFirst);
  EXPECT_EQ(StoreText(paramid::kJobTextFirst, "LONG NAME", true), TROV_OK);
  EXPECT_EQ(Text(paramid::kJobTextFirst), "LONG NAME");
}

struct PrefixCase {
  const char* name;
  std::vector<uint8_t> given;
  std::vector<uint8_t> stored;
};
void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class ColorControlPrefix : public ParamStoreRules, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(ColorControlPrefix, DropsOnlyTheRecognisedPrefix) {
  Declare(paramid::kColorControlBytes, kParamUint8Array);
  const PrefixCase& c = GetParam();
  ASSERT_EQ(store_.SetValue(paramid::kColorControlBytes, c.given.data(), static_cast<int32_t>(c.given.size()), false),
            TROV_OK);
  EXPECT_EQ(Values<uint8_t>(paramid::kColorControlBytes), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorControlPrefix,
    ::testing::Values(PrefixCase{"Recognised", {0x20, 5, 0x20, 3, 0x01, 9}, {0x20, 3, 0x01, 9}},
                      PrefixCase{"FiveBytesOnly", {0x20, 5, 0x20, 3, 0x01}, {0x20, 5, 0x20, 3, 0x01}},
                      PrefixCase{"DifferenceNotTwo", {0x20, 6, 0x20, 3, 0x01, 9}, {0x20, 6, 0x20, 3, 0x01, 9}},
                      PrefixCase{"NoMarker", {0x20, 5, 0x20, 3, 0x02, 9}, {0x20, 5, 0x20, 3, 0x02, 9}},
                      PrefixCase{
                          "UnsignedDifference", {0x20, 0x01, 0x20, 0xFF, 0x01, 9}, {0x20, 0x01, 0x20, 0xFF, 0x01, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamStoreRules, PlaneMaskValuesAreKeptAsBytes) {
  Declare(paramid::kPlaneMaskTuples, kParamUint8Array);
  ASSERT_EQ(StoreInts(paramid::kPlaneMaskTuples, {1, -2, 3}), TROV_OK);
  int32_t count = 0;
  ASSERT_EQ(store_.GetValueCount(paramid::kPlaneMaskTuples, &count, true), TROV_OK);
  EXPECT_EQ(count, 3);
  int32_t number = 0;
  EXPECT_EQ(store_.GetValues(paramid::kPlaneMaskTuples, nullptr, &number, true), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(number, 12);
  int32_t values[3] = {};
  number = 8;
  EXPECT_EQ(store_.GetValues(paramid::kPlaneMaskTuples, values, &number, true), TROV_ERR_BUFFER_SIZE);
  number = 12;
  ASSERT_EQ(store_.GetValues(paramid::kPlaneMaskTuples, values, &number, true), TROV_OK);
  EXPECT_EQ(values[1], -2);
  EXPECT_EQ(StoreInts(paramid::kPlaneMaskTuples, std::vector<int32_t>(1), false), TROV_OK);
  const int32_t huge = 0x40000000;
  EXPECT_EQ(store_.SetValue(paramid::kPlaneMaskTuples, values, huge, false), TROV_ERR_PARAM_OUTRANGE);
}

TEST_F(ParamStoreRules, InkCodeListsReportOnlyTheirCodes) {
  DeclareList(paramid::KXIDS32_PRT_INKSET_ALL, {201, -1, 218});
  int32_t number = 0;
  EXPECT_EQ(store_.GetValues(paramid::KXIDS32_PRT_INKSET_ALL, nullptr, &number, true), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(number, 2);
  int32_t codes[2] = {};
  ASSERT_EQ(store_.GetValues(paramid::KXIDS32_PRT_INKSET_ALL, codes, &number, true), TROV_OK);
  EXPECT_EQ(codes[0], 201);
  EXPECT_EQ(codes[1], 218);

  int32_t count = 0;
  ASSERT_EQ(store_.GetValueCount(paramid::KXIDS32_PRT_INKSET_ALL, &count, true), TROV_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(store_.GetValueCount(paramid::KXIDS32_PRT_INKSET_ALL, &count, false), TROV_OK);
  EXPECT_EQ(count, 3); // unchecked counts are the stored ones

  // A list longer than the buffer of codes is refused with the number left alone.
  DeclareList(paramid::kInksetColor, std::vector<int32_t>(kMaxInkCodes + 1, 7));
  number = 5;
  EXPECT_EQ(store_.GetValues(paramid::kInksetColor, codes, &number, true), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(store_.GetValues(paramid::kInksetColor, codes, nullptr, true), TROV_ERR_PARAM);
}

struct MakerCase {
  const char* name;
  const char* model; // null: 1282 holds no value
  int32_t expected;
};
void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.name; }

class MakerModelName : public ParamStoreRules, public ::testing::WithParamInterface<MakerCase> {};

TEST_P(MakerModelName, FindsTheMakerInAnyCase) {
  DeclareText(paramid::kPrinterModelName);
  if (GetParam().model != nullptr) SetText(paramid::kPrinterModelName, GetParam().model);
  const char* text = nullptr;
  EXPECT_EQ(store_.TestMakerModelString(&text), GetParam().expected);
  if (GetParam().model != nullptr) {
    EXPECT_STREQ(text, GetParam().model);
  }
  EXPECT_EQ(store_.TestMakerModelString(nullptr), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakerModelName,
                         ::testing::Values(MakerCase{"MixedCaseInside", "xx-vOrAn Pro", 1},
                                           MakerCase{"FirstFourOnly", "VORA-N", 2},
                                           MakerCase{"AfterPartialMatch", "VVORAN", 1},
                                           MakerCase{"AtTheEnd", "printer voran", 1},
                                           MakerCase{"NoValue", nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamStoreRules, StoreValueQueryAnswersFromTheTable) {
  DeclareInt(paramid::kHtThreadNum, 4);
  void* data = nullptr;
  int32_t size = 0, type = 0;
  EXPECT_EQ(StoreGetValueFunc(&store_, paramid::kHtThreadNum, &data, &size, &type), 1);
  EXPECT_EQ(*static_cast<int32_t*>(data), 4);
  EXPECT_EQ(StoreGetValueFunc(nullptr, paramid::kHtThreadNum, &data, &size, &type), 0);
  ParamStore tableless(nullptr, nullptr);
  EXPECT_EQ(StoreGetValueFunc(&tableless, paramid::kHtThreadNum, &data, &size, &type), 0);
  EXPECT_EQ(tableless.SetValue(paramid::kHtThreadNum, &size, 1, false), TROV_ERR_INTERNAL);
  EXPECT_EQ(tableless.GetValues(paramid::kHtThreadNum, nullptr, &size, false), TROV_ERR_INTERNAL);
}

} // namespace
