// The pass output controller inside a sample job, with what the sample resource cannot express
// set on the job's instance: the weave logic's skip flag, the feed modes, and pass sets asked for
// after the page finished.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "LineBuffer.h"
#include "LogicState.h"
#include "PassOutput.h"
#include "PrinterJob.h"
#include "WeaveCodes.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/SampleWeaveResource.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::RasterCommandKind;

const Bytes kInks = {1, 2, 3, 0};

weavetest::PageImage Page(int32_t lines, int32_t width, bool blank) {
  weavetest::PageImage page{lines, width, 4, Bytes(size_t(lines) * 4 * width)};
  uint32_t x = 2024;
  if (!blank) {
    for (uint8_t& b : page.bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  }
  return page;
}

struct Counts {
  size_t feeds = 0, blocks = 0, returns = 0;
};

Counts CountCommands(const Bytes& stream) {
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(stream);
  EXPECT_TRUE(decoded.Ok());
  Counts c;
  for (const auto& command : decoded.commands) {
    c.feeds += command.kind == RasterCommandKind::kVerticalFeed;
    c.blocks += command.kind == RasterCommandKind::kRasterData;
    c.returns += command.kind == RasterCommandKind::kCarriageReturn;
  }
  return c;
}

weave::WeaveLogicState& LogicOf(weavetest::PrinterJob& job) {
  return *static_cast<weave::WeaveLogicState*>(job.Instance().slots.logic);
}

weave::PassOutputState& OutputOf(weavetest::PrinterJob& job) {
  return *static_cast<weave::PassOutputState*>(job.Instance().slots.passOutput);
}

// Raises the logic's skip flag just before each pass set reaches the pass output, as the
// planner does for the print-nothing sub-pass of a repeated pass.
struct SkipEveryPass {
  weave::ModuleSet set = weave::DefaultModuleSet();
  weave::WeaveJob* job = nullptr;
  weavetest::PrinterJob* printer = nullptr;
  uint8_t skip = 1;
  SkipEveryPass() {
    set.recorder = [](void* context, uint32_t module, uint32_t call) {
      auto& self = *static_cast<SkipEveryPass*>(context);
      if (module == weave::kModulePassOutput && call == (weave::kInternalCall | weave::kPassEmit)) {
        LogicOf(*self.printer).skipFlag = self.skip;
      }
    };
    set.recorderContext = this;
  }
};

Counts PrintWithSkip(const weavetest::PageImage& page, uint8_t skip, uint8_t* firstSetDone) {
  SkipEveryPass hook;
  hook.skip = skip;
  weavetest::PrinterJob job(testkit::SampleWeaveResource(), 0, &hook.set);
  hook.printer = &job;
  EXPECT_EQ(job.StartJob(page.width, page.lines), 0u);
  EXPECT_EQ(job.StartPage(kInks), 0u);
  EXPECT_EQ(job.Draw(page, 64), 0u);
  *firstSetDone = OutputOf(job).firstSetDone;
  EXPECT_EQ(job.EndPage(), 0u);
  return CountCommands(job.sink.bytes);
}

TEST(PassControllerSkip, RowsAreCountedButNothingIsPrinted) {
  uint8_t firstSetDone = 0;
  const weavetest::PageImage page = Page(400, 16, false);
  const Counts printed = PrintWithSkip(page, 0, &firstSetDone);
  const Counts skipped = PrintWithSkip(page, 1, &firstSetDone);
  EXPECT_EQ(skipped.blocks, 0u);
  EXPECT_EQ(skipped.returns, 0u);
  EXPECT_EQ(skipped.feeds, printed.feeds) << "each counted pass set still gets its feed";
  EXPECT_EQ(firstSetDone, 1) << "counted rows make a first pass set";
}

TEST(PassControllerSkip, TheFirstSetCountsNoRowWithoutData) {
  // A blank page: while the first-set flag stands no row counts, so nothing feeds and no pass
  // set becomes the first; without skipping, blank rows never take part either.
  for (uint8_t skip : {0, 1}) {
    uint8_t firstSetDone = 1;
    const Counts c = PrintWithSkip(Page(400, 16, true), skip, &firstSetDone);
    SCOPED_TRACE(testing::Message() << "skip " << int(skip));
    EXPECT_EQ(c.feeds, 0u);
    EXPECT_EQ(c.blocks, 0u);
    EXPECT_EQ(firstSetDone, 0);
  }
}

struct FeedModeCase {
  uint8_t first, later, afterFirstSet;
  bool anyFeed;
  uint8_t feedSent;
};

TEST(PassControllerFeedModes, ModeTwoNeverSendsAndNeverMarksAFeed) {
  for (const FeedModeCase& c : {FeedModeCase{2, 2, 2, false, 0}, FeedModeCase{0, 0, 0, true, 1},
                                FeedModeCase{1, 1, 1, true, 1}, FeedModeCase{2, 2, 0, true, 1}}) {
    weavetest::PrinterJob job(testkit::SampleWeaveResource());
    const weavetest::PageImage page = Page(400, 16, false);
    ASSERT_EQ(job.StartJob(page.width, page.lines), 0u);
    weave::CommonRecord& common = job.Instance().common;
    common.firstFeedMode = c.first;
    common.feedMode = c.later;
    common.feedModeAfterFirstSet = c.afterFirstSet;
    ASSERT_EQ(job.StartPage(kInks), 0u);
    ASSERT_EQ(job.Draw(page, 64), 0u);
    const uint8_t feedSent = OutputOf(job).feedSent;
    ASSERT_EQ(job.EndPage(), 0u);
    const Counts counts = CountCommands(job.sink.bytes);
    SCOPED_TRACE(testing::Message() << int(c.first) << int(c.later) << int(c.afterFirstSet));
    EXPECT_EQ(counts.feeds > 0, c.anyFeed);
    EXPECT_EQ(feedSent, c.feedSent);
    EXPECT_GT(counts.blocks, 0u) << "the passes print whatever the feeds do";
    EXPECT_EQ(counts.blocks, counts.returns);
  }
}

TEST(PassControllerFeedModes, ModeZeroSendsOneFeedBeforeEveryPassSetAlsoWithoutMotion) {
  weavetest::PrinterJob job(testkit::SampleWeaveResource());
  const weavetest::PageImage page = Page(400, 16, false);
  ASSERT_EQ(job.StartJob(page.width, page.lines), 0u);
  weave::CommonRecord& common = job.Instance().common;
  common.firstFeedMode = common.feedMode = common.feedModeAfterFirstSet = 0;
  ASSERT_EQ(job.StartPage(kInks), 0u);
  ASSERT_EQ(job.Draw(page, 64), 0u);
  ASSERT_EQ(job.EndPage(), 0u);
  const Counts counts = CountCommands(job.sink.bytes);
  EXPECT_EQ(counts.blocks, 4 * counts.feeds) << "four rows a pass set, one feed each";
}

TEST(PassControllerPageEnd, PassSetsAfterThePageFinishedAreDoneAtOnceAndReleaseNothing) {
  weavetest::PrinterJob job(testkit::SampleWeaveResource());
  const weavetest::PageImage page = Page(300, 16, false);
  ASSERT_EQ(job.StartJob(page.width, page.lines), 0u);
  ASSERT_EQ(job.StartPage(kInks), 0u);
  ASSERT_EQ(job.Draw(page, 64), 0u);
  weave::PassOutputState& s = OutputOf(job);
  ASSERT_EQ(s.pageEnded, 1) << "the logic reported the page finished with its last line";
  auto& lines = *static_cast<weave::LineBufferContext*>(job.Instance().slots.lineBuffer);
  const int32_t released = lines.lastReleased;
  const size_t sent = job.sink.bytes.size();
  weave::EngineRecord* engine = &job.Instance().engine;
  for (uint8_t first : {0, 1}) {
    weave::PassEmitResult result{};
    ASSERT_EQ(weave::PassOutputEntry(weave::kInternalCall | weave::kPassEmit, engine, &first, &result), 0u);
    EXPECT_EQ(result.passesEmitted, 1);
    EXPECT_EQ(result.fed, 0);
  }
  EXPECT_EQ(weave::PassOutputEntry(weave::kInternalCall | weave::kPassFlush, engine, nullptr, nullptr), 0u);
  EXPECT_EQ(s.pageEnded, 1);
  EXPECT_EQ(lines.lastReleased, released);
  EXPECT_EQ(job.sink.bytes.size(), sent);
  EXPECT_EQ(job.EndPage(), 0u);
}

} // namespace
