// The sample printer's resource set is what the pipeline reads: a parameter store builds from its
// print-mode file with the settings a sample settings file gives, and every print mode selects.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "OutputModeValues.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "SampleCalibrationLink.h"
#include "SampleSetCopy.h"
#include "SampleWriters.h"
#include "TrovErrors.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

class SampleSet : public ::testing::Test {
protected:
  void SetUp() override {
    samples::test::CopySampleSet(dir_.Path());
  }
  // A store over the sample's print-mode file, its settings folder and the paths and integers given.
  void OpenStore(const std::vector<StorePath>& more = {}, const std::vector<StoreInteger>* integers = nullptr) {
    pmi_ = platform::JoinPath(dir_.Path(), "pmi.tdf");
    ASSERT_EQ(resource_.Load(pmi_.c_str(), nullptr), TROV_OK);
    store_ = std::make_unique<ParamStore>(&table_, &resource_);
    std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi_}};
    paths.insert(paths.end(), more.begin(), more.end());
    ASSERT_EQ(store_->Initialize(&paths, integers), TROV_OK) << store_->Message();
  }
  // Up to 16 elements of the id's value; none when it holds none.
  std::vector<int32_t> Read(int32_t id) {
    std::vector<int32_t> values(16, -1);
    int32_t count = 16;
    if (store_->GetValues(id, values.data(), &count, false) != TROV_OK) count = 0;
    values.resize(static_cast<size_t>(std::max(count, 0)));
    return values;
  }

  testkit::TempDir dir_;
  std::string pmi_;
  PrintModeResource resource_;
  ParamTable table_;
  std::unique_ptr<ParamStore> store_;
};

TEST_F(SampleSet, PrintModeFileBuildsAStoreAndSelectsEveryMode) {
  // Every path and integer key a settings file may give, as instance creation stores them.
  std::vector<StorePath> paths;
  for (int32_t id : {263, 264, 265, 266, 267, 268, 269, 290, 291, 292, 293, 294, 295, 299, 312, 313, 811})
    paths.push_back({id, dir_.File("resource_" + std::to_string(id))});
  const std::vector<StoreInteger> integers = {{paramid::kHtThreadNum, 2},
                                              {paramid::kMwSpoolBufferSize, 4},
                                              {paramid::kLogLevel, 0},
                                              {paramid::kDefSpoolType, 0}};
  ASSERT_NO_FATAL_FAILURE(OpenStore(paths, &integers));
  ParamStore& store = *store_;

  int32_t modes[16] = {};
  int32_t count = 16;
  ASSERT_EQ(store.EnumPrintModes(modes, &count), TROV_OK);
  ASSERT_GT(count, 0);
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(store.SetValue(paramid::kPrintModeIndex, &modes[i], 1, true), TROV_OK) << store.Message();
    EXPECT_EQ(store.UpdateInternalParameters(), TROV_OK) << modes[i];
  }
  const int32_t reinitialise = 1;
  EXPECT_EQ(store.SetValue(paramid::kReinitialize, &reinitialise, 1, true), TROV_OK) << store.Message();
}

// chartgen's page on the real modules: the page start stores the paper size, the halftone stage
// numbers the conversions, dotscreen64 sets its engine up for CMYK input; each reads these values.
TEST_F(SampleSet, DeclaresWhatAChartPageOnTheRealModulesReads) {
  ASSERT_NO_FATAL_FAILURE(OpenStore());
  ParamStore& store = *store_;
  const struct {
    int32_t id;
    int32_t value;
  } defaults[] = {
      {paramid::kHtType, 3},     // matrix screening, as the halftone resource's mode rows
      {paramid::kOutputType, 1}, // the halftone resource's ink set
      {1573, 4},                 // CMYK input
      {1560, 0}, {1571, 1}, {1583, 0}, {1584, 0}, // conversion numbering: every conversion 0
  };
  for (const auto& d : defaults) {
    int32_t value = -1;
    int32_t count = 1;
    EXPECT_EQ(store.GetValues(d.id, &value, &count, false), TROV_OK) << d.id;
    EXPECT_EQ(value, d.value) << d.id;
  }
  const int32_t paper[] = {0, 31680, 1042}; // chartgen's 44-inch page at 720 dpi
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(store.SetValue(paramid::kPaperSizeId + i, &paper[i], 1, false), TROV_OK) << store.Message();
  for (int32_t mode : {1, 3}) // the chart modes
    EXPECT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
}

// Every value dotscreen64's initialisation reads before it can create its engine is in the store.
TEST_F(SampleSet, TheStoreAnswersWhatTheHalftoneInitialisationReads) {
  const std::vector<StoreInteger> integers = {{paramid::kHtThreadNum, 1}};
  ASSERT_NO_FATAL_FAILURE(OpenStore({{paramid::kHalftoneResourcePath, dir_.File("halftone.tdf")}}, &integers));
  ParamStore& store = *store_;
  const int32_t mode = 1;
  ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
  ASSERT_EQ(store.UpdateInternalParameters(), TROV_OK);
  for (int32_t id : {258, 264, 516, 518, 786, 1536, 1537, 1538, 1539, 1540, 1541, 1542, 1543, 1559, 1566, 1567,
                     1568, 1569, 1573}) {
    void* data = nullptr;
    int32_t size = 0, type = 0;
    EXPECT_GT(GetValueFunc(&table_, id, &data, &size, &type), 0) << id;
  }
}

// Only the stacked mode sets the layer count (the others keep the standard job controller), and it
// names its own weave resource; its layers read ink planes.
TEST_F(SampleSet, TheStackedModeAloneSetsTheLayerCount) {
  ASSERT_NO_FATAL_FAILURE(OpenStore());
  ParamStore& store = *store_;
  for (int32_t mode = 1; mode <= samples::kStackedPrintMode; ++mode) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
    ASSERT_EQ(store.UpdateInternalParameters(), TROV_OK);
    const bool stacked = mode == samples::kStackedPrintMode;
    EXPECT_EQ(Read(paramid::kStackedSubInstances),
              stacked ? std::vector<int32_t>{samples::kStackedLayers} : std::vector<int32_t>{});
    if (stacked) {
      EXPECT_EQ(Read(paramid::kWeaveResourceKey), std::vector<int32_t>{samples::kWeaveKeyStacked});
    }
  }
  EXPECT_EQ(Read(1577), std::vector<int32_t>{101});
}


// The output modes set their values; a plain mode chosen after each gets the plain values back,
// and the mode list of a spool type offers the modes that name it.
TEST_F(SampleSet, OutputModesSetTheirValuesAndAPlainModeTakesThemBack) {
  ASSERT_NO_FATAL_FAILURE(OpenStore());
  ParamStore& store = *store_;
  const int32_t plain = 1;
  for (int32_t mode : {samples::kCommandLanguagePrintMode, samples::kRasterLinePrintMode,
                       samples::kPassImagePrintMode, samples::kWhiteSandwichPrintMode}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
    const std::vector<samples::ModeValue> values = samples::OutputModeValues(mode);
    ASSERT_FALSE(values.empty());
    for (const samples::ModeValue& v : values) {
      if (v.id != paramid::kModeSpoolTypes) {
        EXPECT_EQ(Read(v.id), v.values) << v.id;
      }
    }
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &plain, 1, true), TROV_OK) << store.Message();
    for (const samples::ModeValue& v : samples::OutputModeDefaults()) EXPECT_EQ(Read(v.id), v.values) << v.id;
    EXPECT_EQ(Read(paramid::kHeadSplitNum), std::vector<int32_t>{1});
  }
  const int32_t commandLanguage = 5;
  ASSERT_EQ(store.SetValue(paramid::kDefSpoolType, &commandLanguage, 1, false), TROV_OK);
  int32_t modes[16] = {};
  int32_t count = 16;
  ASSERT_EQ(store.EnumPrintModes(modes, &count), TROV_OK);
  const std::vector<int32_t> listed(modes, modes + count);
  EXPECT_NE(std::find(listed.begin(), listed.end(), samples::kCommandLanguagePrintMode), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), samples::kRasterLinePrintMode), listed.end());
}

// What chartgen sets after choosing a mode, as public values with their checks: the mode, both
// ways (a one-way mode refuses and stays one way) and the mode table's /RL. Every mode also
// prints repeated pages (288).
TEST_F(SampleSet, EveryModeTakesWhatChartgenSetsAndAOneWayModeStaysOneWay) {
  ASSERT_NO_FATAL_FAILURE(OpenStore());
  ParamStore& store = *store_;
  const auto set = [&](int32_t publicId, int32_t value) {
    int32_t internal = 0;
    const TrovResult converted = store.ConvertParamID(publicId, &internal);
    return converted != TROV_OK ? converted : store.SetValue(internal, &value, 1, true);
  };
  for (int32_t mode : {1, 3, samples::kCalibrationPrintMode, samples::kWhiteLayerPrintMode, samples::kStackedPrintMode,
                       samples::kInkDirectPrintMode, samples::kCommandLanguagePrintMode, samples::kPassImagePrintMode,
                       samples::kWhiteSandwichPrintMode}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(set(102, mode), TROV_OK) << store.Message();
    const bool oneWay = mode == 3;
    EXPECT_EQ(TrovErrorClass(set(306, 1)), oneWay ? TROV_ERR_PARAM_OUTRANGE : TROV_OK);
    EXPECT_EQ(Read(paramid::kBidirectional), std::vector<int32_t>{oneWay ? 0 : 1});
    for (int32_t rl : {0, 1}) EXPECT_EQ(set(339, rl), TROV_OK) << store.Message();
    EXPECT_EQ(Read(paramid::kRepeatSupported), std::vector<int32_t>{1});
  }
}

} // namespace
