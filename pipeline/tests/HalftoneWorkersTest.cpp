// The normal stage's workers: the same group buffers whatever the worker count, failing workers
// on many threads, and chartgen's full chart page with one instance per conversion and worker.
#include <gtest/gtest.h>

#include <map>
#include <filesystem>
#include <random>
#include <set>

#include "StageFixture.h"
#include "StageMessages.h"

namespace pipeline::test {
namespace {

// Every line of every recorded band, all inks of group 0, keyed by absolute line.
std::map<int32_t, std::vector<uint8_t>> AllLines(const testkit::OutputJournal& out) {
  std::map<int32_t, std::vector<uint8_t>> lines;
  for (const testkit::RecordedBand& band : out.bands) {
    if (band.groups.empty()) continue;
    const testkit::RecordedGroup& g = band.groups[0];
    for (int32_t r = 0; r < g.lineNum; ++r) {
      std::vector<uint8_t>& line = lines[g.vPos + r];
      line.clear();
      for (const std::vector<uint8_t>& plane : g.planes)
        line.insert(line.end(), plane.begin() + r * g.lineBytes, plane.begin() + (r + 1) * g.lineBytes);
    }
  }
  return lines;
}

class HalftoneWorkersTest : public StageFixture {
protected:
  void SetUp() override {
    StageFixture::SetUp();
    BuildStageStore();
  }
  static testkit::Page TwoConversionPage(int32_t height) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 96, height).Conversion(0, {100}, 0).Conversion(0, {200, 202}, 0);
    b.OutGroup({100}, {0, 1});
    return b.Build();
  }
  // Three images, each of its own conversion, into one group that lists them in that order.
  static testkit::Page ListedPage(std::vector<int32_t> order) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100);
    for (int32_t i = 0; i < 3; ++i) b.Image(2, {51}, 96, 400).Conversion(i, {100}, 0);
    b.OutGroup({100}, std::move(order));
    return b.Build();
  }
  // Random bands down a page, then its end; the lines the output stage received.
  std::map<int32_t, std::vector<uint8_t>> RunPage(int32_t workers, uint32_t seed, bool* shared = nullptr,
                                                  testkit::Page page = TwoConversionPage(400)) {
    out_->bands.clear();
    SetInt(paramid::kHtThreadNum, workers);
    auto c = MakeController();
    Ready(*c);
    EXPECT_EQ(SetPage(page), TROV_OK) << set_.Message();
    EXPECT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
    if (shared != nullptr) *shared = Stage(*c).SharesWorkerBuffers();
    std::mt19937 random(seed);
    for (int32_t top = 0; top < 400;) {
      const int32_t bottom = std::min(400, top + 5 + static_cast<int32_t>(random() % 70));
      const std::vector<TROV_RECT> areas(static_cast<size_t>(page.ImageCount()), TROV_RECT{0, top, 96, bottom});
      testkit::Band band = testkit::MakeBand(areas, 4, 4);
      for (auto& pixels : band.pixels)
        for (uint8_t& v : *pixels) v = static_cast<uint8_t>(random());
      EXPECT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
      top = bottom;
    }
    EXPECT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
    EXPECT_EQ(c->EndJob(), TROV_OK);
    return AllLines(*out_);
  }
};

TEST_F(HalftoneWorkersTest, GroupBuffersAreTheSameForEveryWorkerCount) {
  for (uint32_t seed : {11u, 12u}) {
    const std::map<int32_t, std::vector<uint8_t>> one = RunPage(1, seed);
    ASSERT_EQ(one.size(), 400u);
    for (int32_t workers : {2, 4, 8, 16}) {
      const std::map<int32_t, std::vector<uint8_t>> many = RunPage(workers, seed);
      std::string missing;
      for (const auto& entry : one)
        if (many.count(entry.first) == 0) missing += std::to_string(entry.first) + " ";
      ASSERT_EQ(many.size(), one.size()) << workers << " workers, missing " << missing;
      for (const auto& [line, bytes] : one) {
        ASSERT_TRUE(many.at(line) == bytes) << workers << " workers, line " << line;
      }
    }
  }
}

// A group whose list starts with its lowest conversion takes the conversions in turn through one
// buffer a worker; any other order splits them together from one buffer each. The groups get the
// same bytes either way, and with every worker count.
TEST_F(HalftoneWorkersTest, ConversionsTakenInTurnGiveTheGroupsTheBytesOfConversionsSplitTogether) {
  bool shared = false;
  const std::map<int32_t, std::vector<uint8_t>> together = RunPage(1, 31, &shared, ListedPage({1, 0, 2}));
  ASSERT_FALSE(shared);
  ASSERT_EQ(together.size(), 400u);
  for (int32_t workers : {1, 4}) {
    const std::map<int32_t, std::vector<uint8_t>> inTurn = RunPage(workers, 31, &shared, ListedPage({0, 2, 1}));
    ASSERT_TRUE(shared);
    ASSERT_EQ(inTurn.size(), together.size()) << workers;
    for (const auto& [line, bytes] : together) ASSERT_TRUE(inTurn.at(line) == bytes) << workers << " workers, line " << line;
  }
}

class HalftoneWorkersConcurrentTest : public HalftoneWorkersTest {};

// A module that sets its dots into the lines as it finds them sees clear lines in every call:
// the stage's buffers are zero again after each split, however a band is cut.
TEST_F(HalftoneWorkersConcurrentTest, AModuleSettingDotsIntoItsLinesFindsThemClearInEveryBand) {
  for (int32_t workers : {1, 4}) {
    const std::map<int32_t, std::vector<uint8_t>> cleared = RunPage(workers, 21);
    fake_.SetSetting("orIntoLines", 1);
    const std::map<int32_t, std::vector<uint8_t>> set = RunPage(workers, 21);
    fake_.SetSetting("orIntoLines", 0);
    ASSERT_EQ(set.size(), 400u);
    for (const auto& [line, bytes] : cleared) ASSERT_TRUE(set.at(line) == bytes) << workers << " workers, line " << line;
  }
}

TEST_F(HalftoneWorkersConcurrentTest, ManyWorkersRunAndFailTogether) {
  const std::string trace = dir_.Path() + "/trace";
  std::filesystem::create_directory(trace);
  log_.SetTraceFolder(trace.c_str());
  for (int32_t workers : {8, 16}) {
    SCOPED_TRACE(workers);
    out_->bands.clear();
    SetInt(paramid::kHtThreadNum, workers);
    testkit::Page page = TwoConversionPage(200);
    auto c = MakeController();
    Ready(*c);
    ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
    ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
    testkit::Band band = testkit::MakeBand({{0, 0, 96, 100}}, 4, 4);
    ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
    EXPECT_EQ(Stage(*c).WorkerCount(), workers);
    fake_.SetResult("HTIF_DoHalftone", -1, TROV_ERR_PARAM_OUTRANGE);
    log_.ClearLastError();
    testkit::Band next = testkit::MakeBand({{0, 100, 96, 200}}, 4, 4);
    EXPECT_EQ(Band(*c, next), TROV_ERR_PARAM_OUTRANGE | TROV_MODULE_HALFTONE);
    EXPECT_NE(log_.LastError().find(msg::kHalftoneProcess), std::string::npos) << log_.LastError();
    ResetFake();
    EXPECT_EQ(c->EndJob(), TROV_OK);
  }
}

// One image per slot with a dot in the slot's own column only, each in its own conversion of
// one out-group: every conversion's dots must reach the group buffer.
TEST_F(HalftoneWorkersTest, EveryConversionOfAManySlotPageReachesItsGroup) {
  constexpr int32_t kSlots = 43, kWidth = 64;
  SetInt(paramid::kHtThreadNum, 4);
  testkit::PageBuilder b;
  b.Paper(0, 100, 100);
  std::vector<int32_t> all;
  for (int32_t s = 0; s < kSlots; ++s) {
    b.Image(2, {51}, kWidth, 64).Conversion(s, {100}, 0);
    all.push_back(s);
  }
  b.OutGroup({100}, all);
  testkit::Page page = b.Build();
  auto c = MakeController();
  Ready(*c);
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  const std::vector<FakeCall> init = fake_.CallsOf("HTIF_Initialize");
  ASSERT_EQ(init.size(), static_cast<size_t>(kSlots * 4));
  for (size_t i = 0; i < init.size(); ++i) EXPECT_EQ(init[i].args[0], static_cast<int64_t>(i / 4));
  std::vector<TROV_RECT> rects(kSlots, TROV_RECT{0, 0, kWidth, 32});
  testkit::Band band = testkit::MakeBand(rects, 4, 4);
  // The fake takes ink 0 from the line's bytes, one a column: a 1-dot in column s, else none.
  for (int32_t s = 0; s < kSlots; ++s)
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < kWidth * 4; ++x)
        (*band.pixels[static_cast<size_t>(s)])[static_cast<size_t>(y * kWidth * 4 + x)] =
            static_cast<uint8_t>(((x == s ? 1 : 0) - y) & 3);
  ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
  ASSERT_EQ(out_->bands.size(), 1u);
  const testkit::RecordedGroup& g = out_->bands[0].groups[0];
  ASSERT_EQ(g.lineNum, 32);
  ASSERT_EQ(g.planes.size(), 4u);
  for (int32_t ink = 0; ink < 1; ++ink)
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t byte = g.planes[static_cast<size_t>(ink)][static_cast<size_t>(y * g.lineBytes + x / 4)];
        const int32_t code = (byte >> (6 - 2 * (x % 4))) & 3;
        ASSERT_EQ(code, x < kSlots ? 1 : 0) << "ink " << ink << " line " << y << " column " << x;
      }
}

TEST_F(HalftoneWorkersTest, ChartgensFullChartInitialisesEveryConversionAndWorkerInOrder) {
  SetInt(paramid::kHtThreadNum, 17); // held to 16
  testkit::ChartShape shape;
  shape.resX = shape.resY = 720;
  shape.pitchInches = 0.02;
  shape.height = 64; // four lines a worker
  testkit::Page page = testkit::MakeChartPage(shape);
  ASSERT_EQ(page.ConvCount(), 43);
  auto c = MakeController();
  Ready(*c);
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  const std::vector<FakeCall> init = fake_.CallsOf("HTIF_Initialize");
  ASSERT_EQ(init.size(), 43u * 16u);
  for (size_t i = 0; i < init.size(); ++i) ASSERT_EQ(init[i].args[0], static_cast<int64_t>(i / 16)) << i;
  testkit::Band band = testkit::MakeChartBand(shape, 0, 64);
  ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
  EXPECT_EQ(Stage(*c).WorkerCount(), 16);
  std::set<uint64_t> halftoned;
  for (const FakeCall& call : fake_.CallsOf("HTIF_DoHalftone")) halftoned.insert(call.handle);
  EXPECT_EQ(halftoned.size(), 43u * 16u);
  ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
  int32_t lines = 0;
  for (const testkit::RecordedBand& b : out_->bands) lines += b.lineNum;
  EXPECT_EQ(lines, 64);
}

} // namespace
} // namespace pipeline::test
