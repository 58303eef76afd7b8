// The job controller over the fake dotscreen64 and a recording output stage: gap feeding, the
// page-end flush, 16-bit dithering, band sampling and the ends of a job.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "StageFixture.h"

namespace pipeline::test {
namespace {

void Fill(testkit::Band& band, uint32_t seed) {
  std::mt19937 random(seed);
  for (auto& pixels : band.pixels)
    for (uint8_t& b : *pixels) b = static_cast<uint8_t>(random());
}

// The lines each recorded band put into group 0, ink 0, keyed by absolute line.
std::map<int32_t, std::vector<uint8_t>> LinesOf(const testkit::OutputJournal& out) {
  std::map<int32_t, std::vector<uint8_t>> lines;
  for (const testkit::RecordedBand& band : out.bands) {
    if (band.groups.empty() || band.groups[0].planes.empty()) continue;
    const testkit::RecordedGroup& g = band.groups[0];
    for (int32_t r = 0; r < g.lineNum; ++r)
      lines[g.vPos + r].assign(g.planes[0].begin() + r * g.lineBytes, g.planes[0].begin() + (r + 1) * g.lineBytes);
  }
  return lines;
}

class JobControllerTest : public StageFixture {
protected:
  void SetUp() override {
    StageFixture::SetUp();
    BuildStageStore([](testkit::PagePmiValues& v) { v.dataTypes = {1, 2, 3, 4, -2}; });
  }
  testkit::Page Page(int32_t dataType = 2, int32_t height = 200) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(dataType, {51}, 100, height, 720, 720, dataType < 0 ? 8 : 4).Conversion(0, {100}, 0);
    b.OutGroup({100}, {0});
    return b.Build();
  }
  size_t IndexOf(const std::string& call) const {
    return static_cast<size_t>(std::find(out_->calls.begin(), out_->calls.end(), call) - out_->calls.begin());
  }
};

TEST_F(JobControllerTest, AFirstBandBelowTheTopFeedsTheLinesAboveIt) {
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = Page();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  testkit::Band band = testkit::MakeBand({{0, 100, 100, 120}}, 4, 4);
  Fill(band, 1);
  ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
  ASSERT_LT(IndexOf("FeedLines(0,100)"), IndexOf("OutputBand(0)"));
  ASSERT_EQ(out_->bands.size(), 1u);
  EXPECT_EQ(out_->bands[0].vPos, 100);
  EXPECT_EQ(out_->bands[0].lineNum, 20);
  EXPECT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
  EXPECT_EQ(c->EndJob(), TROV_OK);
}

TEST_F(JobControllerTest, AGapFlushesTheHeldLinesAndFeedsTheGap) {
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = Page();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  testkit::Band first = testkit::MakeBand({{0, 0, 100, 21}}, 4, 4);
  Fill(first, 2);
  ASSERT_EQ(Band(*c, first), TROV_OK) << log_.LastError();
  testkit::Band second = testkit::MakeBand({{0, 30, 100, 50}}, 4, 4);
  Fill(second, 3);
  ASSERT_EQ(Band(*c, second), TROV_OK) << log_.LastError();
  // The odd line held by the module comes out at the gap, before the gap is fed.
  const std::vector<std::string> expected{"OutputBand(0)", "OutputBand(1)", "FeedLines(21,30)", "AddBandArea",
                                          "OutputBand(0)"};
  std::vector<std::string> band;
  for (const std::string& call : out_->calls)
    if (call.rfind("OutputBand", 0) == 0 || call.rfind("FeedLines", 0) == 0 || call == "AddBandArea") band.push_back(call);
  band.erase(band.begin()); // the first band's AddBandArea
  EXPECT_EQ(band, expected);
  ASSERT_EQ(out_->bands.size(), 3u);
  EXPECT_EQ(out_->bands[1].vPos, 20);
  EXPECT_EQ(out_->bands[1].lineNum, 1);
  EXPECT_EQ(out_->bands[2].vPos, 30);
}

TEST_F(JobControllerTest, SixteenBitImagesDitherAlikeInOneBandOrSeveral) {
  std::map<int32_t, std::vector<uint8_t>> whole, split;
  for (bool several : {false, true}) {
    out_->bands.clear();
    auto c = MakeController();
    Ready(*c);
    testkit::Page page = Page(-2);
    ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
    ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
    const std::vector<std::pair<int32_t, int32_t>> bands =
        several ? std::vector<std::pair<int32_t, int32_t>>{{4, 10}, {10, 24}, {30, 40}}
                : std::vector<std::pair<int32_t, int32_t>>{{4, 24}, {30, 40}};
    for (auto [top, bottom] : bands) {
      testkit::Band band = testkit::MakeBand({{0, top, 100, bottom}}, 4, 8);
      for (int32_t k = 0; k < 4; ++k) (*band.channels[0])[static_cast<size_t>(k)] = band.pixels[0]->data() + 2 * k;
      // The same 16-bit samples for each line whatever the band.
      for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < 400; ++x) {
          const uint16_t v = static_cast<uint16_t>((y * 7919 + x * 104729) & 0xFFFF);
          std::memcpy(band.pixels[0]->data() + (y - top) * 800 + 2 * x, &v, 2);
        }
      ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
    }
    ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
    (several ? split : whole) = LinesOf(*out_);
    EXPECT_EQ(Stage(*c).ImageCopy(0)->data_type, 2);
    EXPECT_EQ(Stage(*c).ImageCopy(0)->bytes_for_next_pixel, 4);
    // 40 lines from the state 111, one step per column: rows 0-3 and 24-29 were skipped.
    EXPECT_EQ(c->DitherState(0), JobController::AdvanceDither(JobController::kDitherStart, 40 * 100));
  }
  EXPECT_EQ(whole.size(), 30u);
  EXPECT_EQ(whole, split);
}

TEST_F(JobControllerTest, DitherJumpMatchesStepping) {
  uint32_t x = 111;
  for (uint64_t n = 0; n < 300; ++n) {
    EXPECT_EQ(JobController::AdvanceDither(111, n), x) << n;
    x = x * 48828125u + 1u;
  }
}

TEST_F(JobControllerTest, SamplingShrinksTheAreasAndAnEmptyBandCallsNoStage) {
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = Page();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  set_.inkAmountOn = 1;
  set_.inkAmountSkipPixel = 1;
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  testkit::Band band = testkit::MakeBand({{0, 0, 99, 49}}, 4, 4);
  Fill(band, 4);
  ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
  const std::vector<FakeCall> calls = fake_.CallsOf("HTIF_DoHalftone");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].args[0], 50); // D(99) - D(0)
  EXPECT_EQ(out_->bands.back().lineNum, 24); // D(49) = 25 lines, one of them held
  ResetFake();
  testkit::Band empty = testkit::MakeBand({{3, 60, 3, 61}}, 4, 4);
  AreaInfo* areas = empty.areas.data();
  BandBmpInfo2* bitmaps = empty.bitmaps2.data();
  EXPECT_EQ(c->BandOut(1, areas, 1, bitmaps, set_.imageNum, set_.images.data(), set_.convNum, 0), TROV_OK);
  EXPECT_TRUE(fake_.CallsOf("HTIF_DoHalftone").empty());
  EXPECT_TRUE(fake_.CallsOf("HTIF_GetOutBufSizeInHtBuf").empty());
}

TEST_F(JobControllerTest, EndJobEndsBothSidesAndReturnsTheOutputFailure) {
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = Page();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
  out_->results["EndJob"] = TROV_ERR_SPOOL;
  EXPECT_EQ(c->EndJob(), TROV_ERR_SPOOL | TROV_MODULE_OUTPUT);
  EXPECT_FALSE(fake_.CallsOf("HTIF_Terminate").empty());
  EXPECT_EQ(c->Terminate(), TROV_OK);
  EXPECT_EQ(c->Halftone(), nullptr);
  EXPECT_EQ(c->Output(), nullptr);
}

TEST_F(JobControllerTest, PageChecksAndUnbuiltPageKindsAreRefused) {
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = Page();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  SetInt(paramid::kHalftoneResY, 0);
  EXPECT_EQ(c->StartPage(&set_), TROV_ERR_PARAM);
  EXPECT_NE(log_.LastError().find("ht_prt_resolution_y [0 >= 0]\n"), std::string::npos) << log_.LastError();
}

TEST_F(JobControllerTest, AFailedTerminateLeavesTheInstancesToTheDestructor) {
  {
    auto c = MakeController();
    Ready(*c);
    testkit::Page page = Page();
    ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
    ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
    out_->results["Terminate"] = TROV_ERR_SPOOL;
    EXPECT_EQ(c->Terminate(), TROV_ERR_SPOOL);
    EXPECT_TRUE(fake_.CallsOf("HTIF_Terminate").empty());
  }
  EXPECT_EQ(fake_.CallsOf("HTIF_Terminate").size(), fake_.CallsOf("HTIF_Initialize").size());
}

} // namespace
} // namespace pipeline::test
