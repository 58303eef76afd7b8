/*
 * Selects print modes through a parameter store and checks what the store then holds. Each test
 * adds declarations and modes to the builder, calls Create() to save and load the file and
 * initialise the store, and then stores the print-mode index. A selection brings in the mode's
 * overrides and values and recomputes the values derived from them, or fails and leaves the
 * previous mode in force. Later tests cover the filtered mode list, modes from a secondary file
 * and the colour reproduction check. What is added to the builder takes effect only at the next
 * Create().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PmiStoreFixture.h"
#include "TrovMessages.h"

namespace {

using namespace pipeline;
using namespace pipeline::test;

class PrintModeSelection : public PmiStoreFixture {
protected:
  void SetUp() override {
    Base();
    // 771 has a default of 0 and no check until mode 2 gives it one.
    pmi_.Declare(PmiDeclaration::Int32(paramid::IDS32_PRT_RES_Y, "PRT_RES_Y", 0));
    // Applies in mode 2 only: 771 then accepts 1 to 10 and takes 5 as its default.
    PmiOverride resY;
    resY.id = paramid::IDS32_PRT_RES_Y;
    resY.valueCheck = 1;
    resY.valueRanges = {{1, 10}};
    resY.defaultValues = std::vector<int32_t>{5};
    pmi_.Override(2, resY);
  }

  // The ink lists and factor forms, the percents declared as given; modes 1 and 2 set the
  // percents {100, 100} and {50, 100}.
  void DeclareModeInkFactors(const PmiDeclaration& percents) {
    // Both ink lists name two inks, matching the two elements in each factor array.
    pmi_.Declare(PmiDeclaration::Int32Array(paramid::KXIDS32_PRT_INKSET_ALL, "INKSET_ALL", {201, 202}))
        .Declare(PmiDeclaration::Int32Array(paramid::kInksetColor, "INKSET_COLOR", {201, 202}))
        .Declare(percents)
        .Declare(PmiDeclaration::Int32Array(paramid::kInkFactor1024, "INK_FACTOR", {1024, 1024}))
        .Declare(PmiDeclaration::Int32(paramid::kColorInkFactor, "COLOR_INK_FACTOR", 100))
        .ValueIds({paramid::KXIDS32_PRT_RES_X, paramid::kInkFactorPercent})
        .SetValue(1, paramid::kInkFactorPercent, {100, 100})
        .SetValue(2, paramid::kInkFactorPercent, {50, 100});
  }
};

TEST_F(PrintModeSelection, ModeAppliesItsOverridesAndItsValues) {
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  // Mode 1 has no check on 771, so 20 is accepted. Mode 2 replaces it with its default 5 and
  // refuses the same 20, which is above 10.
  EXPECT_EQ(StoreInts(paramid::IDS32_PRT_RES_Y, {20}), TROV_OK);

  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {2}, true), TROV_OK) << store_.Message();
  EXPECT_EQ(Int(paramid::kPrintModeIndex), 2);
  EXPECT_EQ(Int(paramid::KXIDS32_PRT_RES_X), 1440);
  EXPECT_EQ(Int(paramid::IDS32_PRT_RES_Y), 5);
  EXPECT_EQ(StoreInts(paramid::IDS32_PRT_RES_Y, {20}), TROV_ERR_PARAM_OUTRANGE);
  // The mode's values are the defaults a restore brings back.
  ASSERT_EQ(StoreInts(paramid::KXIDS32_PRT_RES_X, {360}), TROV_OK);
  ASSERT_EQ(table_.RestoreDefault(paramid::KXIDS32_PRT_RES_X), TROV_OK);
  EXPECT_EQ(Int(paramid::KXIDS32_PRT_RES_X), 1440);
}

TEST_F(PrintModeSelection, ModeValuesOfInkFactorsDeriveTheirOtherForms) {
  DeclareModeInkFactors(PmiDeclaration::Int32Array(paramid::kInkFactorPercent, "INK_FACTOR_PERCENT", {100, 100}));
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {2}), TROV_OK) << store_.Message();
  // Each percent becomes a share of 1024: 50 * 1024 / 100 = 512, and 100 gives 1024. The single
  // colour factor is their mean, (50 + 100) / 2 = 75.
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{512, 1024}));
  EXPECT_EQ(Int(paramid::kColorInkFactor), 75);
}

// A mode's values are 32-bit elements; a file that declares the percent factors 64-bit gets them
// converted, not read past their end.
TEST_F(PrintModeSelection, ModeInkFactorsStoreInTheElementTypeTheFileDeclares) {
  // The array starts empty, so its two 64-bit elements can only come from the selected mode.
  DeclareModeInkFactors(EmptyArray(paramid::kInkFactorPercent, "INK_FACTOR_PERCENT", kParamSint64Array));
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {2}), TROV_OK) << store_.Message();
  EXPECT_EQ(Values<int64_t>(paramid::kInkFactorPercent), (std::vector<int64_t>{50, 100}));
  EXPECT_EQ(Values(paramid::kInkFactor1024), (std::vector<int32_t>{512, 1024}));
}

TEST_F(PrintModeSelection, FailedSelectionKeepsTheModeInForce) {
  // Declares 770 again with a check. The range 1 to 2000 admits the 720 and 1440 of modes 1 and 2
  // but not the 9999 of mode 3, so selecting mode 3 fails while its values are being set.
  PmiDeclaration checked = PmiDeclaration::Int32(paramid::KXIDS32_PRT_RES_X, "KXIDS32_PRT_RES_X", 720);
  checked.valueCheck = 1;
  checked.valueRanges = {{1, 2000}};
  pmi_.Declare(checked);
  Mode(3, 9999);
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {2}), TROV_OK);

  EXPECT_EQ(StoreInts(paramid::kPrintModeIndex, {3}), TROV_ERR_PMI);
  EXPECT_STREQ(store_.Message(), "PMI Error! : Set value(id = KXIDS32_PRT_RES_X) failed.\n");
  // The index and the resolution both still belong to mode 2, so the failed selection has left no
  // mix of two modes.
  EXPECT_EQ(Int(paramid::kPrintModeIndex), 2);
  EXPECT_EQ(Int(paramid::KXIDS32_PRT_RES_X), 1440);
  // A mode the resource does not hold fails too.
  EXPECT_NE(StoreInts(paramid::kPrintModeIndex, {4}), TROV_OK);
  EXPECT_EQ(Int(paramid::kPrintModeIndex), 2);
}

TEST_F(PrintModeSelection, EnumerationIsFilteredByTheSpoolTypeInForce) {
  Mode(3, 360);
  Mode(4, 360);
  // Mode 1 allows spool types 0 and 5, mode 2 allows 0 and 1. Mode 3 has no list and mode 4 an
  // empty one; neither is restricted, so type 5 leaves modes 1, 3 and 4.
  pmi_.ModeValue(1, paramid::kModeSpoolTypes, {0, 5}).ModeValue(2, paramid::kModeSpoolTypes, {0, 1});
  pmi_.ModeValue(4, paramid::kModeSpoolTypes, {});
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();

  int32_t modes[4] = {};
  int32_t number = 4;
  ASSERT_EQ(store_.EnumPrintModes(modes, &number), TROV_OK);
  EXPECT_EQ(number, 4); // no spool type in force: every mode

  pmi_.Declare(PmiDeclaration::Int32(paramid::kDefSpoolType, "SPOOL_TYPE", 5));
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  // The number is the capacity on entry and the count needed on return, even when the call fails.
  number = 0;
  EXPECT_EQ(store_.EnumPrintModes(nullptr, &number), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(Int(paramid::kPrintModeCount), 3);
  number = 2;
  EXPECT_EQ(store_.EnumPrintModes(modes, &number), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(number, 3);
  // Relies on the 3 that the failed call above left in number, which is now the capacity.
  ASSERT_EQ(store_.EnumPrintModes(modes, &number), TROV_OK);
  EXPECT_EQ(std::vector<int32_t>(modes, modes + 3), (std::vector<int32_t>{1, 3, 4}));
  number = -1;
  EXPECT_EQ(store_.EnumPrintModes(modes, &number), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(store_.EnumPrintModes(modes, nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
}

TEST_F(PrintModeSelection, SecondaryFileAddsModesThatInheritFromThePrimary) {
  PmiDeclaration folder = PmiDeclaration::String(paramid::kSecondaryPmiFolder, "SECONDARY_FOLDER", "");
  // Allows the folder to be cleared again at the end of the test.
  folder.allowEmpty = 1;
  pmi_.Declare(folder);
  ASSERT_EQ(Create(), TROV_OK);
  PmiBuilder secondary("KXMI", kPmiFileId);
  constexpr int32_t kSecondaryMode = 100000001;
  secondary.PrintMode(kSecondaryMode, 0, 0).BaseMode(kSecondaryMode, 2);
  secondary.Save(dir_.Write("extra/kxmc_pmi.tdf", std::string()));

  // A bare folder name without a separator is refused, although the file exists in the test's
  // directory.
  EXPECT_EQ(StoreText(paramid::kSecondaryPmiFolder, "extra"), TROV_ERR_FILE_OPEN);
  EXPECT_EQ(TrovErrorClass(StoreText(paramid::kSecondaryPmiFolder, dir_.File("none"))), TROV_ERR_FILE_OPEN);
  ASSERT_EQ(StoreText(paramid::kSecondaryPmiFolder, dir_.File("extra")), TROV_OK);
  EXPECT_EQ(Int(paramid::kPrintModeCount), 3);
  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {kSecondaryMode}), TROV_OK) << store_.Message();
  // The secondary mode sets no resolution itself; 1440 comes from its base mode 2.
  EXPECT_EQ(Int(paramid::KXIDS32_PRT_RES_X), 1440);

  // Storing null with size 0 clears the folder and drops the secondary's modes, so the count
  // returns from 3 to 2.
  ASSERT_EQ(store_.SetValue(paramid::kSecondaryPmiFolder, nullptr, 0, false), TROV_OK);
  EXPECT_EQ(Int(paramid::kPrintModeCount), 2);
  EXPECT_NE(StoreInts(paramid::kPrintModeIndex, {kSecondaryMode}), TROV_OK);
}

TEST_F(PrintModeSelection, ColourReproductionFollowsTheModeInForce) {
  pmi_.SetValue(2, 1570, {1, 3});
  ASSERT_EQ(Create(), TROV_OK);
  // Mode 1 is in force and its value set has no 1570, so 3 is refused until mode 2 with {1, 3} is
  // selected.
  EXPECT_EQ(store_.IsColorReproductionSupported(3), TROV_ERR_PARAM_OUTRANGE);
  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {2}), TROV_OK);
  EXPECT_EQ(store_.IsColorReproductionSupported(3), TROV_OK);
  EXPECT_EQ(store_.IsColorReproductionSupported(2), TROV_ERR_PARAM_OUTRANGE);
  ParamStore unbound(&table_, nullptr);
  EXPECT_EQ(unbound.IsColorReproductionSupported(3), TROV_ERR_INTERNAL);
}

} // namespace
