// chartgen's default chart (control type 0) against the sample printer: 41 patches in 43 slots,
// each with its CMYK image and 624 conversion, one out-group of code 100 over them all. With the
// limits raised to 200 the page and its bands pass; 278 at 43 without CCC images leaves no room
// for a 44th slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CPRTInfoSet.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "SampleSetCopy.h"
#include "TrovParamIds.h"
#include "platform/FileSystem.h"
#include "testkit/PageBuilder.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

class SampleChartPage : public ::testing::Test {
protected:
  void SetUp() override {
    samples::test::CopySampleSet(dir_.Path());
    const std::string pmi = platform::JoinPath(dir_.Path(), "pmi.tdf");
    ASSERT_EQ(resource_.Load(pmi.c_str(), nullptr), TROV_OK);
    std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi}};
    ASSERT_EQ(store_.Initialize(&paths, nullptr), TROV_OK) << store_.Message();
    set_.SetParamStore(&store_);
    shape_.resX = shape_.resY = 720;
  }
  // As chartgen's TROV_PrvSetValue calls do.
  void Limits(int32_t images, int32_t ccc) {
    const int32_t values[] = {images, 200, ccc, 200, 200};
    const int32_t ids[] = {278, 279, 281, 282, 283};
    for (int k = 0; k < 5; ++k) ASSERT_EQ(store_.SetValue(ids[k], &values[k], 1, true), TROV_OK) << ids[k];
  }
  TrovResult SetPage(testkit::Page& page) {
    return set_.SetPageInfo(&page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data());
  }

  testkit::TempDir dir_;
  PrintModeResource resource_;
  ParamTable table_;
  ParamStore store_{&table_, &resource_};
  CPRTInfoSet set_;
  testkit::ChartShape shape_;
};

TEST_F(SampleChartPage, FullChartAndItsBandsPassWithRaisedLimits) {
  Limits(200, 200);
  testkit::Page page = testkit::MakeChartPage(shape_);
  ASSERT_EQ(page.ImageCount(), 43);
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(set_.outGroups[0].use_conv_num, 43);
  EXPECT_EQ(set_.outGroups[0].out_ink_num, 4);
  for (int32_t top = 0; top < shape_.height; top += 8) {
    testkit::Band band = testkit::MakeChartBand(shape_, top, std::min(top + 8, shape_.height));
    AreaInfo* areas = band.areas.data();
    BandBmpInfo2* bitmaps = band.bitmaps2.data();
    ASSERT_EQ(set_.SetBandInfo(band.AreaCount(), &areas, band.BitmapCount(), &bitmaps), TROV_OK) << set_.Message();
    EXPECT_EQ(set_.areaNum, 43);
  }
}

TEST_F(SampleChartPage, OneSlotBeyondTheImageLimitIsRefused) {
  Limits(43, 0);
  testkit::Page fits = testkit::MakeChartPage(shape_);
  EXPECT_EQ(SetPage(fits), TROV_OK) << set_.Message();
  shape_.patches = 42;
  testkit::Page page = testkit::MakeChartPage(shape_);
  EXPECT_EQ(SetPage(page), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(set_.Message(), "image_info_num (44) > support_image_index_max (43)\n");
}

TEST_F(SampleChartPage, DefaultLimitsKeepTheTenRecordsOfOldCallers) {
  testkit::Page page = testkit::MakeChartPage(shape_);
  EXPECT_EQ(SetPage(page), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(set_.Message(), "image_info_num (43) > support_image_index_max (20)\n");
}

// Every value the page checks and the output stages read is declared, so that none of them falls
// back to a refusal for a value the sample printer simply forgot to state.
TEST_F(SampleChartPage, DeclaresEveryValueThePageSetReads) {
  const int32_t ids[] = {278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 297, 298, 1299, 1300,
                         1566, 1567, 1568, 1595, 1596, 516, 517, 518, 519, 520, 523, 787, 789,
                         855, 512, 513};
  for (int32_t id : ids) {
    const ParamEntry* entry = table_.FindEntry(id);
    EXPECT_TRUE(entry != nullptr && entry->type != 0) << id;
  }
}

} // namespace
