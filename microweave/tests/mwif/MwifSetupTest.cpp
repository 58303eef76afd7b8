// Job setup through MWIF_Initialize: the cells written back in both modes, when the engine job
// is kept or rebuilt (read from the trace), the line pointers of a band, and per-head handles.
#include <gtest/gtest.h>

#include <random>
#include <functional>
#include <thread>

#include "MwifCodes.h"
#include "MwifTestSupport.h"
#include "MwifTrace.h"
#include "WeaveJobContext.h"
#include "testkit/RasterStreamDecoder.h"

namespace {

using namespace mwiftest;
using testkit::RasterCommandKind;

class Setup : public ::testing::Test {
protected:
  Setup() {
    testkit::SampleWeaveOptions wide;
    wide.xResolution = 1440;
    weavePath_ = WriteWeaveFile(dir_, "weave.bin", {{256, testkit::SampleWeaveResource()}, {300, testkit::SampleWeaveResource(wide)}});
  }
  ~Setup() override {
    if (handle_ != nullptr) MWIF_Terminate(handle_);
  }
  void TraceOn(PageSetup& page) {
    std::snprintf(page.log.trace_prefix, sizeof page.log.trace_prefix, "%s/", dir_.Path().c_str());
    page.log.category_bits = mwif::kTraceCategory;
  }
  std::string Trace(int n = 1) const { return testkit::ReadFileText(dir_.File("API_MW" + std::to_string(n) + ".log")); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  uint32_t EndPage() {
    MWIF_DO_PARAM end{4, 0, nullptr, 0, 0, 0, 1};
    return MWIF_DoMicroWeave(handle_, &end);
  }

  testkit::TempDir dir_;
  std::string weavePath_;
  void* handle_ = nullptr;
};

struct CellCase {
  int32_t id;
  int32_t value;
};

TEST_F(Setup, SingleEngineCellsComeFromThePrintMode) {
  // The sample prints 720 x 720: common 720; page 2 inches at 360 page units.
  TestStore store;
  SampleStore(store, weavePath_);
  store.Int(512, 360);
  store.Int(513, 360);
  store.Int(515, 36);
  store.Int(528, 18);
  store.Remove(2318);
  PageSetup page(store, 720);
  page.base.paper_size_x = 360;
  page.base.paper_size_y = 720;
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  for (const CellCase& c : {CellCase{2339, 720}, {2329, 1}, {2330, 1}, {2331, 1}, {2319, 20}, {2320, 20},
                            {2332, -1}, {2334, 720}, {2335, 1440}, {2336, 1440 - 36 - 72}, {2327, 7}, {2324, 1},
                            {2325, 0}}) {
    EXPECT_EQ(store.Cell(c.id), c.value) << c.id;
  }
  for (int32_t id : {2339, 2329, 2330, 2331, 2332, 2333, 2334, 2335, 2336, 2327, 2324, 2325}) {
    EXPECT_EQ(store.Cell(id, 1), 1) << id << ": {value, 1}";
  }
  EXPECT_EQ(page.init.linesPerCall, 0) << "single-engine mode leaves it";
}

TEST_F(Setup, SingleEngineCommonResolutionIsTheLargerOfThePrintModes) {
  // Key 300 holds the 1440 x 720 dpi resource: common 1440, over Y 2, over X 1, over Y again 2.
  TestStore store;
  SampleStore(store, weavePath_);
  store.Int(838, 300);
  store.Int(770, 1440);
  store.Ints(2318, {14400});
  PageSetup page(store, 100);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  for (const CellCase& c : {CellCase{2339, 1440}, {2329, 2}, {2330, 2}, {2331, 1}, {2319, 10}, {2320, 20}, {2334, 128}}) {
    EXPECT_EQ(store.Cell(c.id), c.value) << c.id;
  }
}

TEST_F(Setup, SingleEngineWithoutBottomMarginTakesTheTopOneAndSkipsAbsentSources) {
  TestStore store;
  SampleStore(store, weavePath_);
  store.Int(515, 10);
  store.Remove(528);
  store.Remove(774);
  store.Remove(2305);
  PageSetup page(store, 400);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  EXPECT_EQ(store.Cell(2336), 400 - 10 - 10);
  EXPECT_EQ(store.Cell(2327), 0) << "not written";
  EXPECT_EQ(store.Cell(2324), 0) << "not written";
}

struct PerHeadCase {
  int32_t rx, ry, v512;
  int32_t start2339, start2318; // 0: absent
  int32_t common, overThird, overY, overX;
  int32_t cell2318;
};

TEST_F(Setup, PerHeadCommonResolution) {
  for (const PerHeadCase& c : {PerHeadCase{720, 720, 360, 0, 0, 2880, 8, 4, 4, -1},
                               PerHeadCase{720, 1080, 360, 2880, 0, 2160, 6, 2, 3, -1},
                               PerHeadCase{720, 1080, 360, 0, 2880, 2160, 6, 2, 3, 2160},
                               PerHeadCase{1440, 720, 720, 0, 1440, 1440, 2, 2, 1, 1440}}) {
    TestStore store;
    SampleStore(store, weavePath_);
    store.Int(314, 0);
    store.Int(770, c.rx);
    store.Int(771, c.ry);
    store.Int(512, c.v512);
    store.Remove(2318);
    store.Remove(2339);
    if (c.start2339 != 0) store.Ints(2339, {c.start2339, 0});
    if (c.start2318 != 0) store.Ints(2318, {c.start2318});
    store.Int(515, 5);
    store.Int(528, 7);
    PageSetup page(store, 100);
    page.init.instanceNo = 1;
    ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u) << c.rx << "x" << c.ry;
    SCOPED_TRACE(testing::Message() << c.rx << "x" << c.ry << " 2339 " << c.start2339 << " 2318 " << c.start2318);
    EXPECT_EQ(store.Has(2339) ? store.Cell(2339) : -1, c.start2339 != 0 ? c.common : -1);
    EXPECT_EQ(store.Cell(2329), c.overThird);
    EXPECT_EQ(store.Cell(2330), c.overY);
    EXPECT_EQ(store.Cell(2331), c.overX);
    if (c.cell2318 >= 0) {
      EXPECT_EQ(store.Cell(2318), c.cell2318);
    }
    // Per-head margins are page units.
    EXPECT_EQ(store.Cell(2332), 5);
    EXPECT_EQ(store.Cell(2333), 100 - 7);
    EXPECT_EQ(store.Cell(2336), 100 - 7 - 5);
    EXPECT_EQ(page.init.linesPerCall, 16);
    MWIF_Terminate(handle_);
    handle_ = nullptr;
  }
}

TEST_F(Setup, TheJobIsKeptUntilASettingOrTheKeyChanges) {
  TestStore store;
  SampleStore(store, weavePath_);
  PageSetup page(store, 100);
  TraceOn(page);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  ASSERT_EQ(EndPage(), 0u);
  store.Int(838, 256); // the key absence read as 256: no change
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  EXPECT_EQ(Count(Trace(), "[MW_CreateJob]"), 1u);
  EXPECT_EQ(Count(Trace(), "[MW_EndJob]"), 0u);
  EXPECT_EQ(Count(Trace(), "[MW_StartPage]"), 2u);
  ASSERT_EQ(EndPage(), 0u);
  store.Int(777, 1); // page mode alone: no change, and no page start
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  EXPECT_EQ(Count(Trace(), "[MW_CreateJob]"), 1u);
  EXPECT_EQ(Count(Trace(), "[MW_StartPage]"), 2u);
  store.Remove(777);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  ASSERT_EQ(EndPage(), 0u);
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {{"resolution", [&] { store.Int(770, 360); }},
                 {"image width", [&] { page.image.image_size_x = 32; }},
                 {"key", [&] { store.Int(838, 300); }},
                 {"ink count", [&] { page.init.inkNum = 3; }}};
  size_t created = 1;
  for (const auto& c : changes) {
    c.change();
    ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u) << c.what;
    ASSERT_EQ(EndPage(), 0u);
    EXPECT_EQ(Count(Trace(), "[MW_CreateJob]"), ++created) << c.what;
    EXPECT_EQ(Count(Trace(), "[MW_DestroyJob]"), created - 1) << c.what;
  }
}

TEST_F(Setup, AMarginOrPageSizeOutsideTheJobsCellsIsABadArgument) {
  const struct {
    const char* what;
    std::function<void(TestStore&, PageSetup&)> change;
  } cases[] = {{"negative left margin", [](TestStore&, PageSetup& p) { p.init.leftMargin = -31; }},
               {"margin past the column range", [](TestStore& s, PageSetup& p) { p.init.leftMargin = INT32_MAX; s.Int(770, INT32_MAX); }},
               {"page past the line range", [](TestStore& s, PageSetup& p) { p.image.image_size_y = INT32_MAX; s.Int(771, INT32_MAX); }}};
  for (const auto& c : cases) {
    TestStore store;
    SampleStore(store, weavePath_);
    PageSetup page(store, 100);
    c.change(store, page);
    void* handle = nullptr;
    EXPECT_EQ(MWIF_Initialize(&handle, &page.init), mwif::kBadArgument) << c.what;
    if (handle != nullptr) MWIF_Terminate(handle);
  }
}

TEST_F(Setup, BandLinesStepByOneInkLineOrTheWholeSetWithLayers) {
  // With layers a line set holds every layer's ink lines: 2 layers of 4 inks, 100 bytes apart.
  for (const auto& [layers, step] : {std::pair{0, 100}, std::pair{2, 800}}) {
    TestStore store;
    SampleStore(store, weavePath_);
    PageSetup page(store, 100);
    TraceOn(page);
    ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
    // The sample has one layer; the layer count (values 1645, 1610) is what the stride follows.
    static_cast<mwif::WeaveJobContext*>(handle_)->layerCount = layers;
    std::vector<uint8_t> band(800 * 3);
    MWIF_DO_PARAM d{4, 100, band.data(), layers == 0 ? 400 : 800, 3, 0, 0};
    MWIF_DoMicroWeave(handle_, &d);
    const std::string trace = Trace();
    std::vector<uint32_t> pointers;
    const std::string label = "] = ";
    for (size_t at = trace.find("p_buffers["); at != std::string::npos; at = trace.find("p_buffers[", at + 1)) {
      const size_t value = trace.find(label, at) + label.size();
      pointers.push_back(uint32_t(std::stoul(trace.substr(value, trace.find('h', value) - value), nullptr, 16)));
    }
    ASSERT_EQ(pointers.size(), 3u);
    EXPECT_EQ(pointers[1] - pointers[0], uint32_t(step)) << "layers " << layers;
    EXPECT_EQ(pointers[2] - pointers[1], uint32_t(step)) << "layers " << layers;
    MWIF_Terminate(handle_);
    handle_ = nullptr;
    std::remove(dir_.File("API_MW1.log").c_str());
  }
}

// One handle per head on its own thread, as the pipeline's per-head stage drives them.
TEST_F(Setup, PerHeadHandlesOnTwoThreadsPrintWithoutPageCommands) {
  TestStore stores[2];
  std::unique_ptr<PageSetup> pages[2];
  void* handles[2] = {};
  for (int h = 0; h < 2; ++h) {
    SampleStore(stores[h], weavePath_);
    stores[h].Int(314, 0);
    stores[h].ByteValue(814, 1); // the long ESC i form, with its head byte
    pages[h] = std::make_unique<PageSetup>(stores[h], 200);
    pages[h]->init.instanceNo = uint8_t(h + 1);
    ASSERT_EQ(MWIF_Initialize(&handles[h], &pages[h]->init), 0u);
    EXPECT_EQ(pages[h]->init.linesPerCall, 16);
  }
  uint32_t results[2] = {1, 1};
  std::thread threads[2];
  for (int h = 0; h < 2; ++h) {
    threads[h] = std::thread([&, h] {
      std::mt19937 random{uint32_t(h)};
      std::vector<uint8_t> band(16 * 64);
      for (uint8_t& b : band) b = uint8_t(random());
      uint32_t code = 0;
      for (int32_t first = 0; first < 200 && code == 0; first += 16) {
        MWIF_DO_PARAM d{4, 16 * 16, band.data(), 64, std::min(16, 200 - first), first, 0};
        code = MWIF_DoMicroWeave(handles[h], &d);
      }
      MWIF_DO_PARAM end{4, 0, nullptr, 0, 0, 0, 1};
      if (code == 0) code = MWIF_DoMicroWeave(handles[h], &end);
      results[h] = code | MWIF_Terminate(handles[h]);
    });
  }
  for (auto& t : threads) t.join();
  for (int h = 0; h < 2; ++h) {
    EXPECT_EQ(results[h], 0u);
    const auto decoded = testkit::RasterStreamDecoder().Decode(pages[h]->sink.bytes);
    ASSERT_TRUE(decoded.Ok());
    size_t blocks = 0;
    for (const auto& c : decoded.commands) {
      EXPECT_NE(c.kind, RasterCommandKind::kRasterUnit);
      EXPECT_NE(c.kind, RasterCommandKind::kEscM);
      EXPECT_NE(c.kind, RasterCommandKind::kDotSize);
      if (c.kind == RasterCommandKind::kRasterData) {
        ++blocks;
        EXPECT_TRUE(c.block.longForm);
        EXPECT_EQ(c.block.head, uint8_t(h + 1)) << "head byte: the instance number";
      }
    }
    EXPECT_GT(blocks, 0u);
  }
}

} // namespace
