// The normal halftone stage over the fake dotscreen64: calls by moment, slices, the held-lines
// slot, the ends of a job, the split into output groups and the ink order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "StageFixture.h"
#include "StageMessages.h"

namespace pipeline::test {
namespace {

void Fill(testkit::Band& band, uint32_t seed) {
  std::mt19937 random(seed);
  for (auto& pixels : band.pixels)
    for (uint8_t& b : *pixels) b = static_cast<uint8_t>(random());
}

std::vector<std::string> Names(const std::vector<FakeCall>& calls, const std::set<std::string>& wanted) {
  std::vector<std::string> names;
  for (const FakeCall& call : calls)
    if (wanted.count(call.name) != 0) names.emplace_back(call.name);
  return names;
}

class NormalHalftoneStageTest : public StageFixture {
protected:
  void SetUp() override {
    StageFixture::SetUp();
    BuildStageStore();
  }
  // convs conversions of one CMYK image, each printing every ink, in one group.
  static testkit::Page Page(int32_t convs = 1, int32_t height = 400) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, height);
    std::vector<int32_t> all;
    for (int32_t c = 0; c < convs; ++c) {
      b.Conversion(0, {100}, 0);
      all.push_back(c);
    }
    b.OutGroup({100}, all);
    return b.Build();
  }
  std::unique_ptr<StandardJobController> Started(testkit::Page& page, int32_t spoolType = 0) {
    auto c = MakeController();
    Ready(*c, spoolType);
    EXPECT_EQ(SetPage(page), TROV_OK) << set_.Message();
    EXPECT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
    return c;
  }
  TrovResult Rows(JobController& c, int32_t top, int32_t bottom, uint32_t seed = 7) {
    testkit::Band band = testkit::MakeBand({{0, top, 100, bottom}}, 4, 4);
    Fill(band, seed);
    return Band(c, band);
  }
  // The handles the fake made, by creation order (conversion-major).
  std::vector<uint64_t> Handles() const {
    std::vector<uint64_t> handles;
    for (const FakeCall& call : fake_.CallsOf("HTIF_Initialize"))
      if (std::find(handles.begin(), handles.end(), call.handle) == handles.end()) handles.push_back(call.handle);
    return handles;
  }
};

TEST_F(NormalHalftoneStageTest, CallsByMomentForHalftoningAndColourConversion) {
  for (int32_t spoolType : {0, 2}) {
    SCOPED_TRACE(spoolType);
    ResetFake();
    SetInt(paramid::kHtThreadNum, 2);
    testkit::Page page = Page(2);
    auto c = Started(page, spoolType);
    const std::vector<FakeCall> init = fake_.CallsOf("HTIF_Initialize");
    ASSERT_EQ(init.size(), 4u);
    for (size_t i = 0; i < init.size(); ++i) {
      EXPECT_EQ(init[i].args[0], static_cast<int64_t>(i / 2)); // conversion-major, then worker
      EXPECT_EQ(init[i].args[1], spoolType == 2 ? 0x10000001 : 3);
    }
    const std::vector<std::string> start =
        Names(fake_.Calls(), {"HTIF_Initialize", "HTIF_StartPage", "HTIF_GetProcessLine", "HTIF_SetVPosition",
                              "HTIF_GetInkOrder"});
    const std::vector<std::string> expected{
        "HTIF_Initialize",   "HTIF_Initialize",   "HTIF_Initialize",     "HTIF_Initialize",
        "HTIF_StartPage",    "HTIF_StartPage",    "HTIF_StartPage",      "HTIF_StartPage",
        "HTIF_GetProcessLine", "HTIF_SetVPosition", "HTIF_SetVPosition", "HTIF_SetVPosition",
        "HTIF_SetVPosition", "HTIF_GetInkOrder"};
    EXPECT_EQ(start, expected);
    ASSERT_EQ(Rows(*c, 0, 40), TROV_OK) << log_.LastError();
    EXPECT_EQ(fake_.CallsOf("HTIF_DoHalftone").empty(), spoolType == 2);
    EXPECT_EQ(fake_.CallsOf("HTIF_DoConvertColor").empty(), spoolType != 2);
    EXPECT_EQ(fake_.CallsOf(spoolType == 2 ? "HTIF_GetInkBufferSize" : "HTIF_GetOutputBufferSize").size(), 3u);
    ResetFake();
    ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
    ASSERT_EQ(c->EndJob(), TROV_OK);
    EXPECT_EQ(fake_.CallsOf("HTIF_EndPage").size(), 4u);
    EXPECT_EQ(fake_.CallsOf("HTIF_Terminate").size(), 4u);
  }
}

TEST_F(NormalHalftoneStageTest, AShortBandRunsOnOneWorker) {
  SetInt(paramid::kHtThreadNum, 4);
  testkit::Page page = Page();
  auto c = Started(page);
  ResetFake();
  ASSERT_EQ(Rows(*c, 0, 15), TROV_OK) << log_.LastError();
  EXPECT_EQ(Stage(*c).WorkerCount(), 1);
  std::set<uint64_t> handles;
  for (const FakeCall& call : fake_.CallsOf("HTIF_DoHalftone")) handles.insert(call.handle);
  EXPECT_EQ(handles.size(), 1u);
}

TEST_F(NormalHalftoneStageTest, SlicesAreWholeRowStepsOfTheProcessLine) {
  SetInt(paramid::kHtThreadNum, 4);
  SetInt(paramid::kHalftoneResY, 1080); // yExpand 150
  testkit::Page page = Page();
  auto c = Started(page);
  ASSERT_EQ(Rows(*c, 0, 41), TROV_OK) << log_.LastError();
  int32_t rows = 0;
  for (int32_t w = 0; w < 4; ++w) {
    const HTIF_DO_PARAM* p = Stage(*c).SliceParam(0, w);
    EXPECT_EQ(p->yExpand, 150);
    if (w < 3) {
      EXPECT_EQ(p->height % 4, 0) << w;
    }
    EXPECT_EQ(p->yOffset, rows) << w;
    rows += p->height;
  }
  EXPECT_EQ(rows, 41);
}

TEST_F(NormalHalftoneStageTest, TheSlotHoldingLinesTakesTheBandWhenNoFirstSliceFits) {
  SetInt(paramid::kHtThreadNum, 3);
  SetInt(paramid::kHalftoneResY, 1440); // yExpand 200: every first slice leaves an odd count
  testkit::Page page = Page();
  auto c = Started(page);
  // Slices of 6, 6 and 5 rows: only slot 2 keeps a line.
  ASSERT_EQ(Rows(*c, 0, 17), TROV_OK) << log_.LastError();
  const std::vector<uint64_t> handles = Handles();
  ASSERT_EQ(handles.size(), 3u);
  ResetFake();
  ASSERT_EQ(Rows(*c, 17, 37), TROV_OK) << log_.LastError();
  EXPECT_EQ(Stage(*c).WorkerCount(), 1);
  EXPECT_EQ(Stage(*c).SliceParam(0, 2)->height, 20);
  for (const FakeCall& call : fake_.CallsOf("HTIF_DoHalftone")) EXPECT_EQ(call.handle, handles[2]);
}

TEST_F(NormalHalftoneStageTest, ASetVPositionFailureAtJobEndStillEndsEveryInstance) {
  SetInt(paramid::kHtThreadNum, 2);
  SetInt(paramid::kPageMode, 1); // pages continue
  testkit::Page page = Page(2);
  auto c = Started(page);
  ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
  fake_.SetResult("HTIF_SetVPosition", 0, TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(c->EndJob(), TROV_ERR_PARAM_OUTRANGE | TROV_MODULE_HALFTONE);
  EXPECT_EQ(fake_.CallsOf("HTIF_Terminate").size(), 4u);
}

TEST_F(NormalHalftoneStageTest, TheFirstGroupOutputTakesTheLastOutGroup) {
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 100).Conversion(0, {100}, 0).Conversion(0, {100}, 0);
  b.OutGroup({200, 201}, {0}).OutGroup({202, 203}, {1});
  testkit::Page page = b.Build();
  out_->groupCount = 2;
  SetInt(paramid::kHeadSplitNum, 2);
  auto c = Started(page);
  ASSERT_EQ(Rows(*c, 0, 20), TROV_OK) << log_.LastError();
  ASSERT_EQ(out_->bands.size(), 1u);
  const auto& groups = out_->bands[0].groups;
  ASSERT_EQ(groups.size(), 2u);
  auto blank = [](const std::vector<uint8_t>& plane) {
    return std::all_of(plane.begin(), plane.end(), [](uint8_t v) { return v == 0; });
  };
  ASSERT_EQ(groups[0].planes.size(), 4u);
  EXPECT_TRUE(blank(groups[0].planes[0]) && blank(groups[0].planes[1]));
  EXPECT_FALSE(blank(groups[0].planes[2]) || blank(groups[0].planes[3]));
  EXPECT_FALSE(blank(groups[1].planes[0]) || blank(groups[1].planes[1]));
  EXPECT_TRUE(blank(groups[1].planes[2]) && blank(groups[1].planes[3]));
}

TEST_F(NormalHalftoneStageTest, InstancesBeyondTheConversionCountAreNull) {
  testkit::Page page = Page(12);
  auto c = Started(page);
  EXPECT_NE(c->Halftone()->GetInstance(11, 0), nullptr);
  EXPECT_NE(c->Halftone()->GetInstance(10, 0), nullptr);
  EXPECT_EQ(c->Halftone()->GetInstance(12, 0), nullptr);
  EXPECT_EQ(c->Halftone()->GetInstance(0, 16), nullptr);
}

TEST_F(NormalHalftoneStageTest, InkOrderWithoutTheExportFails) {
  SetPath(paramid::kHalftoneModulePath, FAKE_DOTSCREEN64_NO_INKORDER_PATH);
  testkit::FakeModule fake(FAKE_DOTSCREEN64_NO_INKORDER_PATH);
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = Page();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(c->StartPage(&set_), TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE);
  EXPECT_NE(log_.LastError().find(msg::kInkOrder), std::string::npos) << log_.LastError();
}

TEST_F(NormalHalftoneStageTest, InkOrderBytesComeFromTheModulesOwnCount) {
  testkit::Page page = Page();
  auto c = Started(page);
  EXPECT_EQ(out_->pageInkNum, 4);
  EXPECT_EQ(out_->pageInks, (std::vector<int32_t>{200, 201, 202, 203}));
  // The fake reports the conversion's codes as its bytes (200..203 as bytes).
  EXPECT_EQ(out_->pageInkBytes, (std::vector<uint8_t>{200, 201, 202, 203}));
}

} // namespace
} // namespace pipeline::test
