// The sample printer's resource set is what the pipeline reads: a parameter store builds from its
// print-mode file with the settings a sample settings file gives, and every print mode selects.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "OutputModeValues.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "SampleWriters.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

class SampleSet : public ::testing::Test {
protected:
  void SetUp() override {
    for (const samples::SampleWriter& writer : samples::AllSampleWriters()) {
      std::string error;
      ASSERT_TRUE(writer.write(dir_.Path(), error)) << writer.name << ": " << error;
    }
  }
  testkit::TempDir dir_;
};

TEST_F(SampleSet, PrintModeFileBuildsAStoreAndSelectsEveryMode) {
  const std::string pmi = platform::JoinPath(dir_.Path(), "pmi.tdf");
  PrintModeResource resource;
  ASSERT_EQ(resource.Load(pmi.c_str(), nullptr), TROV_OK);
  ParamTable table;
  ParamStore store(&table, &resource);
  // Every path and integer key a settings file may give, as instance creation stores them.
  std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi}};
  for (int32_t id : {263, 264, 265, 266, 267, 268, 269, 290, 291, 292, 293, 294, 295, 299, 312, 313, 811})
    paths.push_back({id, dir_.File("resource_" + std::to_string(id))});
  const std::vector<StoreInteger> integers = {{paramid::kHtThreadNum, 2},
                                              {paramid::kMwSpoolBufferSize, 4},
                                              {paramid::kLogLevel, 0},
                                              {paramid::kDefSpoolType, 0}};
  ASSERT_EQ(store.Initialize(&paths, &integers), TROV_OK) << store.Message();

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
  const std::string pmi = platform::JoinPath(dir_.Path(), "pmi.tdf");
  PrintModeResource resource;
  ASSERT_EQ(resource.Load(pmi.c_str(), nullptr), TROV_OK);
  ParamTable table;
  ParamStore store(&table, &resource);
  std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi}};
  ASSERT_EQ(store.Initialize(&paths, nullptr), TROV_OK) << store.Message();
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
  const std::string pmi = platform::JoinPath(dir_.Path(), "pmi.tdf");
  PrintModeResource resource;
  ASSERT_EQ(resource.Load(pmi.c_str(), nullptr), TROV_OK);
  ParamTable table;
  ParamStore store(&table, &resource);
  std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi},
                                  {paramid::kHalftoneResourcePath, dir_.File("halftone.tdf")}};
  const std::vector<StoreInteger> integers = {{paramid::kHtThreadNum, 1}};
  ASSERT_EQ(store.Initialize(&paths, &integers), TROV_OK) << store.Message();
  const int32_t mode = 1;
  ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
  ASSERT_EQ(store.UpdateInternalParameters(), TROV_OK);
  for (int32_t id : {258, 264, 516, 518, 786, 1536, 1537, 1538, 1539, 1540, 1541, 1542, 1543, 1559, 1566, 1567,
                     1568, 1569, 1573}) {
    void* data = nullptr;
    int32_t size = 0, type = 0;
    EXPECT_GT(GetValueFunc(&table, id, &data, &size, &type), 0) << id;
  }
}

// Only the stacked mode sets the layer count (the others keep the standard job controller), and it
// names its own weave resource; its layers read ink planes.
TEST_F(SampleSet, TheStackedModeAloneSetsTheLayerCount) {
  const std::string pmi = platform::JoinPath(dir_.Path(), "pmi.tdf");
  PrintModeResource resource;
  ASSERT_EQ(resource.Load(pmi.c_str(), nullptr), TROV_OK);
  ParamTable table;
  ParamStore store(&table, &resource);
  std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi}};
  ASSERT_EQ(store.Initialize(&paths, nullptr), TROV_OK) << store.Message();
  auto read = [&](int32_t id) {
    std::vector<int32_t> values(4, -1);
    int32_t count = 4;
    if (store.GetValues(id, values.data(), &count, false) != TROV_OK) count = 0;
    values.resize(static_cast<size_t>(std::max(count, 0)));
    return values;
  };
  for (int32_t mode = 1; mode <= samples::kStackedPrintMode; ++mode) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
    ASSERT_EQ(store.UpdateInternalParameters(), TROV_OK);
    const bool stacked = mode == samples::kStackedPrintMode;
    EXPECT_EQ(read(paramid::kStackedSubInstances),
              stacked ? std::vector<int32_t>{samples::kStackedLayers} : std::vector<int32_t>{});
    if (stacked) {
      EXPECT_EQ(read(paramid::kWeaveResourceKey), std::vector<int32_t>{samples::kWeaveKeyStacked});
    }
  }
  EXPECT_EQ(read(1577), std::vector<int32_t>{101});
}


// The output modes set their values; a plain mode chosen after each gets the plain values back,
// and the mode list of a spool type offers the modes that name it.
TEST_F(SampleSet, OutputModesSetTheirValuesAndAPlainModeTakesThemBack) {
  const std::string pmi = platform::JoinPath(dir_.Path(), "pmi.tdf");
  PrintModeResource resource;
  ASSERT_EQ(resource.Load(pmi.c_str(), nullptr), TROV_OK);
  ParamTable table;
  ParamStore store(&table, &resource);
  std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi}};
  ASSERT_EQ(store.Initialize(&paths, nullptr), TROV_OK) << store.Message();
  auto read = [&](int32_t id) {
    std::vector<int32_t> values(16, -1);
    int32_t count = 16;
    if (store.GetValues(id, values.data(), &count, false) != TROV_OK) count = 0;
    values.resize(static_cast<size_t>(std::max(count, 0)));
    return values;
  };
  const int32_t plain = 1;
  for (int32_t mode : {samples::kCommandLanguagePrintMode, samples::kRasterLinePrintMode,
                       samples::kPassImagePrintMode, samples::kWhiteSandwichPrintMode}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
    const std::vector<samples::ModeValue> values = samples::OutputModeValues(mode);
    ASSERT_FALSE(values.empty());
    for (const samples::ModeValue& v : values) {
      if (v.id != paramid::kModeSpoolTypes) {
        EXPECT_EQ(read(v.id), v.values) << v.id;
      }
    }
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &plain, 1, true), TROV_OK) << store.Message();
    for (const samples::ModeValue& v : samples::OutputModeDefaults()) EXPECT_EQ(read(v.id), v.values) << v.id;
    EXPECT_EQ(read(paramid::kHeadSplitNum), std::vector<int32_t>{1});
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

} // namespace
