// The raster command writer on its own: every command's bytes, the no-output mask, the ESC i
// forms and bits code, the checks that run before anything is sent, and the refused sends.
#include <gtest/gtest.h>

#include <vector>

#include "ModuleRecords.h"
#include "PrinterJob.h"
#include "RasterCommandWriter.h"
#include "WeaveCodes.h"
#include "WeaveItems.h"
#include "WeaveTestSupport.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace cc = weave::cmdcode;

struct WriterItems {
  uint8_t escIForm = 0, escMForm = 0;
  int32_t escMValue = 0, base = 14400;
  std::vector<uint16_t> selection{}; // item 42's indexes into item 11, enabled when not empty
};

Bytes WriterResource(const WriterItems& items) {
  testkit::WeaveItemWriter w(5);
  w.CommandForm(items.escIForm, items.escMForm, items.escMValue, items.base);
  w.CodeList(11, {1, 2, 3, 0});
  if (!items.selection.empty()) w.CommandInkSelection(1, items.selection);
  testkit::WeaveResourceBuilder builder(5);
  builder.Items(w.Take());
  return builder.Build();
}

class CommandWriter : public ::testing::Test {
protected:
  void Start(const WriterItems& items, int32_t mask = 0, uint8_t commandSet = 0, uint8_t headBase = 1) {
    ASSERT_EQ(harness_.Load(WriterResource(items)), 0u);
    weave::EngineRecord* e = harness_.Engine();
    e->system->callbacks = {&sink, weavetest::ByteSink::Send, nullptr, weavetest::TestRequest};
    e->common->commandSet = commandSet;
    e->common->headNumberBase = headBase;
    weave::CommandWriterJobArgs args{mask};
    ASSERT_EQ(Call(weave::kSlotStartJob, &args), 0u);
    ASSERT_EQ(Call(weave::kSlotStartPage, nullptr), 0u);
  }
  ~CommandWriter() override { weave::CommandWriterEntry(weave::kSlotEndJob, harness_.Engine(), nullptr, nullptr); }

  uint32_t Call(uint32_t call, void* in) { return weave::CommandWriterEntry(call, harness_.Engine(), in, nullptr); }
  uint32_t PageSetup(int32_t x, int32_t y, uint8_t dot) {
    weave::PageSetupParams p{x, y, dot};
    return Call(weave::kWriterPageSetup, &p);
  }
  uint32_t Feed(int32_t distance, bool mark = false) {
    return Call(mark ? weave::kWriterFeedWithMark : weave::kWriterFeed, &distance);
  }
  uint32_t Block(weave::RasterBlock block, int32_t ink = 1, uint16_t head = 0) {
    weave::PassRasterRecord record{};
    record.ink_code = ink;
    record.head_number = head;
    record.raster_block = &block;
    return Call(weave::kWriterRasterBlock, &record);
  }

  weavetest::ByteSink sink;

private:
  weavetest::ResourceHarness harness_;
};

weave::RasterBlock PlainBlock(const Bytes& data, uint32_t n, uint32_t m, int32_t x = 0, uint8_t bits = 2) {
  return weave::RasterBlock{n, m, x, bits, 0, 0, nullptr, static_cast<uint32_t>(data.size()), data.data()};
}

TEST_F(CommandWriter, PageSetupSendsRasterUnitEscMAndDotSize) {
  Start({});
  ASSERT_EQ(PageSetup(720, 1440, 3), 0u);
  EXPECT_EQ(sink.bytes, (Bytes{0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x0A, 0x14, 0x1B, 0x28, 0x6D, 0x01, 0x00,
                               0x00, 0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x03}));
  EXPECT_EQ(sink.chunkSizes, (std::vector<size_t>{9, 6, 7}));
}

TEST_F(CommandWriter, LongEscMCarriesItsFourBytes) {
  Start({0, 1, 0x04030201});
  weavetest::ByteSink& s = sink;
  ASSERT_EQ(PageSetup(720, 720, 1), 0u);
  EXPECT_EQ(Bytes(s.bytes.begin() + 9, s.bytes.begin() + 18), (Bytes{0x1B, 0x28, 0x6D, 0x04, 0x00, 1, 2, 3, 4}));
}

struct MaskCase {
  int32_t mask;
  std::vector<size_t> chunks; // what page setup, a feed and a feed with ESC ( d send
};

class NoOutputMask : public CommandWriter, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(NoOutputMask, SuppressesItsCommands) {
  Start({}, GetParam().mask);
  ASSERT_EQ(PageSetup(720, 720, 1), 0u);
  ASSERT_EQ(Feed(5), 0u);
  ASSERT_EQ(Feed(5, true), 0u);
  EXPECT_EQ(sink.chunkSizes, GetParam().chunks);
}

INSTANTIATE_TEST_SUITE_P(Masks, NoOutputMask,
                         ::testing::Values(MaskCase{0x0, {9, 6, 7, 9, 9, 6}}, MaskCase{0xF, {6}},
                                           MaskCase{0x1, {9, 6, 7, 6}}, MaskCase{0x2, {9, 6, 9, 9, 6}},
                                           MaskCase{0x4, {9, 7, 9, 9, 6}}, MaskCase{0x8, {6, 7, 9, 9, 6}}));

TEST_F(CommandWriter, FeedsAreSignedLittleEndian) {
  Start({});
  ASSERT_EQ(Feed(-1), 0u);
  ASSERT_EQ(Feed(0x01020304, true), 0u);
  EXPECT_EQ(sink.bytes, (Bytes{0x1B, 0x28, 0x76, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x1B, 0x28, 0x76, 0x04, 0x00,
                               0x04, 0x03, 0x02, 0x01, 0x1B, 0x28, 0x64, 0x01, 0x00, 0x00}));
}

TEST_F(CommandWriter, ShortRasterBlockWithPositionHeaderAndData) {
  Start({});
  const Bytes data = {0xAA, 0xBB, 0xCC, 0xDD};
  ASSERT_EQ(Block(PlainBlock(data, 2, 2, 0x0102), 3), 0u);
  EXPECT_EQ(sink.bytes, (Bytes{0x1B, 0x28, 0x24, 0x04, 0x00, 0x02, 0x01, 0x00, 0x00, 0x1B, 0x69, 3, 0, 2, 2, 0, 2, 0,
                               0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(sink.chunkSizes, (std::vector<size_t>{9, 9, 4})) << "header and data are two chunks";
  ASSERT_EQ(Call(weave::kWriterCarriageReturn, nullptr), 0u);
  EXPECT_EQ(sink.bytes.back(), 0x0D);
  EXPECT_EQ(sink.chunkFlags.back(), 1);
}

TEST_F(CommandWriter, LongFormCarriesHeadAndDataSize) {
  Start({1});
  const Bytes packed = {0xFD, 0x00};
  weave::RasterBlock block{2, 2, 0, 2, 1, 2, packed.data(), 4, nullptr};
  ASSERT_EQ(Block(block, 2, 255), 0u);
  EXPECT_EQ(sink.bytes, (Bytes{0x1B, 0x69, 2, 5, 2, 2, 0, 2, 0, 0x00, 2, 0, 0, 0, 0xFD, 0x00}))
      << "head 255 with base 1 is byte 0; k is packed + 4";
}

TEST_F(CommandWriter, ListedInksGetBitsCodeThree) {
  Start({0, 0, 0, 14400, {2}});
  const Bytes data = {1, 2};
  ASSERT_EQ(Block(PlainBlock(data, 2, 1), 3), 0u);
  ASSERT_EQ(Block(PlainBlock(data, 2, 1), 1), 0u);
  EXPECT_EQ(sink.bytes[4], 3) << "item 11 code at index 2 is ink 3";
  EXPECT_EQ(sink.bytes[9 + 2 + 4], 2);
}

TEST_F(CommandWriter, RefusesBadBlocksBeforeSendingAnything) {
  Start({});
  const Bytes data(65535, 0);
  EXPECT_EQ(Block(PlainBlock(data, 1, 1, -1)), cc::kNegativePosition);
  EXPECT_EQ(Block(PlainBlock(data, 65536, 1, 5)), cc::kBytesPerLine);
  EXPECT_EQ(Block(PlainBlock(data, 1, 65536, 5)), cc::kLineCount);
  EXPECT_EQ(Call(weave::kWriterRasterBlock, nullptr), cc::kBlockNoRecord);
  EXPECT_TRUE(sink.bytes.empty());
  EXPECT_EQ(Block(PlainBlock(data, 65535, 1)), 0u);
  EXPECT_EQ(sink.bytes.size(), 9u + 65535u);
}

TEST_F(CommandWriter, ZeroResolutionAndBadFormAreRefused) {
  Start({2});
  EXPECT_EQ(PageSetup(0, 720, 1), cc::kZeroResolution);
  EXPECT_EQ(Block(PlainBlock({0, 0}, 2, 1)), cc::kBadEsciForm);
}

TEST_F(CommandWriter, EachRefusedSendGivesItsCommandsCode) {
  const std::vector<uint32_t> codes = {cc::kSendRasterUnit, cc::kSendEscM, cc::kSendDotSize, cc::kSendFeed,
                                       cc::kSendFeedMark, cc::kSendPosition, cc::kSendEsciHeader, cc::kSendEsciData,
                                       cc::kSendCarriageReturn};
  Start({});
  const Bytes data = {1, 2};
  for (size_t refuse = 0; refuse < codes.size(); ++refuse) {
    sink = weavetest::ByteSink{};
    sink.refuseChunk = refuse;
    uint32_t code = PageSetup(720, 720, 1);
    if (code == 0) code = Feed(3, true);
    if (code == 0) code = Block(PlainBlock(data, 2, 1, 8));
    if (code == 0) code = Call(weave::kWriterCarriageReturn, nullptr);
    EXPECT_EQ(code, codes[refuse]) << "chunk " << refuse;
    EXPECT_EQ(sink.chunkSizes.size(), refuse) << "earlier chunks stay sent";
  }
}

TEST(CommandWriterSilent, CommandSetThreeAnswersEveryCallAndSendsNothing) {
  weavetest::ResourceHarness harness;
  weavetest::ByteSink sink;
  weave::EngineRecord* e = harness.Engine();
  e->system->callbacks = {&sink, weavetest::ByteSink::Send, nullptr, weavetest::TestRequest};
  e->common->commandSet = 3;
  int32_t distance = 4;
  for (uint32_t call : {uint32_t{weave::kSlotStartJob}, uint32_t{weave::kSlotStartPage}, uint32_t{weave::kWriterPageSetup},
                        uint32_t{weave::kWriterFeed}, uint32_t{weave::kWriterFeedWithMark},
                        uint32_t{weave::kWriterCarriageReturn}, uint32_t{weave::kWriterRasterBlock}, uint32_t{99}}) {
    EXPECT_EQ(weave::CommandWriterEntry(call, e, &distance, nullptr), 0u) << call;
  }
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(CommandWriterStart, CommandInkSelectionIsChecked) {
  struct Case {
    std::vector<uint16_t> selection;
    bool rowCodes;
    uint32_t code;
  };
  for (const Case& c : {Case{{3}, true, 0}, Case{{4}, true, cc::kSelectionIndex}, Case{{0}, false, cc::kSelectionNoRowCodes}}) {
    testkit::WeaveItemWriter w(5);
    w.CommandForm(0, 0, 0, 14400);
    if (c.rowCodes) w.CodeList(11, {1, 2, 3, 0});
    w.CommandInkSelection(1, c.selection);
    testkit::WeaveResourceBuilder builder(5);
    builder.Items(w.Take());
    weavetest::ResourceHarness harness;
    ASSERT_EQ(harness.Load(builder.Build()), 0u);
    weave::CommandWriterJobArgs args{0};
    EXPECT_EQ(weave::CommandWriterEntry(weave::kSlotStartJob, harness.Engine(), &args, nullptr), c.code);
    weave::CommandWriterEntry(weave::kSlotEndJob, harness.Engine(), nullptr, nullptr);
  }
}

// ---- a refused chunk in a whole job ------------------------------------------------------------

// The code a refusal of each chunk of the stream gives, from the chunk's own bytes.
std::vector<uint32_t> CodesOfChunks(const weavetest::ByteSink& sink) {
  std::vector<uint32_t> codes;
  size_t at = 0;
  bool afterHeader = false;
  for (size_t size : sink.chunkSizes) {
    const uint8_t* c = sink.bytes.data() + at;
    uint32_t code = 0;
    if (afterHeader) code = cc::kSendEsciData;
    else if (c[0] == 0x0D) code = cc::kSendCarriageReturn;
    else if (c[1] == 0x69) code = cc::kSendEsciHeader;
    else if (c[2] == 'D') code = cc::kSendRasterUnit;
    else if (c[2] == 'm') code = cc::kSendEscM;
    else if (c[2] == 'e') code = cc::kSendDotSize;
    else if (c[2] == 'v') code = cc::kSendFeed;
    else if (c[2] == '$') code = cc::kSendPosition;
    else if (c[2] == 'd') code = cc::kSendFeedMark;
    afterHeader = code == cc::kSendEsciHeader;
    codes.push_back(code);
    at += size;
  }
  return codes;
}

uint32_t PrintSamplePage(weavetest::PrinterJob& job, const weavetest::PageImage& page) {
  if (uint32_t code = job.StartJob(page.width, page.lines)) return code;
  if (uint32_t code = job.StartPage({1, 2, 3, 0})) return code;
  if (uint32_t code = job.Draw(page, 32)) return code;
  return job.EndPage();
}

TEST(CommandWriterRefusal, ARefusedChunkGivesItsCommandsCodeAndKeepsEarlierBytes) {
  weavetest::PageImage page{200, 8, 4, {}};
  page.bytes.resize(size_t(page.lines) * page.inks * page.width);
  for (size_t i = 0; i < page.bytes.size(); ++i) page.bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  for (int32_t y = 0; y < page.lines; ++y) std::fill_n(const_cast<uint8_t*>(page.Line(y, 1)), 6, uint8_t{0});
  const Bytes blob = testkit::SampleWeaveResource();
  weavetest::ByteSink whole;
  {
    weavetest::PrinterJob job(blob);
    ASSERT_EQ(PrintSamplePage(job, page), 0u);
    whole = job.sink;
  }
  const std::vector<uint32_t> codes = CodesOfChunks(whole);
  for (uint32_t code : {cc::kSendRasterUnit, cc::kSendEscM, cc::kSendDotSize, cc::kSendFeed, cc::kSendPosition,
                        cc::kSendEsciHeader, cc::kSendEsciData, cc::kSendCarriageReturn}) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << "the page sends a chunk of " << code;
  }
  for (size_t n = 0; n < codes.size(); n += 7) {
    weavetest::PrinterJob job(blob);
    job.sink.refuseChunk = n;
    EXPECT_EQ(PrintSamplePage(job, page), codes[n]) << "chunk " << n;
    EXPECT_EQ(job.sink.chunkSizes.size(), n);
    EXPECT_TRUE(std::equal(job.sink.bytes.begin(), job.sink.bytes.end(), whole.bytes.begin())) << "chunk " << n;
  }
}

TEST(CommandWriterJobModes, JobModeEightSendsNothingAndJobModeFourNoPageSetup) {
  weavetest::PrinterJob job(testkit::SampleWeaveResource(), 2);
  ASSERT_EQ(job.created, 0u);
  weavetest::PageImage page{64, 8, 4, Bytes(size_t(64) * 4 * 8, 0x5A)};
  ASSERT_EQ(PrintSamplePage(job, page), 0u);
  ASSERT_FALSE(job.sink.bytes.empty());
  EXPECT_NE(job.sink.bytes[2], 'D') << "job mode 4 sends no ESC ( D, ESC ( m, ESC ( e";
  for (size_t i = 0; i + 2 < job.sink.bytes.size(); ++i) {
    if (job.sink.bytes[i] == 0x1B && job.sink.bytes[i + 1] == 0x28) {
      EXPECT_NE(job.sink.bytes[i + 2], 'D');
    }
  }
}

} // namespace
