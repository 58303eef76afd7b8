// The stacked halftone stage over a dotscreen64 stand-in that runs base and layer instances:
// the page's module calls for each flag set, the instance records, the stack-count refusals, the
// slices of a band, the layer and group outputs against a plain model, the steps of one worker
// (held lines, bases that give none, halftone-direct images), and the stacked controller.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "JobControllerVariants.h"
#include "PmiStoreFixture.h"
#include "SlutPackageMerge.h"
#include "StackedDotscreenFake.h"
#include "StackedHalftoneStage.h"
#include "StageFixture.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace pipeline::test {
namespace {

// The stand-in's control exports, from the library the stage loads (the same instance).
class StackedFake {
public:
  StackedFake() : library_(dlopen(STACKED_DOTSCREEN_FAKE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~StackedFake() {
    if (library_ != nullptr) dlclose(library_);
  }
  StackedFake(const StackedFake&) = delete;
  StackedFake& operator=(const StackedFake&) = delete;
  template <typename Fn>
  Fn* Get(const char* name) const {
    return reinterpret_cast<Fn*>(dlsym(library_, name));
  }
  void Reset() const { Get<StackedFakeResetFn>("StackedFakeReset")(); }
  std::vector<StackedFakeCall> Calls() const {
    std::vector<StackedFakeCall> calls;
    const int32_t n = Get<StackedFakeCountFn>("StackedFakeCount")();
    for (int32_t i = 0; i < n; ++i) {
      StackedFakeCall call{};
      Get<StackedFakeGetFn>("StackedFakeGet")(i, &call);
      calls.push_back(call);
    }
    return calls;
  }
  std::vector<StackedFakeCall> CallsOf(const std::string& name) const {
    std::vector<StackedFakeCall> out;
    for (const StackedFakeCall& c : Calls())
      if (name == c.name) out.push_back(c);
    return out;
  }
  void Fail(const char* name, int32_t call, uint32_t result) const {
    Get<StackedFakeFailFn>("StackedFakeFail")(name, call, result);
  }
  void ProcessLine(int32_t lines) const { Get<StackedFakeProcessLineFn>("StackedFakeProcessLine")(lines); }
  void Pending(void* handle, int32_t lines) const { Get<StackedFakePendingFn>("StackedFakePending")(handle, lines); }
  void Hold(int32_t lines) const { Get<StackedFakeHoldFn>("StackedFakeHold")(lines); }
  void Dry(void* handle) const { Get<StackedFakeDryFn>("StackedFakeDry")(handle); }
  void OrIntoLines(bool on) const { Get<StackedFakeOrIntoLinesFn>("StackedFakeOrIntoLines")(on ? 1 : 0); }
  bool Loaded() const { return library_ != nullptr; }

private:
  void* library_;
};

// "Name:k" per call of the named exports (k the instance's stack index).
std::vector<std::string> Sequence(const std::vector<StackedFakeCall>& calls, const std::set<std::string>& wanted) {
  std::vector<std::string> out;
  for (const StackedFakeCall& c : calls)
    if (wanted.count(c.name) != 0)
      out.push_back(std::string(c.name).substr(5) + ":" + std::to_string(c.stackIndex) + (c.engine2 ? "e2" : ""));
  return out;
}

// A band handed to the stage directly: its areas clip to themselves (the controller does this).
testkit::Band Clipped(testkit::Band band) {
  for (AreaInfo& a : band.areas) a.clip_rect = a.band_rect;
  return band;
}

void Fill(testkit::Band& band, uint32_t seed) {
  std::mt19937 random(seed);
  for (auto& pixels : band.pixels)
    for (uint8_t& b : *pixels) b = static_cast<uint8_t>(random());
}

class StackedStageTest : public StageFixture {
protected:
  void SetUp() override { BuildStackedStore(); }
  void BuildStackedStore(const std::function<void(testkit::PagePmiValues&)>& tweak = {}) {
    StageFixture::SetUp();
    ASSERT_TRUE(fake2_.Loaded());
    BuildStageStore([&](testkit::PagePmiValues& v) {
      v.declarePrinterResX = true;
      v.halftoneInInks = {200, 201, 202, 203};
      if (tweak) tweak(v);
      pmi_.Declare(PmiDeclaration::Int32(paramid::kStackedSubInstances, "STACKED", 2))
          .Declare(PmiDeclaration::Int32(paramid::kInkAmountModeCopy, "OUT_MODE", 0))
          .Declare(PmiDeclaration::Int32(kSpecialBaseValue, "SPECIAL_BASE", 0))
          .Declare(PmiDeclaration::Int32(stackid::kSpecialBaseProper, "SPECIAL_PROPER", 77))
          .Declare(PmiDeclaration::Int32(paramid::IDS32_PRT_RES_Y, "PRT_RES_Y", 720))
          .Declare(EmptyArray(kMergedSlutValue, "SLUT_MERGED", kParamUint8Array))
          .Declare(PmiDeclaration::String(paramid::kImageDumpFolder, "IB", ""));
    });
    SetPath(paramid::kHalftoneModulePath, STACKED_DOTSCREEN_FAKE_PATH);
    fake2_.Reset();
  }
  void TearDown() override { fake2_.Reset(); }

  // convs conversions of image 0 (CMYK), plus an ink-direct image when mixed; one group.
  static testkit::Page Page(int32_t convs = 1, int32_t height = 64, bool mixed = false) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, height);
    if (mixed) b.Image(3, {200, 201, 202, 203}, 100, height);
    std::vector<int32_t> all;
    for (int32_t c = 0; c < convs; ++c) {
      b.Conversion(0, {100}, 0);
      all.push_back(c);
    }
    b.OutGroup({100}, all);
    return b.Build();
  }
  std::unique_ptr<StackedHalftoneStage> Stage(uint8_t a, uint8_t b, int32_t spoolType = 0) {
    set_.SetSpoolType(spoolType);
    auto stage = std::make_unique<StackedHalftoneStage>(a, b);
    stage->SetParamStore(&store_);
    stage->SetLogger(&log_);
    stage->SetPageRecords(&set_);
    EXPECT_EQ(stage->LoadModule(), TROV_OK) << log_.LastError();
    EXPECT_EQ(stage->StartJob(), TROV_OK);
    return stage;
  }
  TrovResult StartPage(StackedHalftoneStage& stage, testkit::Page& page) {
    EXPECT_EQ(SetPage(page), TROV_OK) << set_.Message();
    return stage.StartPage(&set_, 0);
  }
  int32_t StoredSlutBytes() {
    int32_t count = 0;
    store_.GetValueCount(kMergedSlutValue, &count, false);
    return count;
  }
  StackedFake fake2_;
};

TEST_F(StackedStageTest, PageCallOrderForEachFlagSet) {
  const std::set<std::string> wanted{"HTIF_Initialize", "HTIF_StartPage", "HTIF_GetInputBufferSize",
                                     "HTIF_GetInputBufferExpansion", "HTIF_GetIntentBufferSize", "HTIF_GetCCCBufferSize",
                                     "HTIF_GetSlut", "HTIF_Terminate", "HTIF_GetProcessLine", "HTIF_SetVPosition"};
  // Conversion 0, worker 0: base 2, layer 0, layer 1.
  const std::vector<std::string> start = {"StartPage:2", "GetInputBufferSize:2", "GetInputBufferExpansion:2",
                                          "GetIntentBufferSize:2", "GetCCCBufferSize:2", "StartPage:0",
                                          "GetInputBufferSize:0", "GetInputBufferExpansion:0", "StartPage:1"};
  auto tagged = [](std::vector<std::string> v, const char* tag) {
    for (std::string& s : v) s += tag;
    return v;
  };
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<std::string> init = {"Initialize:0", "Initialize:1", "Initialize:2"};
  const std::vector<std::string> sluts = {"GetSlut:0e2", "GetSlut:1e2", "GetSlut:2e2"};
  struct Case {
    const char* name;
    uint8_t a, b;
    int32_t value1295;
    std::vector<std::string> expected;
    bool slutStored;
  };
  const std::vector<Case> cases = {
      {"stacked", 1, 0, 0,
       join({init, start, {"GetProcessLine:0", "SetVPosition:0", "SetVPosition:1", "SetVPosition:2"}}), false},
      {"CT3 without 1295", 0, 1, 0,
       join({tagged(init, "e2"), tagged(start, "e2"), sluts,
             {"GetProcessLine:0e2", "SetVPosition:0e2", "SetVPosition:1e2", "SetVPosition:2e2"}}),
       true},
      {"CT3 with 1295", 0, 1, 1,
       join({tagged(init, "e2"), tagged(start, "e2"), sluts, {"Terminate:0e2", "Terminate:1e2", "Terminate:2e2"}, init,
             start, {"GetProcessLine:0", "SetVPosition:0", "SetVPosition:1", "SetVPosition:2"}}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake2_.Reset();
    SetInt(paramid::kInkAmountModeCopy, c.value1295);
    const uint8_t empty = 0;
    ASSERT_EQ(store_.SetValue(kMergedSlutValue, &empty, 0, false), TROV_OK);
    auto stage = Stage(c.a, c.b, c.b ? 5 : 0);
    testkit::Page page = Page();
    ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
    EXPECT_EQ(Sequence(fake2_.Calls(), wanted), c.expected);
    EXPECT_EQ(StoredSlutBytes() > 0, c.slutStored);
    EXPECT_EQ(stage->Engine1Pass(), c.b ? (c.value1295 != 0 ? 1 : 0) : 1);
    // The stacked controller's stage never ends a page in the module.
    EXPECT_EQ(stage->EndPage(), TROV_OK);
    EXPECT_TRUE(fake2_.CallsOf("HTIF_EndPage").empty());
  }
}

TEST_F(StackedStageTest, CommandLanguagePassOnlyMakesWorkerZeroInstances) {
  SetInt(paramid::kHtThreadNum, 3);
  auto stage = Stage(0, 1, 5);
  testkit::Page page = Page();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  EXPECT_EQ(fake2_.CallsOf("HTIF_Initialize").size(), 3u);
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_NE(stage->Handle(0, 0, k), nullptr);
    EXPECT_EQ(stage->Handle(0, 1, k), nullptr);
  }
  EXPECT_GT(StoredSlutBytes(), 0);
}

TEST_F(StackedStageTest, EighteenInitializeCallsWithTheirStackIndexBaseAndEngineBytes) {
  SetInt(paramid::kHtThreadNum, 3);
  auto stage = Stage(1, 0);
  testkit::Page page = Page(2);
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  const std::vector<StackedFakeCall> init = fake2_.CallsOf("HTIF_Initialize");
  ASSERT_EQ(init.size(), 18u);
  for (size_t i = 0; i < init.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t c = static_cast<int32_t>(i / 9), k = static_cast<int32_t>(i % 3);
    EXPECT_EQ(init[i].conv, c);
    EXPECT_EQ(init[i].stackIndex, k);
    EXPECT_EQ(init[i].stackBase, 2);
    EXPECT_EQ(init[i].engine1, 1);
    EXPECT_EQ(init[i].engine2, 0);
    EXPECT_EQ(init[i].dualEngine, 1);
    EXPECT_EQ(init[i].mode, k == 2 ? 0x10000001 : 3);
    EXPECT_EQ(init[i].stackFlag, 0);
    if (k < 2) {
      EXPECT_EQ(init[i].proper, init[i - static_cast<size_t>(k)].proper + k) << "layer k screens with +k";
    }
  }
  // The layer records read the conversion's image as the ink-direct image of INKSET_ALL(src).
  const HTIF_INIT_PARAM* layer = stage->InitRecord(0, 0, 0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->p_image_info[0].data_type, 3);
  EXPECT_EQ(layer->p_image_info[0].bytes_for_next_pixel, 1);
  EXPECT_EQ(stage->InitRecord(0, 0, 2)->p_image_info[0].data_type, 2);
  // Layers 1..N-1 share layer 0's input buffer and the base's intent and CCC buffers.
  const HTIF_DO_PARAM* r0 = stage->Record(1, 2, 0);
  const HTIF_DO_PARAM* r1 = stage->Record(1, 2, 1);
  const HTIF_DO_PARAM* base = stage->Record(1, 2, 2);
  ASSERT_NE(r0->inputBuffer, nullptr);
  EXPECT_EQ(r1->inputBuffer, r0->inputBuffer);
  EXPECT_NE(base->inputBuffer, r0->inputBuffer);
  EXPECT_EQ(r0->intentBuffer, base->intentBuffer);
  EXPECT_EQ(r1->cccBuffer, base->cccBuffer);
}

TEST_F(StackedStageTest, PagesWithAnotherStackCountFreeTheOldBaseBuffers) {
  // Run under ASan: a buffer kept or freed twice across the pages shows as a leak or a fault.
  auto stage = Stage(1, 0);
  for (int32_t n : {3, 1, 5, 2}) {
    SCOPED_TRACE(n);
    SetInt(paramid::kStackedSubInstances, n);
    testkit::Page page = Page();
    ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
    EXPECT_EQ(stage->StackCount(), n);
    EXPECT_NE(stage->Record(0, 0, n)->inputBuffer, nullptr);
    EXPECT_NE(stage->Record(0, 0, n)->intentBuffer, nullptr);
  }
  ASSERT_EQ(stage->EndJob(), TROV_OK);
  stage->ReleaseAll();
  EXPECT_EQ(stage->StackCount(), 0);
}

TEST_F(StackedStageTest, StackCountsBeyondTheSlotsAreRefusedBeforeAnyInstance) {
  struct Case {
    int32_t n;
    uint8_t a, b;
    bool mixed;
    TrovResult expected;
  };
  const std::vector<Case> cases = {
      {0, 1, 0, false, TROV_ERR_PARAM_NOT_SUPPORT}, {-3, 1, 0, false, TROV_ERR_PARAM_NOT_SUPPORT},
      {17, 1, 0, false, TROV_OK},                   {18, 1, 0, false, TROV_ERR_PARAM_OUTRANGE},
      {17, 0, 1, false, TROV_OK},                   {17, 0, 1, true, TROV_ERR_PARAM_OUTRANGE},
      {16, 0, 1, true, TROV_OK},
  };
  SetInt(kSpecialBaseValue, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    fake2_.Reset();
    SetInt(paramid::kStackedSubInstances, c.n);
    auto stage = Stage(c.a, c.b, c.b ? 5 : 0);
    testkit::Page page = Page(1, 64, c.mixed);
    EXPECT_EQ(StartPage(*stage, page), c.expected) << log_.LastError();
    if (c.expected != TROV_OK) {
      EXPECT_TRUE(fake2_.CallsOf("HTIF_Initialize").empty());
    }
  }
}

TEST_F(StackedStageTest, ABandAfterARefusedPageStartIsRefusedNotRun) {
  SetInt(paramid::kStackedSubInstances, 18);
  auto stage = Stage(1, 0);
  testkit::Page page = Page();
  ASSERT_EQ(StartPage(*stage, page), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(stage->ProcessBand(), TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE);
  EXPECT_EQ(stage->FlushPage(), TROV_OK);
  EXPECT_EQ(stage->GetBandResult().lineNum, 0);
}

TEST_F(StackedStageTest, MixedPagesWithTheSpecialBaseValueGetASecondMarkedBase) {
  SetInt(kSpecialBaseValue, 1);
  auto stage = Stage(0, 1, 5);
  testkit::Page page = Page(1, 64, true);
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  EXPECT_EQ(stage->Engine2BaseCount(), 2);
  const std::vector<StackedFakeCall> init = fake2_.CallsOf("HTIF_Initialize");
  ASSERT_EQ(init.size(), 4u);
  EXPECT_EQ(init[3].stackIndex, 3);
  EXPECT_EQ(init[3].stackFlag, 1);
  EXPECT_EQ(init[3].proper, 77);
  EXPECT_EQ(init[2].stackFlag, 0);
  EXPECT_EQ(stage->InitRecord(0, 0, 3)->p_image_info[0].data_type, 2);
  EXPECT_EQ(stage->InitRecord(0, 0, 3)->p_image_info[0].data_ch_num, 4);
  EXPECT_EQ(fake2_.CallsOf("HTIF_GetSlut").size(), 4u);
  EXPECT_GT(StoredSlutBytes(), 0);
}

TEST_F(StackedStageTest, ContinuedPagesMoveNoPositionAtTheStartAndResetBeforeEachTerminate) {
  auto stage = Stage(1, 0);
  testkit::Page page = Page();
  ASSERT_EQ(SetPage(page), TROV_OK);
  ASSERT_EQ(stage->StartPage(&set_, 1), TROV_OK) << log_.LastError();
  EXPECT_TRUE(fake2_.CallsOf("HTIF_SetVPosition").empty());
  fake2_.Reset();
  ASSERT_EQ(stage->EndJob(), TROV_OK);
  const std::vector<std::string> ends = Sequence(fake2_.Calls(), {"HTIF_SetVPosition", "HTIF_Terminate"});
  ASSERT_EQ(ends.size(), 6u);
  for (size_t i = 0; i < ends.size(); i += 2) {
    EXPECT_EQ(ends[i].rfind("SetVPosition", 0), 0u) << ends[i];
    EXPECT_EQ(ends[i + 1].rfind("Terminate", 0), 0u) << ends[i + 1];
  }
}

TEST_F(StackedStageTest, SlicesLetTheStartWorkerDeliverItsPendingLinesFirst) {
  SetInt(paramid::kHtThreadNum, 4);
  fake2_.ProcessLine(8);
  auto stage = Stage(1, 0);
  testkit::Page page = Page(1, 400);
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  fake2_.Pending(stage->Handle(0, 2, 2), 5);
  testkit::Band band = Clipped(testkit::MakeBand({{0, 0, 100, 100}}, 4, 4));
  AreaInfo* areas = nullptr;
  BandBmpInfo2* bitmaps = nullptr;
  ASSERT_EQ(SetBand(band, &areas, &bitmaps), TROV_OK);
  ASSERT_EQ(stage->DetectEdgeAndPrepare(1, areas, 1, bitmaps, set_.imageNum, set_.images.data(), 1, nullptr, 0),
            TROV_OK)
      << log_.LastError();
  EXPECT_EQ(stage->StartWorker(), 2);
  EXPECT_EQ(stage->PendingLines(), 5);
  const int32_t order[] = {2, 3, 0, 1};
  const int32_t heights[] = {27, 32, 32, 9};
  int32_t top = 0;
  for (int32_t s = 0; s < 4; ++s) {
    const int32_t w = order[s];
    SCOPED_TRACE(w);
    const HTIF_DO_PARAM* base = stage->Record(0, w, 2);
    EXPECT_EQ(base->height, heights[s]);
    EXPECT_EQ(base->yOffset, top);
    EXPECT_EQ(base->inputChNum, 4);
    EXPECT_EQ(base->yExpand, 1);
    for (int32_t k = 0; k < 2; ++k) {
      const HTIF_DO_PARAM* layer = stage->Record(0, w, k);
      EXPECT_EQ(layer->height, base->height);
      EXPECT_EQ(layer->yOffset, base->yOffset);
      EXPECT_EQ(layer->clipRect[1], base->clipRect[1]);
      EXPECT_EQ(layer->inputChNum, 4) << "INKSET_ALL(ht in)";
      EXPECT_EQ(layer->inputData[0], nullptr);
    }
    top += heights[s];
  }
  // Each worker's two converted lines lie inside the ink buffer even for a short band.
  EXPECT_GE(stage->BufferLines(), 100);
}

TEST_F(StackedStageTest, ThePageStartOpensTheDumpsOfEachConversionLayerAndGroup) {
  const std::string folder = dir_.Path() + "/dumps";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(log_.SetDumpFolders(folder.c_str()), 1);
  SetPath(paramid::kImageDumpFolder, folder);
  auto stage = Stage(1, 0);
  testkit::Page page = Page();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".ini") names.push_back(entry.path().filename().string());
  // One conversion: its image's channels, 4 inks; 2 layers, one group.
  const auto channels = static_cast<size_t>(set_.images[0].data_ch_num);
  EXPECT_EQ(names.size(), channels + 4u + 2u * 4u * 2u + 2u * 4u);
  for (const char* wanted : {"Indata_Conv0_ch0", "convert_Conv0_ch3", "Stackedin_Conv0_s1_ch0", "StackedHT_Conv0_s0_ch2",
                             "OutLayer_g0_s1_ch3"}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(wanted) != n.npos; }))
        << wanted;
  }
}

TEST_F(StackedStageTest, WithoutTheDumpFolderNoDumpOpens) {
  SetPath(paramid::kImageDumpFolder, dir_.Path() + "/missing");
  auto stage = Stage(1, 0);
  testkit::Page page = Page();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/missing"));
}

TEST_F(StackedStageTest, ImagesAboveThePrinterResolutionAreRefused) {
  SetInt(paramid::IDS32_PRT_RES_Y, 360);
  auto stage = Stage(1, 0);
  testkit::Page page = Page();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  testkit::Band band = Clipped(testkit::MakeBand({{0, 0, 100, 16}}, 4, 4));
  AreaInfo* areas = nullptr;
  BandBmpInfo2* bitmaps = nullptr;
  ASSERT_EQ(SetBand(band, &areas, &bitmaps), TROV_OK);
  EXPECT_EQ(stage->DetectEdgeAndPrepare(1, areas, 1, bitmaps, set_.imageNum, set_.images.data(), 1, nullptr, 0),
            TROV_ERR_PARAM_OUTRANGE);
}

// What the stand-in writes for layer l, read by a plain walk over the band's pixels: group 0
// holds every ink of the one conversion, row y of ink j at j x inkOffset + y x line bytes.
// With lead rows, the first rows are the blank lines a base held back, the band's rows after them.
std::vector<uint8_t> ModelGroupArea(const testkit::Band& band, int32_t layer, int32_t rows, int32_t width,
                                    int64_t inkOffset, int64_t areaLength, int32_t lead = 0) {
  std::vector<uint8_t> area(static_cast<size_t>(areaLength), 0);
  const int32_t lineBytes = (width + 3) / 4;
  const std::vector<uint8_t>& pixels = *band.pixels[0];
  const int32_t stride = band.bitmaps2[0].bytes_for_next_line;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t value = y < lead ? 0 : pixels[static_cast<size_t>((y - lead) * stride + j + x)];
        const uint8_t code = static_cast<uint8_t>((value + layer + y + j) & 3);
        uint8_t& b = area[static_cast<size_t>(j * inkOffset + y * lineBytes + x / 4)];
        b = static_cast<uint8_t>(b | (code << (6 - 2 * (x % 4))));
      }
  return area;
}

struct BandRun {
  std::vector<std::vector<uint8_t>> groups;
  int32_t vPos = -1, lines = 0;
  int64_t inkOffset = 0;
};

class StackedBandTest : public StackedStageTest {
protected:
  // One band through a stage whose page has started.
  TrovResult PrepareAndRun(StackedHalftoneStage& stage, testkit::Band& band) {
    AreaInfo* areas = nullptr;
    BandBmpInfo2* bitmaps = nullptr;
    if (TrovResult r = SetBand(band, &areas, &bitmaps); r != TROV_OK) return r;
    if (TrovResult r = stage.DetectEdgeAndPrepare(1, areas, 1, bitmaps, set_.imageNum, set_.images.data(), set_.convNum,
                                                   nullptr, 0);
        r != TROV_OK)
      return r;
    return stage.ProcessBand();
  }
  // A stacked controller on this fixture's store, log and page records, ready at `threads`
  // halftone threads.
  std::unique_ptr<StackedJobController> ReadyController(int32_t threads) {
    SetInt(paramid::kHtThreadNum, threads);
    auto c = std::make_unique<StackedJobController>(testkit::RecordingOutputStages(out_));
    c->SetParamStore(&store_);
    c->SetLogger(&log_);
    c->SetPageRecords(&set_);
    Ready(*c);
    return c;
  }
  BandRun RunBand(int32_t threads, const testkit::Band& source) {
    BandRun run;
    auto c = ReadyController(threads);
    testkit::Page page = Page(1, 64);
    EXPECT_EQ(SetPage(page), TROV_OK);
    EXPECT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
    auto* stage = dynamic_cast<StackedHalftoneStage*>(c->Halftone());
    EXPECT_NE(stage, nullptr);
    if (stage == nullptr) return run;
    testkit::Band band = testkit::MakeBand({{0, 0, 100, 64}}, 4, 4);
    *band.pixels[0] = *source.pixels[0];
    EXPECT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
    const HalftoneBandResult& result = stage->GetBandResult();
    run.vPos = result.vPos;
    run.lines = result.lineNum;
    run.inkOffset = result.sets.empty() || result.sets[0].groupOutputs.empty() ? 0 : result.sets[0].groupOutputs[0].inkOffset;
    for (int32_t l = 0; l < stage->StackCount(); ++l) {
      const uint8_t* area = stage->GroupArea(0, l);
      run.groups.emplace_back(area, area + stage->GroupAreaLength());
    }
    EXPECT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
    EXPECT_EQ(c->EndJob(), TROV_OK);
    EXPECT_EQ(c->Terminate(), TROV_OK);
    return run;
  }
};

TEST_F(StackedBandTest, LayerOutputsFollowThePlainModelOnOneThread) {
  testkit::Band source = testkit::MakeBand({{0, 0, 100, 64}}, 4, 4);
  Fill(source, 11);
  const BandRun run = RunBand(1, source);
  ASSERT_EQ(run.groups.size(), 2u);
  EXPECT_EQ(run.vPos, 0);
  EXPECT_EQ(run.lines, 64);
  for (int32_t l = 0; l < 2; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(run.groups[static_cast<size_t>(l)],
              ModelGroupArea(source, l, 64, 100, run.inkOffset, static_cast<int64_t>(run.groups[0].size())));
  }
  EXPECT_NE(run.groups[0], run.groups[1]) << "each layer screens on its own";
}

// Two pages of three bands; two images of their own pixels, one conversion each, both in one
// group, the second conversion first when reversed: each band's layer group areas.
class StackedBandsTest : public StackedBandTest {
protected:
  std::vector<std::vector<uint8_t>> RunPages(int32_t threads, bool reversed) {
    std::vector<std::vector<uint8_t>> areas;
    auto c = ReadyController(threads);
    for (int32_t p = 0; p < 2; ++p) {
      testkit::PageBuilder b;
      b.Paper(0, 100, 100).Image(2, {51}, 100, 48).Image(2, {51}, 100, 48);
      b.Conversion(0, {100}, 0).Conversion(1, {100}, 0);
      b.OutGroup({100}, reversed ? std::vector<int32_t>{1, 0} : std::vector<int32_t>{0, 1});
      testkit::Page page = b.Build();
      EXPECT_EQ(SetPage(page), TROV_OK);
      EXPECT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
      auto* stage = static_cast<StackedHalftoneStage*>(c->Halftone());
      for (int32_t top = 0; top < 48; top += 16) {
        testkit::Band band = testkit::MakeBand({{0, top, 100, top + 16}, {0, top, 100, top + 16}}, 4, 4);
        Fill(band, static_cast<uint32_t>(7 * p + top));
        EXPECT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
        EXPECT_EQ(stage->GetBandResult().lineNum, 16);
        for (int32_t l = 0; l < stage->StackCount(); ++l) {
          const uint8_t* area = stage->GroupArea(0, l);
          areas.emplace_back(area, area + stage->GroupAreaLength());
        }
      }
      EXPECT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
    }
    EXPECT_EQ(c->EndJob(), TROV_OK);
    EXPECT_EQ(c->Terminate(), TROV_OK);
    return areas;
  }
};

// The layers' lines are zero again after each split, band after band and page after page: a
// module that sets its dots into the lines as it finds them writes what one that clears them
// does; and a group's second conversion, merged by its set bytes, gives what it gives first.
TEST_F(StackedBandsTest, LayerLinesAreClearAndEitherConversionOrderMergesAlikeOnOneAndFourThreads) {
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const auto inOrder = RunPages(threads, false);
    const auto reversed = RunPages(threads, true);
    fake2_.OrIntoLines(true);
    const auto into = RunPages(threads, false);
    fake2_.OrIntoLines(false);
    ASSERT_EQ(inOrder.size(), 2u * 3 * 2);
    EXPECT_TRUE(reversed == inOrder);
    EXPECT_TRUE(into == inOrder);
  }
}

TEST_F(StackedBandTest, EightThreadsGiveTheOneThreadResult) {
  testkit::Band source = testkit::MakeBand({{0, 0, 100, 64}}, 4, 4);
  Fill(source, 23);
  const BandRun one = RunBand(1, source);
  const BandRun eight = RunBand(8, source);
  EXPECT_EQ(eight.lines, 64);
  EXPECT_EQ(eight.vPos, 0);
  EXPECT_EQ(one.groups, eight.groups);
  // All eight workers ran slices of their own.
  std::set<uint64_t> handles;
  for (const StackedFakeCall& call : fake2_.CallsOf("HTIF_DoConvertColor")) handles.insert(call.handle);
  EXPECT_GE(handles.size(), 8u);
}

TEST_F(StackedBandTest, TheFlushHalftonesTheLinesTheBaseHeldBack) {
  fake2_.Hold(1);
  testkit::Band source = testkit::MakeBand({{0, 0, 100, 64}}, 4, 4);
  Fill(source, 5);
  auto c = ReadyController(1);
  testkit::Page page = Page(1, 64);
  ASSERT_EQ(SetPage(page), TROV_OK);
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  auto* stage = static_cast<StackedHalftoneStage*>(c->Halftone());
  testkit::Band band = testkit::MakeBand({{0, 0, 100, 64}}, 4, 4);
  *band.pixels[0] = *source.pixels[0];
  ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
  EXPECT_EQ(stage->GetBandResult().lineNum, 63);
  ASSERT_EQ(c->FlushPage(), TROV_OK) << log_.LastError();
  const HalftoneBandResult& flushed = stage->GetBandResult();
  EXPECT_EQ(flushed.lineNum, 1);
  EXPECT_EQ(flushed.vPos, 63);
  EXPECT_EQ(fake2_.CallsOf("HTIF_RemaindStacked").size(), 1u);
  // The flushed line of layer 1 is the model's row 63, at the group area's first row.
  const std::vector<uint8_t> model =
      ModelGroupArea(source, 1, 64, 100, flushed.sets[0].groupOutputs[0].inkOffset, stage->GroupAreaLength());
  const uint8_t* area = stage->GroupArea(0, 1);
  const int64_t inkOffset = flushed.sets[0].groupOutputs[0].inkOffset;
  for (int32_t j = 0; j < 4; ++j)
    EXPECT_TRUE(std::equal(area + j * inkOffset, area + j * inkOffset + 25, model.begin() + j * inkOffset + 63 * 25)) << j;
  // Nothing left: a second flush touches neither the band result's records nor the group areas.
  const HTIF_DO_OUTPUT groupRecord = flushed.sets[1].groupOutputs[0];
  const HTIF_DO_OUTPUT convRecord = flushed.sets[1].conversionOutputs[0];
  const std::vector<uint8_t> areaBefore(area, area + stage->GroupAreaLength());
  fake2_.Reset();
  ASSERT_EQ(stage->FlushPage(), TROV_OK);
  EXPECT_TRUE(fake2_.CallsOf("HTIF_RemaindStacked").empty());
  EXPECT_EQ(std::memcmp(&flushed.sets[1].groupOutputs[0], &groupRecord, sizeof groupRecord), 0);
  EXPECT_EQ(std::memcmp(&flushed.sets[1].conversionOutputs[0], &convRecord, sizeof convRecord), 0);
  EXPECT_EQ(std::vector<uint8_t>(area, area + stage->GroupAreaLength()), areaBefore);
  ASSERT_EQ(c->FlushPage(), TROV_OK);
  EXPECT_EQ(c->EndJob(), TROV_OK);
  EXPECT_EQ(c->Terminate(), TROV_OK);
}

TEST_F(StackedBandTest, ALaterPageWithMoreLayersHasOutputRoomForEachOfThem) {
  // Under ASan a layer written past the areas of the earlier page's count shows as a fault.
  auto stage = Stage(1, 0);
  for (int32_t n : {1, 3}) {
    SCOPED_TRACE(n);
    SetInt(paramid::kStackedSubInstances, n);
    testkit::Page page = Page(1, 64);
    ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
    testkit::Band band = Clipped(testkit::MakeBand({{0, 0, 100, 64}}, 4, 4));
    Fill(band, static_cast<uint32_t>(n));
    ASSERT_EQ(PrepareAndRun(*stage, band), TROV_OK) << log_.LastError();
    const HalftoneBandResult& result = stage->GetBandResult();
    ASSERT_EQ(result.sets.size(), static_cast<size_t>(n + 1));
    ASSERT_FALSE(result.sets[0].groupOutputs.empty());
    const int64_t inkOffset = result.sets[0].groupOutputs[0].inkOffset;
    for (int32_t l = 0; l < n; ++l) {
      const uint8_t* area = stage->GroupArea(0, l);
      EXPECT_EQ(std::vector<uint8_t>(area, area + stage->GroupAreaLength()),
                ModelGroupArea(band, l, 64, 100, inkOffset, stage->GroupAreaLength()))
          << "layer " << l;
    }
  }
}

TEST_F(StackedBandTest, ABandShorterThanTwoLinesPerWorkerGetsAnInkBufferForEveryWorker) {
  SetInt(paramid::kHtThreadNum, 8);
  auto stage = Stage(1, 0);
  testkit::Page page = Page(1, 4);
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  testkit::Band band = Clipped(testkit::MakeBand({{0, 0, 100, 4}}, 4, 4));
  Fill(band, 3);
  fake2_.Reset();
  ASSERT_EQ(PrepareAndRun(*stage, band), TROV_OK) << log_.LastError();
  const std::vector<StackedFakeCall> asks = fake2_.CallsOf("HTIF_GetInkBufferSize");
  ASSERT_FALSE(asks.empty());
  for (const StackedFakeCall& call : asks) EXPECT_GE(call.args[0], 2 * 8);
}

// One worker: the lines its base held back come out first without moving the slice's first row,
// and the loop ends when the slice's lines plus those are done or a step gives none; a base that
// gives no lines ends its conversion's step before any layer halftones.
TEST_F(StackedBandTest, OneWorkerStepsRunUntilTheLinesAreDoneOrAStepGivesNone) {
  struct Case {
    const char* name;
    int32_t convs, pending, hold, dryConv;
    int32_t lines, converts;
    std::vector<size_t> halftones; // per conversion (both layers)
  };
  const std::vector<Case> cases = {
      {"3 pending", 1, 3, 0, -1, 63, 32, {64}},
      {"3 pending, the last line held again", 1, 3, 1, -1, 62, 33, {64}},
      {"the last conversion's base gives none", 2, 0, 0, 1, 60, 60, {60, 0}},
      {"conversion 0's base gives none", 2, 0, 0, 0, 0, 2, {0, 2}},
  };
  SetInt(paramid::kHtThreadNum, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake2_.Reset();
    // 60 buffer lines at process line 2: one worker's held lines need room beyond them (ASan).
    auto stage = Stage(1, 0);
    testkit::Page page = Page(c.convs, 60);
    ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
    fake2_.Hold(c.hold);
    if (c.pending > 0) fake2_.Pending(stage->Handle(0, 0, 2), c.pending);
    if (c.dryConv >= 0) fake2_.Dry(stage->Handle(c.dryConv, 0, 2));
    testkit::Band band = Clipped(testkit::MakeBand({{0, 0, 100, 60}}, 4, 4));
    Fill(band, 7);
    ASSERT_EQ(PrepareAndRun(*stage, band), TROV_OK) << log_.LastError();
    const HalftoneBandResult& result = stage->GetBandResult();
    EXPECT_EQ(result.lineNum, c.lines);
    EXPECT_EQ(fake2_.CallsOf("HTIF_DoConvertColor").size(), static_cast<size_t>(c.converts));
    std::vector<size_t> halftones(static_cast<size_t>(c.convs), 0);
    for (const StackedFakeCall& call : fake2_.CallsOf("HTIF_DoHalftone")) ++halftones.at(static_cast<size_t>(call.conv));
    EXPECT_EQ(halftones, c.halftones);
    if (c.lines == 0) continue;
    EXPECT_EQ(result.vPos, 0);
    const int64_t inkOffset = result.sets[0].groupOutputs[0].inkOffset;
    for (int32_t l = 0; l < 2; ++l) {
      const uint8_t* area = stage->GroupArea(0, l);
      EXPECT_EQ(std::vector<uint8_t>(area, area + stage->GroupAreaLength()),
                ModelGroupArea(band, l, c.lines, 100, inkOffset, stage->GroupAreaLength(), c.pending))
          << "layer " << l;
    }
  }
}

class StackedDirectTest : public StackedBandTest {
protected:
  void SetUp() override {
    BuildStackedStore([](testkit::PagePmiValues& v) { v.dataTypes.push_back(8); });
  }
};

// A halftone-direct image is copied, not converted: set 0 of its conversion holds its planes.
TEST_F(StackedDirectTest, AHalftoneDirectImageIsCopiedIntoTheFirstLayerWithoutConversion) {
  SetInt(paramid::kHtThreadNum, 1);
  auto stage = Stage(1, 0);
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(8, {200, 201, 202, 203}, 100, 64, 720, 720, -2).Conversion(0, {100}, 0).OutGroup({100}, {0});
  testkit::Page page = b.Build();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  // Four planes of 2-bit codes, 25 bytes a row.
  testkit::Band band = Clipped(testkit::MakeBand({{0, 0, 100, 64}}, 4, 4));
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(25 * 64));
  std::mt19937 random(9);
  for (size_t k = 0; k < planes.size(); ++k) {
    for (uint8_t& v : planes[k]) v = static_cast<uint8_t>(random());
    (*band.channels[0])[k] = planes[k].data();
  }
  band.bitmaps2[0].bytes_for_next_line = 25;
  fake2_.Reset();
  ASSERT_EQ(PrepareAndRun(*stage, band), TROV_OK) << log_.LastError();
  EXPECT_TRUE(fake2_.CallsOf("HTIF_DoConvertColor").empty());
  EXPECT_TRUE(fake2_.CallsOf("HTIF_DoHalftone").empty());
  const HalftoneBandResult& result = stage->GetBandResult();
  EXPECT_EQ(result.lineNum, 64);
  EXPECT_EQ(result.vPos, 0);
  const int64_t inkOffset = result.sets[0].groupOutputs[0].inkOffset;
  const uint8_t* area = stage->GroupArea(0, 0);
  for (size_t k = 0; k < planes.size(); ++k)
    EXPECT_TRUE(std::equal(planes[k].begin(), planes[k].end(), area + static_cast<int64_t>(k) * inkOffset)) << "ink " << k;
}

TEST_F(StackedBandTest, ModuleFailuresInABandCarryTheHalftoneNibble) {
  for (const char* name : {"HTIF_DoConvertColor", "HTIF_DoHalftone"}) {
    SCOPED_TRACE(name);
    auto stage = Stage(1, 0);
    testkit::Page page = Page(1, 64);
    ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
    testkit::Band band = Clipped(testkit::MakeBand({{0, 0, 100, 64}}, 4, 4));
    AreaInfo* areas = nullptr;
    BandBmpInfo2* bitmaps = nullptr;
    ASSERT_EQ(SetBand(band, &areas, &bitmaps), TROV_OK);
    ASSERT_EQ(stage->DetectEdgeAndPrepare(1, areas, 1, bitmaps, set_.imageNum, set_.images.data(), 1, nullptr, 0),
              TROV_OK);
    fake2_.Fail(name, 2, TROV_ERR_PARAM_OUTRANGE);
    EXPECT_EQ(stage->ProcessBand(), TROV_ERR_PARAM_OUTRANGE | TROV_MODULE_HALFTONE);
    EXPECT_NE(log_.LastError().find("Halftone process error\n"), std::string::npos);
    fake2_.Reset();
  }
}

TEST_F(StackedStageTest, TheStackedControllerMakesItsStageAgainAfterTerminate) {
  auto c = std::make_unique<StackedJobController>(testkit::RecordingOutputStages(out_));
  c->SetParamStore(&store_);
  c->SetLogger(&log_);
  c->SetPageRecords(&set_);
  EXPECT_EQ(c->CreateHalftoneStage(), TROV_OK);
  EXPECT_EQ(c->Halftone(), nullptr) << "the stacked controller makes its stage at Initialize";
  for (int round = 0; round < 2; ++round) {
    Ready(*c);
    auto* stage = dynamic_cast<StackedHalftoneStage*>(c->Halftone());
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->Engine1Pass(), 1);
    EXPECT_EQ(stage->Engine2Pass(), 0);
    EXPECT_NE(c->Output(), nullptr);
    ASSERT_EQ(c->Terminate(), TROV_OK);
    EXPECT_EQ(c->Halftone(), nullptr);
    EXPECT_EQ(c->Output(), nullptr);
  }
}

} // namespace
} // namespace pipeline::test

namespace pipeline::test {
namespace {

// The command-language path's tone tables, built at the page start of an ink-direct page.
class StackedToneTest : public StackedStageTest {
protected:
  void SetUp() override {
    StageFixture::SetUp();
    ASSERT_TRUE(fake2_.Loaded());
    BuildStageStore([this](testkit::PagePmiValues& v) {
      v.declarePrinterResX = true;
      v.halftoneInInks = {200, 201, 202, 203};
      v.extraInks = {200, 201};
      pmi_.Declare(PmiDeclaration::Int32(paramid::kStackedSubInstances, "STACKED", 1))
          .Declare(PmiDeclaration::Int32(paramid::IDS32_PRT_RES_Y, "PRT_RES_Y", 720))
          .Declare(PmiDeclaration::Int32(paramid::kInkLimitPercent, "INK_LIMIT", 150))
          .Declare(EmptyArray(paramid::kHtWorkTable1662, "HT_WORK_1662", kParamUint8Array))
          .Declare(EmptyArray(paramid::kHtWorkTable1663, "HT_WORK_1663"))
          .Declare(EmptyArray(paramid::kHtWorkTable1664, "HT_WORK_1664", kParamUint8Array))
          .Declare(PmiDeclaration::Int32(paramid::kMaxTotalInk, "MAX_TOTAL", 9))
          .Declare(EmptyArray(paramid::kLayerTypes, "LAYER_TYPES"))
          .Declare(PmiDeclaration::Int32(820, "CURVE_B", 100))
          .Declare(PmiDeclaration::Int32(846, "CURVE_A", 0))
          .Declare(EmptyArray(kMergedSlutValue, "SLUT_MERGED", kParamUint8Array));
    });
    SetPath(paramid::kHalftoneModulePath, STACKED_DOTSCREEN_FAKE_PATH);
    fake2_.Reset();
  }
  static testkit::Page InkDirectPage() {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(3, {200, 201, 202, 203}, 100, 64).Conversion(0, {100}, 0).OutGroup({100}, {0});
    return b.Build();
  }
  int32_t Count(int32_t id) {
    int32_t count = -1;
    store_.GetValueCount(id, &count, false);
    return count;
  }
  void SetTypes(std::vector<int32_t> types) {
    ASSERT_EQ(store_.SetValue(paramid::kLayerTypes, types.data(), static_cast<int32_t>(types.size()), false), TROV_OK);
  }
};

TEST_F(StackedToneTest, AColourFirstImageBuildsNoTable) {
  auto stage = Stage(0, 1, 5);
  testkit::Page page = Page();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  EXPECT_TRUE(fake2_.CallsOf("HTIF_GetDoubleGamma").empty());
  EXPECT_EQ(Count(paramid::kHtWorkTable1663), 0);
  EXPECT_EQ(stage->ToneBuilder(), nullptr);
}

TEST_F(StackedToneTest, CurveTypesOneShortOfTheExtraInksBuildOnlyTheIndexTable) {
  SetTypes({1});
  auto stage = Stage(0, 1, 5);
  testkit::Page page = InkDirectPage();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  const std::vector<StackedFakeCall> gamma = fake2_.CallsOf("HTIF_GetDoubleGamma");
  ASSERT_EQ(gamma.size(), 1u);
  EXPECT_EQ(gamma[0].args[0], 4);
  EXPECT_EQ(gamma[0].stackIndex, 1) << "asked of the base";
  EXPECT_EQ(Count(paramid::kHtWorkTable1663), 4 * 262144) << "K = the 4 codes of INKSET_COLOR(src)";
  EXPECT_EQ(Count(paramid::kHtWorkTable1662), static_cast<int32_t>(tone::kLayerSetBytes));
  EXPECT_EQ(Count(paramid::kHtWorkTable1664), 0);
  int32_t total = -1;
  ASSERT_EQ(ReadStageInt(&store_, paramid::kMaxTotalInk, &total), TROV_OK);
  EXPECT_EQ(total, 0);
  ASSERT_NE(stage->ToneBuilder(), nullptr);
  EXPECT_NE(stage->ToneBuilder()->LimitTable(), nullptr);
}

// Value 1595 shorter than the halftone ink count sets up only the inks it names (no code 0 is
// made up for the rest); with no code at all the page start fails.
TEST_F(StackedToneTest, AShortHalftoneInputInkListSetsUpOnlyTheInksItNames) {
  SetTypes({1});
  const std::vector<int32_t> three{200, 201, 202};
  ASSERT_EQ(store_.SetValue(paramid::kInksetAllHtIn, three.data(), 3, false), TROV_OK);
  {
    auto stage = Stage(0, 1, 5);
    testkit::Page page = InkDirectPage();
    ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
    ASSERT_NE(stage->ToneBuilder(), nullptr);
    EXPECT_EQ(stage->ToneBuilder()->InkCodes(), three);
  }
  ASSERT_EQ(store_.SetValue(paramid::kInksetAllHtIn, three.data(), 0, false), TROV_OK);
  auto stage = Stage(0, 1, 5);
  testkit::Page page = InkDirectPage();
  EXPECT_NE(StartPage(*stage, page), TROV_OK);
  ASSERT_NE(stage->ToneBuilder(), nullptr);
  EXPECT_TRUE(stage->ToneBuilder()->InkCodes().empty());
}

TEST_F(StackedToneTest, ShortTablesStoredByACallerAreMadeAgainAtFullSize) {
  SetTypes({1, 1});
  const std::vector<uint8_t> small(10, 1);
  ASSERT_EQ(store_.SetValue(paramid::kHtWorkTable1662, small.data(), 10, false), TROV_OK);
  ASSERT_EQ(store_.SetValue(paramid::kHtWorkTable1664, small.data(), 10, false), TROV_OK);
  auto stage = Stage(0, 1, 5);
  testkit::Page page = InkDirectPage();
  ASSERT_EQ(StartPage(*stage, page), TROV_OK) << log_.LastError();
  EXPECT_EQ(Count(paramid::kHtWorkTable1662), static_cast<int32_t>(tone::kLayerSetBytes));
  EXPECT_EQ(Count(paramid::kHtWorkTable1664), static_cast<int32_t>(tone::kLayerSetBytes));
  // The curves went into the table set the store holds.
  void* set = nullptr;
  ASSERT_EQ(store_.Table()->GetValuePointer(paramid::kHtWorkTable1664, &set, false), TROV_OK);
  EXPECT_GE(tone::LayerSetCount(static_cast<const uint8_t*>(set)), 1);
  // Slot 21 tones ink-direct band images and leaves others alone.
  std::vector<uint8_t> band(100 * 4 * 2);
  for (size_t i = 0; i < band.size(); ++i) band[i] = static_cast<uint8_t>(i * 13);
  const std::vector<uint8_t> before = band;
  IMAGE_INFO cmyk = page.images[0];
  cmyk.data_type = 2;
  EXPECT_EQ(stage->ApplyInkDirectTone(band.data(), cmyk, 400, 2), TROV_OK);
  EXPECT_EQ(band, before);
  EXPECT_EQ(stage->ApplyInkDirectTone(band.data(), page.images[0], 400, 2), TROV_OK);
  EXPECT_NE(band, before);
}

} // namespace
} // namespace pipeline::test
