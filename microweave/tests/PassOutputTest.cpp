// The pass output: gather tables, ink selection, and through the job API the pass sequence of
// the sample printer (one feed before each pass set, blank and packed blocks, the job-mode-4
// cut of the last passes).
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <vector>

#include "PassOutput.h"
#include "PrinterJob.h"
#include "WeaveCodes.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::RasterCommandKind;
namespace oc = weave::outcode;

uint8_t Gathered(const weave::EmissionLayout& L, int32_t phase, const Bytes& group) {
  uint32_t w = 0;
  for (int32_t k = 0; k < L.x; ++k) w |= L.gatherTables[phase * L.x + k][group[size_t(k)]];
  return static_cast<uint8_t>(w >> 8);
}

TEST(GatherTables, TwoPhasesOfTwoBytesKeepAlternatePixels) {
  std::vector<uint16_t> store(4 * 256);
  std::vector<uint16_t*> tables = {store.data(), store.data() + 256, store.data() + 512, store.data() + 768};
  weave::EmissionLayout L{};
  L.phases = 2;
  L.x = 2;
  L.bits = 1;
  L.gatherTables = tables.data();
  weave::BuildGatherTables(L);
  EXPECT_EQ(Gathered(L, 0, {0xAA, 0xAA}), 0xFF) << "phase 0 keeps pixels 0, 2, 4, ...";
  EXPECT_EQ(Gathered(L, 1, {0xAA, 0xAA}), 0x00);
  EXPECT_EQ(Gathered(L, 1, {0x55, 0x55}), 0xFF) << "phase 1 keeps pixels 1, 3, 5, ...";
  EXPECT_EQ(Gathered(L, 0, {0x80, 0x02}), 0x81);
  EXPECT_EQ(Gathered(L, 0, {0xC0, 0x00}), 0x80);
}

TEST(GatherTables, OnePhaseShiftsByTheLeftoverDots) {
  std::vector<uint16_t> store(256);
  std::vector<uint16_t*> tables = {store.data()};
  weave::EmissionLayout L{};
  L.phases = 1;
  L.x = 1;
  L.bits = 2;
  L.leftoverDots = 1;
  L.gatherTables = tables.data();
  weave::BuildGatherTables(L);
  EXPECT_EQ(store[0xE4], 0x3900) << "one 2-bit dot to the right, the last dot into the next byte";
}

// Leftover dots past a 16-bit entry shift every bit out of it: the tables hold nothing then, for
// one phase and for several (shifts past the width of a word included).
TEST(GatherTables, LeftoverDotsPastTheEntryLeaveItEmpty) {
  for (const int32_t phases : {1, 2}) {
    SCOPED_TRACE(phases);
    std::vector<uint16_t> store(size_t(phases) * 2 * 256, 0xFFFF);
    std::vector<uint16_t*> tables;
    for (size_t t = 0; t < size_t(phases) * 2; ++t) tables.push_back(store.data() + t * 256);
    weave::EmissionLayout L{};
    L.phases = phases;
    L.x = 2;
    L.bits = 2;
    L.leftoverDots = 67;
    L.gatherTables = tables.data();
    weave::BuildGatherTables(L);
    EXPECT_EQ(*std::max_element(store.begin(), store.end()), 0);
  }
}

// The selection's ink checks on the sample's items, outside a job.
class InkSelection : public ::testing::Test {
protected:
  InkSelection() {
    EXPECT_EQ(harness_.Load(testkit::SampleWeaveResource()), 0u);
    state_ = static_cast<weave::PassOutputState*>(std::calloc(1, sizeof(weave::PassOutputState)));
    harness_.Engine()->slots->passOutput = state_;
    weave::SelectionJobArgs args{nullptr, nullptr};
    EXPECT_EQ(weave::PassSelectionEntry(weave::kSlotStartJob, harness_.Engine(), &args, nullptr), 0u);
  }
  ~InkSelection() override {
    weave::PassSelectionEntry(weave::kSlotEndJob, harness_.Engine(), nullptr, nullptr);
    harness_.Engine()->slots->passOutput = nullptr;
    std::free(state_);
  }
  uint32_t Page(const Bytes& codes) {
    weave::SelectionPageArgs args{static_cast<uint16_t>(codes.size()), 1, codes.data()};
    return weave::PassSelectionEntry(weave::kSlotStartPage, harness_.Engine(), &args, nullptr);
  }
  weave::PassOutputState* state_;

private:
  weavetest::ResourceHarness harness_;
};

TEST_F(InkSelection, PageInksPickTheirRows) {
  EXPECT_EQ(Page({1, 1}), oc::kSelPageRepeatedCode);
  EXPECT_EQ(Page({7}), oc::kSelPageUnknownCode);
  EXPECT_EQ(Page({1, 2, 3, 0, 4}), oc::kSelPageTooManyInks);
  ASSERT_EQ(Page({}), 0u);
  EXPECT_EQ(state_->selectedCount, 4) << "an empty list selects every item-10 ink";
  ASSERT_EQ(Page({3, 0}), 0u);
  EXPECT_EQ(Bytes(state_->pageFlags, state_->pageFlags + 4), (Bytes{0, 0, 1, 1}));
}

TEST(PassOutputStart, PrintModesOutOfRangeFailAndEndJobFreesTheState) {
  // Wider than its base; more than 8 bits a dot (no whole dot in a byte, and 8 / B would be 0).
  for (const auto& [resolution1, bits] : {std::pair<int32_t, int8_t>{360, 2}, std::pair<int32_t, int8_t>{720, 9}}) {
    testkit::WeaveItemWriter w(5);
    testkit::PrintModeFields mode;
    mode.resolution1 = resolution1;
    mode.xResolution = 720;
    mode.bitLength = bits;
    w.PrintMode(mode);
    testkit::WeaveResourceBuilder builder(5);
    builder.Items(w.Take());
    weavetest::ResourceHarness harness;
    ASSERT_EQ(harness.Load(builder.Build()), 0u);
    weave::PageGeometry g{};
    weave::PassOutputJobArgs args{&g, nullptr, nullptr};
    EXPECT_EQ(weave::PassOutputEntry(weave::kSlotStartJob, harness.Engine(), &args, nullptr), oc::kPrintModeRange);
    EXPECT_NE(harness.Engine()->slots->passOutput, nullptr);
    EXPECT_EQ(weave::PassOutputEntry(weave::kSlotEndJob, harness.Engine(), nullptr, nullptr), 0u);
    EXPECT_EQ(harness.Engine()->slots->passOutput, nullptr);
  }
}

struct RepositionCase {
  uint8_t kind;
  int32_t pass, subPass;
  uint32_t code;
  uint8_t firstSetDone, feedSent, pageEnded;
  int32_t position;
};

TEST(PassOutputReposition, ANoticeUndoesWhatComesAfterIt) {
  // The first pass set was pass 3, sub-pass 0; a feed was sent and the page has ended.
  for (const RepositionCase& c : {RepositionCase{0, 0, 0, 0, 1, 1, 1, 7}, RepositionCase{3, 5, 0, oc::kRepositionKind, 1, 1, 1, 7},
                                  RepositionCase{2, 5, 0, 0, 1, 1, 1, 7}, RepositionCase{2, 3, 0, 0, 0, 0, 1, 7},
                                  RepositionCase{2, 3, 1, 0, 1, 1, 1, 7}, RepositionCase{1, 5, 0, 0, 1, 1, 0, 40},
                                  RepositionCase{2, 0, 0, 0, 0, 0, 0, 7}}) {
    weave::PassOutputState state{};
    state.firstSetDone = state.feedSent = state.pageEnded = 1;
    state.firstSetPass = 3;
    state.position[0] = 7;
    weave::ModuleSlots slots{};
    slots.passOutput = &state;
    weave::EngineRecord engine{&slots, nullptr, nullptr};
    weave::RepositionNotice notice{c.kind, {40, 41, 42}, c.pass, c.subPass};
    EXPECT_EQ(weave::PassOutputEntry(weave::kInternalCall | weave::kPassReposition, &engine, &notice, nullptr), c.code);
    EXPECT_EQ(state.firstSetDone, c.firstSetDone) << int(c.kind) << " " << c.pass << "." << c.subPass;
    EXPECT_EQ(state.feedSent, c.feedSent) << int(c.kind) << " " << c.pass << "." << c.subPass;
    EXPECT_EQ(state.pageEnded, c.pageEnded) << int(c.kind) << " " << c.pass << "." << c.subPass;
    EXPECT_EQ(state.position[0], c.position);
  }
}

// ---- the sample's pass sequence -----------------------------------------------------------------

const Bytes kPassInks = {1, 2, 3, 0};

weavetest::PageImage WeavePage(int32_t lines, int32_t width, bool blankMagenta) {
  weavetest::PageImage page{lines, width, 4, Bytes(size_t(lines) * 4 * width)};
  uint32_t x = 12345;
  for (uint8_t& b : page.bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  if (blankMagenta) {
    for (int32_t y = 0; y < lines; ++y) std::fill_n(const_cast<uint8_t*>(page.Line(y, 1)), width, uint8_t{0});
  }
  return page;
}

std::vector<testkit::RasterCommand> PrintPage(const weavetest::PageImage& page, uint8_t weftMode = 0,
                                              bool blankDataOut = false) {
  weavetest::PrinterJob job(testkit::SampleWeaveResource(), weftMode);
  EXPECT_EQ(job.created, 0u);
  uint8_t on = 1;
  std::vector<weave::Exparam> values;
  if (blankDataOut) values.push_back({weave::kValueBlankDataOut, &on, 0});
  EXPECT_EQ(job.StartJob(page.width, page.lines, values), 0u);
  EXPECT_EQ(job.StartPage(kPassInks), 0u);
  EXPECT_EQ(job.Draw(page, 64), 0u);
  EXPECT_EQ(job.EndPage(), 0u);
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(job.sink.bytes);
  EXPECT_TRUE(decoded.Ok());
  return decoded.commands;
}

TEST(SamplePassSequence, EachPassSetFollowsOneFeedAndEndsWithACarriageReturn) {
  const auto commands = PrintPage(WeavePage(400, 16, false), 0);
  size_t feeds = 0, blocks = 0;
  for (size_t i = 3; i < commands.size(); ++i) {
    const RasterCommandKind kind = commands[i].kind;
    if (kind == RasterCommandKind::kVerticalFeed) {
      ++feeds;
      EXPECT_EQ(blocks % 4, 0u) << "a feed only between pass sets";
      EXPECT_NE(commands[i].value, 0) << "feed mode 1 sends no zero feed";
    }
    if (kind == RasterCommandKind::kRasterData) {
      ++blocks;
      EXPECT_EQ(commands[i + 1].kind, RasterCommandKind::kCarriageReturn);
    }
  }
  EXPECT_EQ(blocks, 4 * feeds) << "every row of every pass set has a block";
  EXPECT_EQ(commands.back().kind, RasterCommandKind::kCarriageReturn);
}

TEST(SamplePassSequence, BlankRowsTakePartOnlyWithBlankDataOut) {
  for (bool out : {false, true}) {
    const auto commands = PrintPage(WeavePage(200, 16, true), 0, out);
    const long magenta = std::count_if(commands.begin(), commands.end(), [](const testkit::RasterCommand& c) {
      return c.kind == RasterCommandKind::kRasterData && c.block.ink == 2;
    });
    EXPECT_EQ(magenta > 0, out);
  }
}

TEST(SamplePassSequence, BlankRowsGetTwoZeroBytesPerLineAndRandomDataGoesPlain) {
  const auto commands = PrintPage(WeavePage(1000, 16, true), 0, true);
  int blank = 0, data = 0, plain = 0, packed = 0;
  for (const auto& c : commands) {
    if (c.kind != RasterCommandKind::kRasterData) continue;
    const testkit::RasterDataBlock& b = c.block;
    if (b.ink == 2) {
      ++blank;
      EXPECT_EQ(b.bytesPerLine, 2);
      EXPECT_EQ(b.lineCount, 180);
      EXPECT_EQ(b.compression, 0) << "position_step 1: blank blocks go plain";
      EXPECT_EQ(std::count(b.lines.begin(), b.lines.end(), 0), long(b.lines.size()));
    } else {
      ++data;
      (b.compression == 0 ? plain : packed)++;
    }
  }
  EXPECT_GT(blank, 0);
  EXPECT_GT(data, 0);
  EXPECT_GT(plain, 0) << "passes of random lines do not pack and go plain";
  EXPECT_GT(packed, 0) << "the first pass, half of it off the page, packs";
}

TEST(SamplePassSequence, JobModeFourCutsTheLastPassesAtTheLastLine) {
  // Job mode 4 prints with the resource module's defaults: 16 nozzles at pitch 1, passes 16
  // lines apart. The page's last line 378 lies 10 lines below the last pass's nozzle 0 (368):
  // that pass prints 11 nozzles, the one before all 16.
  const auto commands = PrintPage(WeavePage(379, 8, false), 2);
  std::vector<uint16_t> counts;
  for (const auto& c : commands) {
    if (c.kind == RasterCommandKind::kRasterData && c.block.ink == 1) counts.push_back(c.block.lineCount);
  }
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), 11);
  EXPECT_EQ(counts[counts.size() - 2], 16);
}

} // namespace
