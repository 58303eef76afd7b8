// Spool types 2 and 3: one band function call per output group, the last group record first,
// row pointers into the halftone output's planes, a refusal ending the band.
#include "OutputStageFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ApiTraceLog.h"
#include "testkit/TempDir.h"

namespace pipeline::test {
namespace {

struct BandCall {
  std::vector<void*> planes;
  std::vector<int32_t> inks;
  TROV_RECT rect{};
  int32_t bits = 0, lineBytes = 0, layer = -1;
  std::vector<uint8_t> firstPlane; // 4 lines, read during the call (a plane is valid only then)
};

struct BandRecorder {
  std::vector<BandCall> calls;
  int32_t refuseAt = -1;
  static int32_t Function(void* self, void** pp, int32_t n, const int32_t* inks, TROV_RECT* rect, int32_t bits,
                          int32_t lineBytes, int32_t layer) {
    auto* r = static_cast<BandRecorder*>(self);
    r->calls.push_back({std::vector<void*>(pp, pp + n), std::vector<int32_t>(inks, inks + n), *rect, bits, lineBytes,
                        layer, std::vector<uint8_t>(static_cast<uint8_t*>(pp[0]), static_cast<uint8_t*>(pp[0]) + 4 * lineBytes)});
    return static_cast<int32_t>(r->calls.size()) - 1 == r->refuseAt ? 0 : 1;
  }
};

class BandCallbackDeliveryTest : public OutputStageFixture {
protected:
  void SetUp() override {
    BuildOutputStore([](testkit::PagePmiValues& v) { v.headSplit = 3; });
    // Three groups: inks 200+201, 202, 203.
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
    b.OutGroup({200, 201}, {0}).OutGroup({202}, {0}).OutGroup({203}, {0});
    page_ = b.Build();
    ASSERT_EQ(SetPage(page_), TROV_OK) << set_.Message();
    ASSERT_EQ(set_.outGroupNum, 3);
  }
  std::unique_ptr<MicroweaveStage> Ready(int32_t spoolType) {
    set_.SetSpoolType(spoolType);
    auto s = MakeStage();
    EXPECT_EQ(s->Initialize(spoolType, reinterpret_cast<void (*)()>(&BandRecorder::Function), &recorder_), TROV_OK);
    EXPECT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
    return s;
  }
  // A band result whose three group records hold 4-ink planes of 8-byte lines.
  void Band(int32_t vPos, int32_t lines) {
    ASSERT_TRUE(result_.Resize(1, 3, 1));
    result_.vPos = vPos;
    result_.lineNum = lines;
    planes_.assign(3, std::vector<uint8_t>(size_t(4 * lines * 8), 1));
    for (size_t g = 0; g < 3; ++g) {
      HTIF_DO_OUTPUT& o = result_.sets[0].groupOutputs[g];
      o.outputData = planes_[g].data();
      o.outputLineSize = 32;
      o.inkNum = 4;
      o.inkOffset = lines * 8;
      o.outputLineNum = lines;
    }
  }
  testkit::Page page_;
  BandRecorder recorder_;
  HalftoneBandResult result_;
  std::vector<std::vector<uint8_t>> planes_;
  std::array<int32_t, 4> outInks_{203, 202, 201, 200};
};

TEST_F(BandCallbackDeliveryTest, HalftoneBandsGoOutPerGroupFromTheLastRecordBackwards) {
  auto s = Ready(TROV_SPOOL_TYPE_HALFTONE_BAND);
  Band(64, 32);
  ASSERT_EQ(s->OutputBand(result_, 4, outInks_.data(), 0), TROV_OK);
  ASSERT_EQ(recorder_.calls.size(), 3u);
  for (int32_t g = 0; g < 3; ++g) {
    const BandCall& c = recorder_.calls[size_t(g)];
    EXPECT_EQ(c.layer, g);
    EXPECT_EQ(c.bits, 2);
    EXPECT_EQ(c.lineBytes, 8);
    EXPECT_EQ(c.rect.top, 64);
    EXPECT_EQ(c.rect.bottom, 96);
    EXPECT_EQ(c.rect.right, 100); // 100 pixels at 720 dpi, printer 720 dpi
  }
  // Group 0 (inks 200, 201) from the third record, at the inks' positions in the output order.
  uint8_t* third = planes_[2].data();
  EXPECT_EQ(recorder_.calls[0].inks, (std::vector<int32_t>{200, 201}));
  EXPECT_EQ(recorder_.calls[0].planes, (std::vector<void*>{third + 3 * 256, third + 2 * 256}));
  EXPECT_EQ(recorder_.calls[2].planes, (std::vector<void*>{planes_[0].data()}));
  ASSERT_EQ(s->EndPage(0, 0), TROV_OK);
  ASSERT_EQ(s->EndJob(), TROV_OK);
  EXPECT_TRUE(weave_.Calls().empty());
}

TEST_F(BandCallbackDeliveryTest, InkAmountBandsGoOutWithoutAMakerTestAndMissingInksGetAZeroPlane) {
  auto s = Ready(TROV_SPOOL_TYPE_INK_AMOUNT_BAND);
  Band(0, 4);
  ASSERT_EQ(s->OutputBand(result_, 4, outInks_.data(), 0), TROV_OK);
  ASSERT_EQ(recorder_.calls.size(), 3u);
  EXPECT_EQ(recorder_.calls[0].bits, 8);
  EXPECT_EQ(recorder_.calls[0].rect.right, 100);
  EXPECT_EQ(recorder_.calls[0].planes[1], planes_[2].data() + 32);

  recorder_.calls.clear();
  auto h = Ready(TROV_SPOOL_TYPE_HALFTONE_BAND);
  const std::array<int32_t, 4> without200{203, 202, 201, 199};
  ASSERT_EQ(h->OutputBand(result_, 4, without200.data(), 0), TROV_OK);
  EXPECT_EQ(recorder_.calls[0].firstPlane, std::vector<uint8_t>(4 * 8, 0));
  EXPECT_EQ(recorder_.calls[0].planes[1], planes_[2].data() + 2 * 32); // 201 at position 2
}

TEST_F(BandCallbackDeliveryTest, ARefusedGroupEndsTheBand) {
  auto s = Ready(TROV_SPOOL_TYPE_HALFTONE_BAND);
  recorder_.refuseAt = 1;
  Band(0, 4);
  EXPECT_EQ(s->OutputBand(result_, 4, outInks_.data(), 0), TROV_ERR_SPOOL);
  EXPECT_EQ(recorder_.calls.size(), 2u);
  EXPECT_EQ(s->BandCallbackDelivery(result_.sets[0].groupOutputs, 0, 4, 0, outInks_.data(), 3), TROV_ERR_PARAM);
  // An output without inks has no line size per ink to give the caller.
  result_.sets[0].groupOutputs[0].inkNum = 0;
  log_.ClearLastError();
  EXPECT_EQ(s->BandCallbackDelivery(result_.sets[0].groupOutputs, 0, 4, 4, outInks_.data(), 3), TROV_ERR_INTERNAL);
  EXPECT_EQ(log_.LastError(), "Internal Error: output ink num = 0\n");
}

// The text the trace gives one call, from what the caller received.
std::string TraceBlock(const char* title, const BandCall& c) {
  char line[160];
  std::string text = title;
  for (size_t k = 0; k < c.planes.size(); ++k) {
    std::snprintf(line, sizeof line, "\t pp_data[%zu] = %X\n", k, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.planes[k])));
    text += line;
  }
  text += "\t ink_num = " + std::to_string(c.inks.size()) + "\n\t p_ink_order = ";
  for (int32_t ink : c.inks) text += std::to_string(ink) + " ";
  std::snprintf(line, sizeof line,
                "\n\t p_data_rect = {left = %d, top = %d, right = %d, bottom = %d}\n\t bit_per_pixel = %d\n"
                "\t bytes_for_next_line = %d\n\t layer_number = %d\n\n",
                c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.bits, c.lineBytes, c.layer);
  return text + line;
}

TEST_F(BandCallbackDeliveryTest, EveryDeliveredGroupIsTracedWithItsPlanes) {
  const std::string folder = dir_.File("trace");
  ASSERT_EQ(std::filesystem::create_directory(folder), true);
  // The marker file names the categories: API text, input images and the private traces.
  dir_.Write("trace/" + std::to_string(kDiagApiTrace | kDiagInputImage | kDiagPrivateApi), "");
  ApiTraceLog trace;
  ASSERT_TRUE(trace.Init(folder.c_str()));
  for (int32_t type : {TROV_SPOOL_TYPE_HALFTONE_BAND, TROV_SPOOL_TYPE_INK_AMOUNT_BAND}) {
    SCOPED_TRACE(type);
    recorder_.calls.clear();
    auto s = Ready(type);
    s->SetApiTrace(&trace);
    Band(64, 32);
    for (size_t i = 0; i < planes_[2].size(); ++i) planes_[2][i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_EQ(s->OutputBand(result_, 4, outInks_.data(), 0), TROV_OK);
    ASSERT_EQ(recorder_.calls.size(), 3u);
    const bool halftone = type == TROV_SPOOL_TYPE_HALFTONE_BAND;
    std::string expected;
    for (const BandCall& c : recorder_.calls)
      expected += TraceBlock(halftone ? "CallBack_Halftone\n" : "CallBack_InkAmount\n", c);
    const char* log = halftone ? trace.HalftoneCallbackLogPath() : trace.InkAmountCallbackLogPath();
    const std::vector<uint8_t> text = testkit::ReadFileBytes(log);
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
  }
  // The planes as data files, the halftone band's first: group 0's first ink is ink 200 of the
  // third record (position 3 of the output order), the ink-amount band's its first plane.
  const std::string prefix = std::string(trace.Log().View().trace_prefix) + "HTO";
  const std::vector<uint8_t> data = testkit::ReadFileBytes(prefix + "_p0_g0_c0.dat");
  std::vector<uint8_t> expected(2 * 256);
  std::copy(planes_[2].begin() + 3 * 256, planes_[2].begin() + 4 * 256, expected.begin());
  std::copy(planes_[2].begin(), planes_[2].begin() + 256, expected.begin() + 256);
  EXPECT_EQ(data, expected);
}

} // namespace
} // namespace pipeline::test
