// Band slices on worker threads: each slice has an engine instance of its own and starts its
// error lines afresh from its first line number, so slices run on two threads, in either order,
// give what fresh instances give one after the other. An instance that fails records its code
// without disturbing the other.
#include <cstdio>
#include <thread>

#include "BandCodes.h"
#include "BandJobBuilders.h"
#include "BandRuns.h"
#include "EngineFixture.h"
#include "HalftoneStage.h"
#include "testkit/EngineSampleSet.h"

namespace halftone::test {
namespace {

constexpr int32_t kSliceWidth = 128;
constexpr int32_t kSliceLines = 16;
constexpr uint8_t kFlatLevel = 64;

// One worker's instance over its own resource host.
class SliceWorker {
public:
  explicit SliceWorker(int32_t htType, int32_t inputType = 4) {
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
    callbacks_ = host_.Callbacks();
    const testkit::SampleCondition c = testkit::SampleConditions()[htType == 5 ? 2 : 0];
    EngineHalftoneRecord h = CmykHalftone();
    h.intent_type = c.intentType;
    h.ht_type = c.htType;
    EngineImageRecord image = CmykImage();
    image.input_type = inputType;
    created_ = VEX_CreateInstanceEx(&instance_, &image, &h, nullptr, &callbacks_, kOutputHostHalftone, 1, nullptr);
  }
  ~SliceWorker() {
    if (instance_ != nullptr) VEX_DeleteInstance(instance_);
  }
  int32_t Start() {
    if (created_ != 0) return created_;
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    const int32_t code = VEX_StartJob(instance_, &setting, kBandPathJobBuilders);
    if (code == 0) StartPageHalftone(Stages()->halftone, Stages()->generator);
    return code;
  }
  // Lines [first, first + count) of a flat CMYK patch; the 4 ink rows of each line.
  std::vector<std::vector<uint8_t>> RunSlice(int32_t first, int32_t count) {
    std::vector<uint8_t> pixels(kSliceWidth * 4, kFlatLevel);
    const uint8_t* rows[4] = {pixels.data(), pixels.data() + 1, pixels.data() + 2, pixels.data() + 3};
    std::vector<std::vector<uint8_t>> lines;
    for (int32_t y = first; y < first + count; ++y) {
      std::vector<std::vector<uint8_t>> out(4, std::vector<uint8_t>(kSliceWidth / 4, 0));
      uint8_t* outRows[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
      result_ |= RunHalftoneBand(Stages(), outRows, nullptr, rows, nullptr, kSliceWidth, 0, 1, y);
      for (auto& r : out) lines.push_back(r);
    }
    return lines;
  }
  BandStages* Stages() { return static_cast<BandStages*>(instance_->bandStages); }
  int32_t result_ = 0;

private:
  testkit::EngineResourceHost host_;
  EngineCallbackSet callbacks_{};
  EngineInstance* instance_ = nullptr;
  int32_t created_ = 0;
};

std::vector<std::vector<uint8_t>> FreshSlice(int32_t htType, int32_t first) {
  SliceWorker worker(htType);
  EXPECT_EQ(worker.Start(), 0);
  return worker.RunSlice(first, kSliceLines);
}

// Dots per pixel of the rows [from, to) of a slice (4 ink rows per line).
double Density(const std::vector<std::vector<uint8_t>>& lines, int32_t from, int32_t to) {
  int64_t dots = 0;
  for (int32_t i = from * 4; i < to * 4; ++i)
    for (uint8_t b : lines[i])
      for (int32_t k = 0; k < 4; ++k) dots += (b >> (2 * k)) & 3;
  return static_cast<double>(dots) / ((to - from) * 4.0 * kSliceWidth);
}

TEST(BandSliceThreadTest, TwoSlicesOnTwoThreadsGiveWhatFreshInstancesGive) {
  for (int32_t htType : {3, 5}) {
    SCOPED_TRACE(htType);
    const auto expectedA = FreshSlice(htType, 0);
    const auto expectedB = FreshSlice(htType, kSliceLines);
    for (bool bFirst : {false, true}) {
      SliceWorker a(htType), b(htType);
      ASSERT_EQ(a.Start(), 0);
      ASSERT_EQ(b.Start(), 0);
      std::vector<std::vector<uint8_t>> gotA, gotB;
      std::thread ta([&] { gotA = a.RunSlice(0, kSliceLines); });
      if (bFirst) ta.join();
      std::thread tb([&] { gotB = b.RunSlice(kSliceLines, kSliceLines); });
      if (!bFirst) ta.join();
      tb.join();
      EXPECT_EQ(a.result_, 0);
      EXPECT_EQ(b.result_, 0);
      EXPECT_EQ(gotA, expectedA);
      EXPECT_EQ(gotB, expectedB);
    }
    if (htType == 5)
      std::printf("flat patch at %d: %.4f dots per pixel in a slice's first 2 lines, %.4f in lines 8-15\n",
                  kFlatLevel, Density(expectedB, 0, 2), Density(expectedB, 8, 16));
  }
}

TEST(BandSliceThreadTest, AFailingInstanceOnAnotherThreadRecordsItsCodeAndLeavesTheOtherRunning) {
  RecordEngineError(0);
  const auto expected = FreshSlice(3, 0);
  SliceWorker good(3), bad(3, 99); // input type 99: no separation kind
  std::vector<std::vector<uint8_t>> got;
  int32_t badCode = 0;
  std::thread tg([&] {
    if (good.Start() == 0) got = good.RunSlice(0, kSliceLines);
  });
  std::thread tb([&] { badCode = bad.Start(); });
  tg.join();
  tb.join();
  EXPECT_EQ(badCode, kStartBandStages);
  EXPECT_EQ(LastEngineError(), kSeparationInputType);
  EXPECT_EQ(good.result_, 0);
  EXPECT_EQ(got, expected);
  RecordEngineError(0);
}

} // namespace
} // namespace halftone::test
