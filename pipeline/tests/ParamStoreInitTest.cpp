#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "ConvertCacheRecord.h"
#include "PmiStoreFixture.h"
#include "TrovMessages.h"

namespace {

using namespace pipeline;
using namespace pipeline::test;

class ParamStoreInit : public PmiStoreFixture {};

TEST_F(ParamStoreInit, DeclarationsTakeTheirPublicIdsFromTheRecordOrTheTable) {
  Base();
  PmiDeclaration own = PmiDeclaration::Int32(paramid::kHeadSplitNum, "HEAD_SPLIT_NUM", 1);
  own.publicId = 999;
  pmi_.Declare(PmiDeclaration::Int32(796, "BUILT_IN_322", 0))
      .Declare(EmptyArray(1570, "COLOR_REPRO"))
      .Declare(EmptyArray(paramid::kInkFactor1024, "INK_FACTOR"))
      .Declare(EmptyArray(paramid::kLayerWeaveParams, "LAYER_WEAVE", kParamUint8Array))
      .Declare(own);
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();

  const ParamEntry* entry = table_.FindEntry(paramid::kHeadSplitNum);
  EXPECT_EQ(entry->type, kParamSint32);
  EXPECT_STREQ(entry->name, "HEAD_SPLIT_NUM");
  for (auto [publicId, internalId] : {std::pair{322, 796}, {622, 1570}, {619, 1555}, {102, 258}, {999, 791}}) {
    int32_t converted = 0;
    ASSERT_EQ(store_.ConvertParamID(publicId, &converted), TROV_OK) << publicId;
    EXPECT_EQ(converted, internalId);
    EXPECT_EQ(table_.FindEntry(internalId)->public_id, publicId);
  }
  // No built-in public id: unreachable from the interface.
  EXPECT_EQ(table_.FindEntry(paramid::kLayerWeaveParams)->public_id, -1);
  int32_t converted = 0;
  EXPECT_EQ(store_.ConvertParamID(2314, &converted), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(store_.ConvertParamID(-1, &converted), TROV_ERR_PARAM_OUTRANGE);
}

TEST_F(ParamStoreInit, Public528IsInksetAllUnlessADeclarationClaimsIt) {
  Base();
  ASSERT_EQ(Create(), TROV_OK);
  int32_t internal = 0;
  ASSERT_EQ(store_.ConvertParamID(528, &internal), TROV_OK);
  EXPECT_EQ(internal, paramid::KXIDS32_PRT_INKSET_ALL);

  PmiDeclaration claim = PmiDeclaration::Int32(paramid::kPaperWidth, "PAPER_WIDTH", 0);
  claim.publicId = 528;
  pmi_.Declare(claim);
  ASSERT_EQ(Create(), TROV_OK);
  ASSERT_EQ(store_.ConvertParamID(528, &internal), TROV_OK);
  EXPECT_EQ(internal, paramid::kPaperWidth);
}

TEST_F(ParamStoreInit, CreationStoresPathsAndIntegersThenSelectsTheDefaultMode) {
  Base();
  ASSERT_EQ(Create({{paramid::kSettingsFolder, "/etc/trov/"}, {paramid::kPrimaryPmiPath, "/etc/trov/pmi.tdf"},
                    {paramid::kPrimaryPmiPath + 1, ""}},
                   {{paramid::kHtThreadNum, 4}}),
            TROV_OK)
      << store_.Message();
  EXPECT_EQ(Text(paramid::kSettingsFolder), "/etc/trov/");
  EXPECT_EQ(Text(paramid::kPrimaryPmiPath), "/etc/trov/pmi.tdf");
  EXPECT_EQ(Int(paramid::kHtThreadNum), 4);
  EXPECT_EQ(Int(paramid::kIdBound), 2366);
  EXPECT_EQ(Int(paramid::kPrintModeCount), 2);
  EXPECT_EQ(Int(paramid::KXIDS32_PRT_RES_X), 720);

  // Re-initialising brings back every declaration and the kept paths, not the integers.
  ASSERT_EQ(StoreInts(paramid::kPrintModeIndex, {2}), TROV_OK);
  ASSERT_EQ(StoreText(paramid::kPrimaryPmiPath, "/other"), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::kReinitialize, {1}), TROV_OK) << store_.Message();
  EXPECT_EQ(Int(paramid::kPrintModeIndex), 1);
  EXPECT_EQ(Int(paramid::KXIDS32_PRT_RES_X), 720);
  EXPECT_EQ(Text(paramid::kPrimaryPmiPath), "/etc/trov/pmi.tdf");
  EXPECT_EQ(Text(paramid::kSettingsFolder), "/etc/trov/");
  EXPECT_EQ(Int(paramid::kHtThreadNum), 1);
}

// The halftone module's conversion cache record owns malloc'd blocks; re-initialisation frees them
// (the leak checker sees any it misses) and empties 1627. Bytes that are not a whole record are
// only emptied.
TEST_F(ParamStoreInit, ReinitialisationReleasesTheConversionCache) {
  Base();
  pmi_.Declare(EmptyArray(paramid::kConvertCacheRecord, "CONVERT_CACHE", kParamUint8Array));
  ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  ConvertCacheRecord record{};
  record.entry_count = 2;
  record.entries[0].data = std::malloc(64);
  record.entries[5].data = std::malloc(16);
  record.param.ink_codes = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
  record.param.dg255 = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
  ASSERT_EQ(store_.SetValue(paramid::kConvertCacheRecord, &record, sizeof record, false), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::kReinitialize, {1}), TROV_OK) << store_.Message();
  EXPECT_TRUE(Values<uint8_t>(paramid::kConvertCacheRecord).empty());

  const uint8_t notARecord[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(store_.SetValue(paramid::kConvertCacheRecord, notARecord, sizeof notARecord, false), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::kReinitialize, {1}), TROV_OK);
  EXPECT_TRUE(Values<uint8_t>(paramid::kConvertCacheRecord).empty());
}

struct InitFailure {
  const char* name;
  std::function<void(PmiBuilder&)> change;
  StorePath path; // stored at creation when its id is not 0
  TrovResult expected;
  const char* message;
};
void PrintTo(const InitFailure& c, std::ostream* os) { *os << c.name; }

class ParamStoreInitFailure : public ParamStoreInit, public ::testing::WithParamInterface<InitFailure> {};

TEST_P(ParamStoreInitFailure, NamesItsCause) {
  const InitFailure& c = GetParam();
  Base();
  c.change(pmi_);
  std::vector<StorePath> paths;
  if (c.path.id != 0) paths.push_back(c.path);
  EXPECT_EQ(Create(paths), c.expected);
  EXPECT_STREQ(store_.Message(), c.message);
}

PmiDeclaration NoDefault(int32_t id, int32_t type) {
  PmiDeclaration d;
  d.id = id;
  d.typeCode = type;
  d.name = "NO_DEFAULT";
  return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamStoreInitFailure,
    ::testing::Values(
        InitFailure{"UndeclaredPath",
                    [](PmiBuilder&) {},
                    {paramid::kHalftoneModulePath, "/x/ht.so"},
                    TROV_ERR_INTERNAL,
                    "Initialize Parameter Error! : SetValue(id=107h, path=/x/ht.so) failed. id \n"},
        InitFailure{"ScalarWithoutDefault",
                    [](PmiBuilder& b) { b.Declare(NoDefault(791, kParamSint32)); },
                    {},
                    TROV_ERR_PARAM_NOT_SUPPORT,
                    ""},
        InitFailure{"ArrayThatMayNotBeEmpty",
                    [](PmiBuilder& b) {
                      PmiDeclaration d = NoDefault(786, kParamSint32Array);
                      d.countCheck = 1;
                      d.countRanges = {{1, 4}};
                      b.Declare(d);
                    },
                    {},
                    TROV_ERR_PMI,
                    "Initialize ParameterID Error! : Set value(id = NO_DEFAULT) failed.\n"},
        InitFailure{"DefaultOutsideItsCheck",
                    [](PmiBuilder& b) {
                      PmiDeclaration d = PmiDeclaration::Int32(791, "HEAD_SPLIT", 9);
                      d.valueCheck = 1;
                      d.valueRanges = {{1, 4}};
                      b.Declare(d);
                    },
                    {},
                    TROV_ERR_PMI,
                    "Initialize ParameterID Error! : Set value(id = HEAD_SPLIT) failed.\n"},
        InitFailure{
            "IdOutsideTheTable",
            [](PmiBuilder& b) { b.Declare(PmiDeclaration::Int32(2400, "BEYOND", 0)); },
            {},
            TROV_ERR_PARAM_OUTRANGE,
            "Initialize ParameterID Error! : Not found parameter id information in PMI resource. (id = 2400) \n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamStoreInit, ResourceWithoutDeclarationsIsRefused) {
  pmi_.PrintMode(1, 0, 0);
  EXPECT_EQ(Create(), TROV_ERR_PMI);
  EXPECT_STREQ(store_.Message(), ::msg::kInitEnumParamIdInfo);
}

TEST_F(ParamStoreInit, UndeclaredIdBoundFailsCreation) {
  pmi_.Declare(PmiDeclaration::Int32(paramid::kPrintModeIndex, "PM_INDEX", 1)).PrintMode(1, 0, 0);
  EXPECT_EQ(Create(), TROV_ERR_INTERNAL);
}

} // namespace
