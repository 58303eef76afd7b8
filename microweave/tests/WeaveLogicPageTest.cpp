// Whole pages through the weave logic and the line buffer, with the pass recorder printing:
// the default pattern through the modules' own dispatchers, the sample interleave through the
// job API.
#include <gtest/gtest.h>

#include <vector>

#include "LineBuffer.h"
#include "LogicSequencer.h"
#include "ModuleRecords.h"
#include "PassRecorder.h"
#include "WeaveCodes.h"
#include "WeaveJobApiWith.h"
#include "WeaveTestSupport.h"
#include "testkit/SampleWeaveResource.h"

namespace {

using weave::PageGeometry;

PageGeometry PageOf(int32_t lines, int32_t lineBytes) {
  PageGeometry g{};
  g.jobLength = g.pageLines = lines;
  g.lastLine = lines - 1;
  g.lastLineA = g.lastLineB = lines - 1;
  g.headEndLine = lines - 1;
  g.lineBytes = lineBytes;
  return g;
}

// Lines whose every byte is its line number plus one: never blank.
struct Band {
  Band(int32_t first, int32_t count, int32_t inks, int32_t lineBytes) : bytes(size_t(count) * inks * lineBytes) {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* line = bytes.data() + size_t(i) * inks * lineBytes;
      for (int32_t b = 0; b < inks * lineBytes; ++b) line[b] = static_cast<uint8_t>(first + i + 1) | 1;
      lines.push_back(line);
    }
  }
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> lines;
};

// The default pattern's job, driven module by module as the job API would.
class DefaultPatternJob : public ::testing::Test {
protected:
  DefaultPatternJob() {
    static const uint8_t codes[1] = {0};
    static const weave::CommandInkTable inks{1, const_cast<uint8_t*>(codes), const_cast<uint8_t*>(codes)};
    weave::DefaultsRecord defaults{};
    defaults.inkMap = &inks;
    EXPECT_EQ(resource_.Defaults(defaults), 0u);
  }
  ~DefaultPatternJob() override {
    weave::WeaveLogicEntry(weave::kSlotEndJob, Engine(), nullptr, nullptr);
    weave::LineBufferEntry(weave::kSlotEndJob, Engine(), nullptr, nullptr);
  }
  weave::EngineRecord* Engine() { return resource_.Engine(); }

  uint32_t Start(int32_t lines) {
    geometry_ = PageOf(lines, 4);
    uint32_t code = weave::LineBufferEntry(weave::kSlotStartJob, Engine(), &geometry_, nullptr);
    weave::LogicJobArgs args{0, 0, 0, &geometry_, nullptr, nullptr};
    if (code == 0) code = weave::WeaveLogicEntry(weave::kSlotStartJob, Engine(), &args, nullptr);
    static const uint8_t pageCodes[1] = {0};
    weave::LineBufferPageArgs page{&geometry_, 1, 0, pageCodes};
    if (code == 0) code = weave::LineBufferEntry(weave::kSlotStartPage, Engine(), &page, nullptr);
    if (code == 0) code = weave::WeaveLogicEntry(weave::kSlotStartPage, Engine(), &geometry_, nullptr);
    return code;
  }

  // Stores the whole page band by band, printing whatever is ready in between.
  uint32_t Run(int32_t bandLines) {
    for (int32_t first = 0; first < geometry_.pageLines; first += bandLines) {
      const int32_t count = std::min(bandLines, geometry_.pageLines - first);
      Band band(first, count, 1, geometry_.lineBytes);
      weave::LineBufferBand in{0, first, count, nullptr, band.lines.data(), geometry_.lineBytes, nullptr, 0};
      uint8_t more = 1;
      while (more != 0) {
        uint8_t data = 0;
        weave::LineBufferStoreResult out{&more, &data};
        if (uint32_t code = weave::LineBufferEntry(weave::kBufferStoreBand, Engine(), &in, &out)) return code;
        in.continued = 1;
        if (uint32_t code = Pump()) return code;
      }
    }
    return 0;
  }

  uint32_t Pump() {
    for (int guard = 0; guard < 100000; ++guard) {
      uint8_t step = 9;
      if (uint32_t code = weave::WeaveLogicEntry(weave::kLogicStep, Engine(), nullptr, &step)) return code;
      lastStep = step;
      if (step != weave::kStepPassReady) return 0;
      if (uint32_t code = recorder.EmitPass(Engine())) return code;
    }
    return 0xDEAD;
  }

  weavetest::ResourceHarness resource_;
  PageGeometry geometry_{};
  weavetest::PassRecorder recorder;
  uint8_t lastStep = 0xFF;
};

TEST_F(DefaultPatternJob, PrintsEveryLineOnceInPassesSixteenApart) {
  ASSERT_EQ(Start(100), 0u);
  ASSERT_EQ(Run(10), 0u);
  EXPECT_EQ(lastStep, weave::kStepPageDone);
  std::vector<int32_t> line0s;
  for (const auto& p : recorder.passes) line0s.push_back(p.line0);
  EXPECT_EQ(line0s, (std::vector<int32_t>{0, 16, 32, 48, 64, 80, 96}));
  EXPECT_EQ(recorder.passes.back().highestLine, 99);
  ASSERT_EQ(recorder.printed.size(), 1u);
  const auto& lines = recorder.printed.at(0);
  ASSERT_EQ(lines.size(), 100u);
  for (const auto& [line, times] : lines) EXPECT_EQ(times, 1) << "line " << line;
  EXPECT_EQ(recorder.withData, 100);
  EXPECT_EQ(recorder.outsidePage, 0);
}

TEST_F(DefaultPatternJob, InformationAnswersByState) {
  ASSERT_EQ(Start(100), 0u);
  // Before any line is stored the first pass waits: state 3.
  uint8_t state = 0;
  weave::ModuleQuery q3{3, nullptr};
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q3, &state), 0u);
  EXPECT_EQ(state, 3);
  uint16_t row = 0;
  weave::RowPassInfo info{};
  weave::ModuleQuery q6{6, &row};
  EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q6, &info), weave::logiccode::kInfoState6);
  row = 1;
  int32_t needed = 0;
  weave::ModuleQuery q2{2, nullptr};
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q2, &needed), 0u);
  EXPECT_EQ(needed, 15);
  weave::ModuleQuery q23{23, nullptr};
  EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q23, &needed), weave::logiccode::kInfoId);
  weave::ModuleQuery q7{7, nullptr};
  EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q7, &needed), weave::logiccode::kInfoNoHandler);
  uint8_t step = 9;
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicStep, Engine(), nullptr, &step), 0u);
  EXPECT_EQ(step, weave::kStepNeedLines);
  // PassDone outside state 4 changes nothing.
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicPassDone, Engine(), nullptr, nullptr), 0u);
  int32_t position[2] = {-1, -1};
  weave::ModuleQuery q22{22, nullptr};
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q22, position), 0u);
  EXPECT_EQ(position[0], 0);
  EXPECT_EQ(position[1], 0);
  const int32_t* const* refs = nullptr;
  weave::ModuleQuery q16{16, nullptr};
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q16, &refs), 0u);
  ASSERT_NE(refs, nullptr);
  EXPECT_EQ(refs[0][0], 1); // pitch
  EXPECT_EQ(refs[0][2] - refs[0][1], 0);
}

TEST_F(DefaultPatternJob, AllocatesNothingAfterStartJob) {
  static int calls = 0;
  static weave::MallocFunc real = nullptr;
  real = Engine()->system->memory.malloc;
  Engine()->system->memory.malloc = [](size_t size) -> void* {
    ++calls;
    return real(size);
  };
  geometry_ = PageOf(100, 4);
  ASSERT_EQ(weave::LineBufferEntry(weave::kSlotStartJob, Engine(), &geometry_, nullptr), 0u);
  weave::LogicJobArgs args{0, 0, 0, &geometry_, nullptr, nullptr};
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kSlotStartJob, Engine(), &args, nullptr), 0u);
  const int afterStart = calls;
  static const uint8_t pageCodes[1] = {0};
  weave::LineBufferPageArgs page{&geometry_, 1, 0, pageCodes};
  ASSERT_EQ(weave::LineBufferEntry(weave::kSlotStartPage, Engine(), &page, nullptr), 0u);
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kSlotStartPage, Engine(), &geometry_, nullptr), 0u);
  ASSERT_EQ(Run(7), 0u);
  EXPECT_EQ(calls, afterStart);
  EXPECT_EQ(recorder.passes.size(), 7u);
  Engine()->system->memory.malloc = real;
}

// The sample printer's interleave through the job API, the recorder as module 6.
class SampleJob {
public:
  SampleJob() : blob_(testkit::SampleWeaveResource()) {
    param_ = weave::CreateJobParam{2, 5, 0, 0, 0, {0, nullptr, blob_.data(), static_cast<uint32_t>(blob_.size())}};
    weave::CreateJobIn create{&job_, &param_, &none_, &weavetest::kMemory, &weavetest::kCallbacks};
    created = weave::WeaveJobApiWith(recorder.Set(), weave::kCallCreateJob, nullptr, &create);
  }
  ~SampleJob() {
    if (job_ == nullptr) return;
    weave::WeaveJobApiWith(recorder.Set(), weave::kCallEndJob, job_, nullptr);
    weave::WeaveJobApiWith(recorder.Set(), weave::kCallDestroyJob, job_, nullptr);
  }
  uint32_t Call(uint32_t call, void* in) { return weave::WeaveJobApiWith(recorder.Set(), call, job_, in); }
  uint32_t StartJob(int32_t lines) {
    start_ = weave::StartJobParam{kWidth, lines};
    weave::StartJobIn in{&start_, &none_};
    return Call(weave::kCallStartJob, &in);
  }
  // A page of the job's length, of which the first `delivered` lines arrive.
  uint32_t Page(int32_t lines, int32_t bandLines, int32_t delivered = -1) {
    if (delivered >= 0) lines = delivered;
    const uint8_t codes[kInks] = {1, 2, 3, 0};
    weave::StartPageParam page{0, kInks, 0, codes};
    weave::StartPageIn pageIn{&page, &none_};
    if (uint32_t code = Call(weave::kCallStartPage, &pageIn)) return code;
    for (int32_t first = 0; first < lines; first += bandLines) {
      const int32_t count = std::min(bandLines, lines - first);
      Band band(first, count, kInks, kWidth);
      weave::RasterData data{first, count, band.lines.data(), kWidth};
      weave::DrawDataIn draw{&data, &none_};
      if (uint32_t code = Call(weave::kCallDrawData, &draw)) return code;
    }
    return Call(weave::kCallEndPage, nullptr);
  }

  static constexpr int32_t kWidth = 8, kInks = 4;
  weavetest::PassRecorder recorder;
  uint32_t created = 0;

private:
  std::vector<uint8_t> blob_;
  weave::OptionRecord none_{0, nullptr};
  weave::CreateJobParam param_{};
  weave::StartJobParam start_{};
  weave::WeaveJob* job_ = nullptr;
};

TEST(SampleWeave, PrintsEveryLineOfEveryInkExactlyOnce) {
  SampleJob job;
  ASSERT_EQ(job.created, 0u);
  constexpr int32_t kLines = 1000;
  ASSERT_EQ(job.StartJob(kLines), 0u);
  ASSERT_EQ(job.Page(kLines, 64), 0u);
  ASSERT_EQ(job.recorder.printed.size(), size_t{SampleJob::kInks});
  for (const auto& [channel, lines] : job.recorder.printed) {
    EXPECT_EQ(lines.size(), size_t{kLines}) << "channel " << channel;
    for (const auto& [line, times] : lines) EXPECT_EQ(times, 1) << "channel " << channel << " line " << line;
  }
  ASSERT_GE(job.recorder.passes.size(), 2u);
  EXPECT_EQ(job.recorder.passes[0].line0, -180);
  EXPECT_EQ(job.recorder.passes[1].line0, 1);
  EXPECT_EQ(job.recorder.withData, kLines * SampleJob::kInks);
}

TEST(SampleWeave, APageThatEndsEarlyPrintsTheLinesItGot) {
  SampleJob job;
  ASSERT_EQ(job.created, 0u);
  ASSERT_EQ(job.StartJob(700), 0u);
  ASSERT_EQ(job.Page(700, 64, 500), 0u);
  for (const auto& [channel, lines] : job.recorder.printed) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 500u) << "channel " << channel;
    EXPECT_EQ(lines.rbegin()->first, 499) << "channel " << channel;
    for (const auto& [line, times] : lines) EXPECT_EQ(times, 1) << "channel " << channel << " line " << line;
  }
}

TEST(SampleWeave, EveryPageOfAJobPrintsItsLinesOnce) {
  SampleJob job;
  ASSERT_EQ(job.created, 0u);
  ASSERT_EQ(job.StartJob(700), 0u);
  ASSERT_EQ(job.Page(700, 100), 0u);
  const size_t firstPasses = job.recorder.passes.size();
  ASSERT_EQ(job.Page(700, 33), 0u);
  EXPECT_EQ(job.recorder.passes.size(), 2 * firstPasses);
  for (const auto& [channel, lines] : job.recorder.printed) {
    EXPECT_EQ(lines.size(), 700u) << "channel " << channel;
    for (const auto& [line, times] : lines) EXPECT_EQ(times, 2) << "channel " << channel << " line " << line;
  }
}

} // namespace
