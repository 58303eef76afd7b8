// The halftone stage base: module loading, the conversion numbering, the double-gamma mapping and
// the ink order.
#include <gtest/gtest.h>

#include "StageFixture.h"
#include "StageMessages.h"

namespace pipeline::test {
namespace {

class HalftoneStageTest : public StageFixture {
protected:
  void SetUp() override {
    StageFixture::SetUp();
    BuildStageStore();
    stage_.SetParamStore(&store_);
    stage_.SetLogger(&log_);
    stage_.SetPageRecords(&set_);
  }
  NormalHalftoneStage stage_;
};

TEST_F(HalftoneStageTest, LoadModuleCodesAndTexts) {
  const std::string missingFile = dir_.File("none.so");
  const std::string weave = dir_.Write("mw.tdf", testkit::PmiBuilder("MWR").Image());
  struct Case {
    const char* name;
    std::string module;  // empty: no path stored
    std::string resource;
    TrovResult result;
    std::string text;
  } cases[] = {
      {"no module path", "", "keep", TROV_ERR_FILE_OPEN | TROV_MODULE_HALFTONE, msg::kHtModulePathNull},
      {"module not loadable", missingFile, "keep", TROV_ERR_FILE_OPEN | TROV_MODULE_HALFTONE,
       "Halftone module path wrong [" + missingFile + "]\n"},
      {"module without GetSlut", FAKE_DOTSCREEN64_NO_SLUT_PATH, "keep", TROV_ERR_FILE_FORMAT | TROV_MODULE_HALFTONE,
       std::string("Halftone module wrong [") + FAKE_DOTSCREEN64_NO_SLUT_PATH + "]\n"},
      {"module without GetInkOrder", FAKE_DOTSCREEN64_NO_INKORDER_PATH, "keep", TROV_OK, ""},
      {"no resource path", FAKE_DOTSCREEN64_PATH, "", TROV_ERR_FILE_OPEN | TROV_MODULE_HALFTONE,
       msg::kHtResourcePathNull},
      {"resource of another kind", FAKE_DOTSCREEN64_PATH, weave, TROV_ERR_FILE_FORMAT | TROV_MODULE_HALFTONE,
       "Halftone resource file or path wrong [" + weave + "]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NormalHalftoneStage stage;
    stage.SetParamStore(&store_);
    stage.SetLogger(&log_);
    const char nul = 0;
    if (c.module.empty())
      store_.SetValue(paramid::kHalftoneModulePath, &nul, 1, false);
    else
      SetPath(paramid::kHalftoneModulePath, c.module);
    if (c.resource.empty())
      store_.SetValue(paramid::kHalftoneResourcePath, &nul, 1, false);
    else if (c.resource != "keep")
      SetPath(paramid::kHalftoneResourcePath, c.resource);
    log_.ClearLastError();
    EXPECT_EQ(stage.LoadModule(), c.result);
    EXPECT_EQ(log_.LastError(), c.text);
    SetPath(paramid::kHalftoneResourcePath, dir_.File("ht.tdf"));
  }
}

TEST_F(HalftoneStageTest, ConversionNumberingFollowsTheGroups) {
  SetInt(stageid::kConvValueBase, 0x100);
  SetInt(stageid::kConvValueModulus, 4);
  SetInt(stageid::kConvValueShift, 4);
  int32_t c0[] = {0, 1, 2}, c01[] = {0, 1}, c0only[] = {0}, c1only[] = {1};
  struct Case {
    const char* name;
    std::vector<OUTGROUP> groups;
    int32_t convs;
    std::vector<int32_t> starts; // the numbers before the modulus, per conversion
    int32_t advance;
  } cases[] = {
      {"one group of three", {{0, nullptr, 3, c0}}, 3, {5, 5, 5}, 1},
      {"single group shares its conversion", {{0, nullptr, 2, c01}, {0, nullptr, 1, c0only}}, 2, {6, 5}, 2},
      {"single group takes the second", {{0, nullptr, 2, c01}, {0, nullptr, 1, c1only}}, 2, {5, 6}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInt(stageid::kConvValueStart, 5);
    std::vector<int32_t> values;
    ASSERT_EQ(stage_.AssignConvProperValues(values, c.convs, c.groups.data(), static_cast<int32_t>(c.groups.size())),
              TROV_OK);
    ASSERT_EQ(values.size(), c.starts.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], 0x100 | ((c.starts[i] % 4) << 4)) << i;
    int32_t next = 0;
    ReadStageInt(&store_, stageid::kConvValueStart, &next);
    EXPECT_EQ(next, 5 + c.advance);
  }
  // A modulus below 2 numbers nothing; more than ten conversions are all numbered.
  int32_t many[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  OUTGROUP one{0, nullptr, 12, many};
  std::vector<int32_t> values;
  SetInt(stageid::kConvValueModulus, 1);
  ASSERT_EQ(stage_.AssignConvProperValues(values, 12, &one, 1), TROV_OK);
  EXPECT_EQ(values, std::vector<int32_t>(12, 0x100));
  SetInt(stageid::kConvValueModulus, 0);
  ASSERT_EQ(stage_.AssignConvProperValues(values, 12, &one, 1), TROV_OK);
  EXPECT_EQ(values, std::vector<int32_t>(12, 0x100));
}

TEST_F(HalftoneStageTest, DoubleGammaMappingWritesOnlyWhatTheCallerHolds) {
  // Output order 200..203 and print order reversed.
  const int32_t print[] = {203, 202, 201, 200};
  ASSERT_EQ(store_.SetValue(paramid::KXIDS32_PRT_INKSET_ALL, print, 4, false), TROV_OK);
  const int32_t a[] = {1, 2, 3, 4}, b[] = {11, 12, 13, 14};
  int32_t outA[5] = {-1, -1, -1, -1, -1}, outB[5] = {-1, -1, -1, -1, -1};
  ASSERT_EQ(stage_.MapDoubleGamma(a, b, 4, outA, outB, 2), TROV_OK);
  EXPECT_EQ(std::vector<int32_t>(outA, outA + 5), (std::vector<int32_t>{4, 3, -1, -1, -1}));
  EXPECT_EQ(std::vector<int32_t>(outB, outB + 5), (std::vector<int32_t>{14, 13, -1, -1, -1}));
  EXPECT_EQ(stage_.MapDoubleGamma(a, b, 4, outA, nullptr, 2), TROV_ERR_INTERNAL);
}

} // namespace
} // namespace pipeline::test
