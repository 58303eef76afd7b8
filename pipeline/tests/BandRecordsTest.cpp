// What SetBandInfo stores: copies of the caller's areas and bitmaps, moved by the page's extra
// lines, with the caller's pointers replaced by the set's own lists.
#include <gtest/gtest.h>

#include "PageRecordsFixture.h"

namespace pipeline::test {
namespace {

using testkit::Band;
using testkit::Page;
using testkit::PageBuilder;

class BandRecords : public PageRecordsFixture {
protected:
  // A page whose height values make the stored height `height` for images of 64 lines.
  void PageOfHeight(int32_t height) {
    BuildStore([height](testkit::PagePmiValues& v) {
      v.pageHeight[0] = 1;
      v.pageHeight[1] = 2;
      v.pageHeight[2] = height; // lines per unit
      v.pageHeight[3] = 720;    // image_res_y / 720 = 1 unit
    });
  }
};

TEST_F(BandRecords, ExtraLinesMoveTheBandDown) {
  PageOfHeight(74);
  Page page = OneImagePage().Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(set_.extraPageLines, 10);
  EXPECT_EQ(set_.images[0].image_size_y, 74);
  Band band = testkit::MakeBand({{0, 0, 100, 64}}, 4, 4);
  AreaInfo* areas = nullptr;
  BandBmpInfo2* bitmaps = nullptr;
  ASSERT_EQ(SetBand(band, &areas, &bitmaps), TROV_OK) << set_.Message();
  EXPECT_EQ(areas, set_.areas.data());
  EXPECT_EQ(areas[0].band_rect.top, 10);
  EXPECT_EQ(areas[0].band_rect.bottom, 74);
  EXPECT_EQ(bitmaps[0].pp_bits[0], band.channels[0]->at(0));
  EXPECT_NE(bitmaps[0].pp_bits, band.bitmaps2[0].pp_bits);
  EXPECT_EQ(band.areas[0].band_rect.top, 0); // the caller's records stay as given
}

TEST_F(BandRecords, NegativeExtraLinesSkipTheLinesAboveThePage) {
  PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 128).Image(3, {200}, 100, 128, 720, 720, 1).Conversion(0, {100}, 0);
  PageOfHeight(118);
  Page page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(set_.extraPageLines, -10);
  // Two bitmaps name area 0: both skip the same ten lines.
  Band band = testkit::MakeBand({{0, 0, 100, 64}, {0, 0, 100, 64}}, 4, 4);
  band.areas[0].clip_rect = {0, 0, 100, 64};
  band.areas[1].clip_rect = {0, 0, 100, 64};
  band.bitmaps2[1].area_info_index = 0;
  AreaInfo* areas = nullptr;
  BandBmpInfo2* bitmaps = nullptr;
  ASSERT_EQ(SetBand(band, &areas, &bitmaps), TROV_OK) << set_.Message();
  EXPECT_EQ(areas[0].band_rect.top, 0);
  EXPECT_EQ(areas[0].band_rect.bottom, 54);
  EXPECT_EQ(areas[0].clip_rect.bottom, 54);
  const int32_t stride = band.bitmaps2[0].bytes_for_next_line;
  for (int32_t k = 0; k < 4; ++k)
    EXPECT_EQ(bitmaps[0].pp_bits[k], band.channels[0]->at(static_cast<size_t>(k)) + 10 * stride);
  // The ink-direct image has one channel.
  EXPECT_EQ(bitmaps[1].pp_bits[0], band.channels[1]->at(0) + 10 * stride);
  // Area 1 is named by no bitmap: its top goes to 0, its clip stays.
  EXPECT_EQ(areas[1].band_rect.top, 0);
  EXPECT_EQ(areas[1].clip_rect.bottom, 64);
}

TEST_F(BandRecords, ABandWhollyAboveThePageIsRefused) {
  PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 128).Conversion(0, {100}, 0);
  PageOfHeight(28); // 100 lines above the page
  Page page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  Band band = testkit::MakeBand({{0, 0, 100, 8}}, 4, 4);
  EXPECT_EQ(SetBand(band), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(set_.Message(), "p_area_info[0].band_rect moved by extra lines (-100) does not fit\n");
}

TEST_F(BandRecords, OneUnclippedFirstAreaSwitchesOffEveryClipCheck) {
  BuildStore();
  Page page = testkit::PageBuilder()
                  .Paper(0, 100, 100)
                  .Image(2, {51}, 100, 64)
                  .Image(3, {200}, 100, 64, 720, 720, 1)
                  .Conversion(0, {100}, 0)
                  .Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  Band band = testkit::MakeBand({{0, 56, 100, 64}, {0, 56, 100, 64}}, 4, 4);
  band.areas[0].clip_rect = {0, -1, 5, 5};
  band.areas[1].clip_rect = {-7, -7, 500, 500};
  EXPECT_EQ(SetBand(band), TROV_OK) << set_.Message();
  band.areas[0].clip_rect = {0, 0, 5, 5};
  EXPECT_EQ(SetBand(band), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(set_.Message(), "p_area_info[1].clip_rect.left(-7) < 0\n");
}

TEST_F(BandRecords, TheChartBandOfEverySlotPasses) {
  BuildStore([](testkit::PagePmiValues& v) { v.imageMax = v.convMax = v.cccMax = v.areaMax = v.bandBmpMax = 200; });
  testkit::ChartShape shape;
  shape.resX = shape.resY = 720;
  Page page = testkit::MakeChartPage(shape);
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  Band band = testkit::MakeChartBand(shape, 56, 64);
  AreaInfo* areas = nullptr;
  ASSERT_EQ(SetBand(band, &areas), TROV_OK) << set_.Message();
  EXPECT_EQ(set_.areaNum, 43);
  EXPECT_EQ(areas[42].band_rect.right, shape.CanvasWidth());
}

} // namespace
} // namespace pipeline::test
