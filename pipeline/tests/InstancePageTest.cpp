// Page start and band paths of the pipeline instance: the values a page start derives, paper
// write-back, controller replacement, TROV_BandOut's channel pointers and chartgen's full chart.
#include <gtest/gtest.h>

#include <algorithm>

#include "PageInstanceFixture.h"
#include "TrovMessages.h"

namespace pipeline::test {
namespace {

using testkit::PageBuilder;

class InstancePage : public PageInstanceFixture {
protected:
  void SetUp() override {
    PageResources([](testkit::PmiBuilder& b) {
      // Three tinted-white inks, so that code 102 has channels of its own count.
      b.Declare(Ints32(paramid::kConversionSetupList, "CONV_SETUP_LIST", {-1}))
          .Declare(Ints32(paramid::kInksetTintedWhite, "INKSET_TINTED_WHITE", {1, 2, 3}))
          .Declare(Ints32(paramid::kInksetTintedWhiteSrc, "INKSET_TINTED_WHITE(src)", {1, 2, 3}));
    });
  }
  // Starts the page for its derived values; the page may still fail its later checks.
  void Derive(testkit::Page& page) {
    if (StartPage(page) == TROV_OK) TROV_EndPage(handle_, 0);
  }
  void Derive(testkit::Page&& page) { Derive(page); }
  int32_t Value(int32_t id) {
    const std::vector<int32_t> v = Ints(id);
    return v.empty() ? -99 : v.front();
  }
};

TEST_F(InstancePage, Value2357TellsWhiteAndColourConversionsApart) {
  Job();
  struct Case {
    int32_t dataType;
    std::vector<int32_t> channels;
    std::vector<int32_t> outInks;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {1, {50}, {100}, 2},   // the all-inks group holds white and colour
      {1, {50}, {218}, 1},   // white alone
      {2, {51}, {0}, 0},     // a colour ink of 787 alone
      {3, {5}, {100}, 2},    // ink data whose channels hold neither: nothing found
  };
  for (const Case& c : cases) {
    PageBuilder b;
    b.Paper(0, 100, 100).Image(c.dataType, c.channels, 100, 64).Conversion(0, c.outInks, 0);
    Derive(b.Build());
    EXPECT_EQ(Value(paramid::kConversionSetupValue), c.expected) << c.expected;
  }
}

TEST_F(InstancePage, Value1660PrefersColourImagesThenInkDataThenTheFirstConversion) {
  Job();
  PageBuilder both;
  both.Paper(0, 100, 100).Image(3, {100}, 100, 64).Image(2, {51}, 100, 64).Conversion(0, {100}, 0).Conversion(1, {100}, 4);
  testkit::Page page = both.Build();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(Value(paramid::kInstanceValue1660), 4);
  ASSERT_EQ(TROV_EndPage(handle_, 0), TROV_OK);
  PageBuilder ink;
  ink.Paper(0, 100, 100).Image(3, {100}, 100, 64).Image(4, {0}, 100, 64, 720, 720, 1).Conversion(1, {100}, 0)
      .Conversion(0, {100}, 4);
  Derive(ink.Build());
  EXPECT_EQ(Value(paramid::kInstanceValue1660), 4) << "ink data, when no colour image converts";
}

TEST_F(InstancePage, Value1297UnpacksItsRecordsAnd1077With1078PackInto1076) {
  Job();
  SetBytes(paramid::kPageSetupList1297, {1, 9, 9, 9, 3, 0, 0, 0, 'a', 'b', 'c', 2, 9, 9, 9, 2, 0, 0, 0, 'd', 'e'});
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(BytesOf(1072), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(BytesOf(1076), (std::vector<uint8_t>{'d', 'e'}));
  ASSERT_EQ(TROV_EndPage(handle_, 0), TROV_OK);

  // A JPEG-like value goes to 1072 whole, unless 1072 already holds one.
  SetBytes(1072, {});
  SetBytes(paramid::kPageSetupList1297, {0xFF, 0xD8, 1, 2});
  SetBytes(1077, {1, 2});
  SetBytes(1078, {3});
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(BytesOf(1072), (std::vector<uint8_t>{0xFF, 0xD8, 1, 2}));
  EXPECT_EQ(BytesOf(1076), (std::vector<uint8_t>{2, 0, 0, 0, 1, 2, 3}));
  ASSERT_EQ(TROV_EndPage(handle_, 0), TROV_OK);

  // A record longer than the value is not read.
  SetBytes(1077, {});
  SetBytes(1072, {});
  SetBytes(1076, {});
  SetBytes(paramid::kPageSetupList1297, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'});
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_TRUE(BytesOf(1072).empty());
}

TEST_F(InstancePage, PageSizeInPrinterDotsAndZeroResolution) {
  Job();
  PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64, 360, 360).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  Derive(page);
  EXPECT_EQ(Value(paramid::kPageSetupValue2341), 200);
  EXPECT_EQ(Value(paramid::kPageSetupValue2342), 128);
  page.images[0].image_res_x = 0;
  EXPECT_EQ(StartPage(page), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(Details(), msg::kImageResXZero);
  EXPECT_EQ(Instance().Order().State(), 2) << "a failed page start leaves the job open";
}

// A print-mode rule sizes the paper the caller leaves at 0; the page start writes that size back
// into the caller's BASE_INFO, and a size the caller gives stands.
TEST_F(InstancePage, PaperSizedByAPrintModeRuleIsWrittenBackToTheCaller) {
  PageResources([](testkit::PmiBuilder& b) {
    b.Declare(Ints32(paramid::kConversionSetupList, "CONV_SETUP_LIST", {-1}))
        .Rule(0, 1, {{paramid::kPaperSizeId, {5}}}, {{paramid::kPaperWidth, {3600}}, {paramid::kPaperHeight, {1800}}});
  });
  Job();
  struct Case {
    int32_t width, height;
    int32_t adjustedWidth, adjustedHeight;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 7200, 3600}, {100, 0, 100, 3600}, {0, 200, 7200, 200}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    PageBuilder b;
    b.Paper(5, c.width, c.height).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
    testkit::Page page = b.Build();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details();
    EXPECT_EQ(page.base.paper_size_x, c.adjustedWidth);
    EXPECT_EQ(page.base.paper_size_y, c.adjustedHeight);
    ASSERT_EQ(TROV_EndPage(handle_, 0), TROV_OK);
  }
}

TEST_F(InstancePage, AStackCountMismatchReplacesTheControllerKeepingItsOutputStage) {
  SetUp();
  // The sample's mode 1 sets no layers; here it sets one.
  PageResources([](testkit::PmiBuilder& b) {
    b.Declare(Ints32(paramid::kStackedSubInstances, "STACKED", {1})).ModeValue(1, paramid::kStackedSubInstances, {1});
  });
  Job();
  journal_->journalNumbered = true;
  journal_->calls.clear();
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(journal_->calls,
            (std::vector<std::string>{"1:SetReplacing(1)", "1:ReleaseOutputStage", "1:EndJob", "1:Terminate", "1:delete",
                                      "2:new(0)", "2:SetReplacing(1)", "2:AdoptOutputStage", "2:CreateHalftoneStage",
                                      "2:SetParamStore", "2:SetLogger", "2:SetPageRecords", "2:Initialize(0,null)",
                                      "2:StartJob", "2:SetReplacing(0)", "2:StartPage"}));
  EXPECT_TRUE(journal_->outputStageHandedOver);
}

TEST_F(InstancePage, AFailedEndJobKeepsTheOldController) {
  SetUp();
  // The sample's mode 1 sets no layers; here it sets one.
  PageResources([](testkit::PmiBuilder& b) {
    b.Declare(Ints32(paramid::kStackedSubInstances, "STACKED", {1})).ModeValue(1, paramid::kStackedSubInstances, {1});
  });
  Job();
  journal_->results["EndJob"] = TROV_ERR_SPOOL;
  testkit::Page page = OneImagePage();
  EXPECT_EQ(StartPage(page), TROV_ERR_SPOOL);
  EXPECT_EQ(journal_->Count("delete"), 0);
  EXPECT_EQ(journal_->calls.back(), "SetReplacing(0)");
}

TEST_F(InstancePage, BandOutSplitsEachPixelIntoChannelPointersByTheGroupsInkList) {
  Job();
  struct Case {
    int32_t dataType;
    int32_t code;
    int32_t list;
  };
  const std::vector<Case> cases = {{1, 50, paramid::RGBSET_ALL},         {2, 51, paramid::CMYKSET_ALL},
                                   {2, 52, paramid::kInksetCmykPlusOne}, {3, 100, paramid::kInksetAllSrc},
                                   {3, 101, paramid::kInksetColorSrc},   {3, 102, paramid::kInksetTintedWhiteSrc}};
  int32_t converted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PageBuilder b;
    b.Paper(0, 100, 100).Image(c.dataType, {c.code}, 100, 64, 720, 720, 8).Conversion(0, {100}, 0);
    testkit::Page page = b.Build();
    if (StartPage(page) != TROV_OK) {
      ADD_FAILURE() << Details();
      continue;
    }
    const int32_t n = static_cast<int32_t>(Ints(c.list).size());
    testkit::Band band = testkit::MakeBand({{0, 0, 100, 8}}, 1, 8);
    const uint32_t result = TROV_BandOut(handle_, 1, band.areas.data(), 1, band.bitmaps.data());
    if (n < 1 || n < Instance().CurrentPage().images[0].data_ch_num) {
      EXPECT_EQ(result, TROV_ERR_PARAM_OUTRANGE);
    } else {
      ASSERT_EQ(result, TROV_OK) << Details();
      ++converted;
      EXPECT_EQ(journal_->bandChannels.at(0).size(), static_cast<size_t>(Instance().CurrentPage().images[0].data_ch_num));
      const auto& channels = journal_->bandChannels.at(0);
      for (int32_t k = 0; k < static_cast<int32_t>(channels.size()); ++k)
        EXPECT_EQ(channels[static_cast<size_t>(k)], band.bitmaps[0].p_bits + (k * 8) / n) << k;
    }
    ASSERT_EQ(TROV_EndPage(handle_, 0), TROV_OK);
  }
  EXPECT_EQ(converted, 6);
}

TEST_F(InstancePage, ChartgensFullChartHandsAll43BitmapsOn) {
  Job();
  for (int32_t id : {paramid::support_image_info_max, paramid::support_conv_info_max,
                     paramid::support_color_convert_channel_info_max, paramid::support_area_info_max,
                     paramid::kBandBmpInfoMax})
    Set(id, 200);
  testkit::ChartShape shape;
  shape.resX = shape.resY = 720;
  testkit::Page page = testkit::MakeChartPage(shape);
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  testkit::Band band = testkit::MakeChartBand(shape, 0, 8);
  ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(), 0),
            TROV_OK)
      << Details();
  ASSERT_EQ(journal_->bandBitmapNum, 43);
  ASSERT_EQ(journal_->bandChannels.size(), 43u);
  for (size_t i = 0; i < 43; ++i)
    EXPECT_EQ(journal_->bandChannels[i], (std::vector<uint8_t*>(band.channels[i]->begin(), band.channels[i]->end())));
}

TEST_F(InstancePage, RepeatModeCycle) {
  Job();
  ASSERT_EQ(TROV_StartRepeatMode(handle_), TROV_OK) << Details();
  EXPECT_EQ(Value(paramid::kRepeatMode), 1);
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  ASSERT_EQ(TROV_EndPage(handle_, 0), TROV_OK);
  ASSERT_EQ(TROV_DoRepeat(handle_), TROV_OK) << Details();
  ASSERT_EQ(TROV_EndRepeatMode(handle_), TROV_OK);
  EXPECT_EQ(Value(paramid::kRepeatMode), 0);
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK);
  EXPECT_EQ(Instance().Order().State(), 1);
}

} // namespace
} // namespace pipeline::test

namespace pipeline::test {
namespace {

// The element count of public id 315 (the print mode's output inks, four in the sample) goes
// down to the controller, which writes no further.
TEST_F(InstancePage, IdfData2HandsTheCountOfPublicId315Down) {
  Job();
  int32_t count = 0;
  ASSERT_EQ(TROV_GetValue(handle_, 315, nullptr, &count), TROV_ERR_BUFFER_SIZE);
  ASSERT_EQ(count, 4);
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  int32_t lut0 = 0, lut255 = 0;
  std::vector<int32_t> sml0(5, -7), sml255(5, -7);
  ASSERT_EQ(TROV_PrvGetIDFData2(handle_, &lut0, &lut255, sml0.data(), sml255.data()), TROV_OK);
  EXPECT_EQ(journal_->idfCount, 4);
  EXPECT_EQ(sml0, (std::vector<int32_t>{10, 11, 12, 13, -7}));
  EXPECT_EQ(sml255, (std::vector<int32_t>{20, 21, 22, 23, -7}));
}

} // namespace
} // namespace pipeline::test
