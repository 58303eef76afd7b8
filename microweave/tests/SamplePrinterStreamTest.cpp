// The sample printer end to end: random 2-bit CMYK pages through the job API with every real
// engine module; the printer bytes, read back by the test-side decoder and replayed onto ink
// planes, give the page again.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PrinterJob.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"
#include "testkit/SampleWeaveResource.h"

namespace {

using testkit::RasterCommandKind;

// The sample's inks in page order (C, M, Y, K) and their codes.
const std::vector<uint8_t> kInkCodes = {1, 2, 3, 0};
constexpr int32_t kDotsPerByte = 4;
// ESC ( D: base 14400, 720 dpi both ways; ESC ( $ counts 720-dpi dots.
constexpr uint32_t kRasterUnitsPerDot = 20;
// The head's nozzle 0 stands at the page's first line when the page starts; the first feed
// takes it half a head (180 lines) above the page, where the first pass prints.
constexpr int32_t kHeadStart = 0;

weavetest::PageImage RandomPage(int32_t lines, int32_t width, uint32_t seed, int blankEvery = 0) {
  weavetest::PageImage page{lines, width, static_cast<int32_t>(kInkCodes.size()), {}};
  page.bytes.resize(size_t(lines) * page.inks * width);
  std::mt19937 random(seed);
  for (size_t i = 0; i < page.bytes.size(); ++i) page.bytes[i] = static_cast<uint8_t>(random());
  if (blankEvery > 0) {
    // Blank stretches at the line ends and whole blank lines, so that blocks are cut and skipped.
    for (int32_t y = 0; y < lines; ++y) {
      for (int32_t ink = 0; ink < page.inks; ++ink) {
        uint8_t* line = const_cast<uint8_t*>(page.Line(y, ink));
        if ((y + ink) % blankEvery == 0) std::fill(line, line + width, uint8_t{0});
        std::fill(line, line + (y % 7), uint8_t{0});
        std::fill(line + width - (y % 5), line + width, uint8_t{0});
      }
    }
  }
  return page;
}

testkit::RasterReplaySetup SampleReplay(const weavetest::PageImage& page) {
  testkit::RasterReplaySetup setup;
  setup.startRow = kHeadStart;
  setup.columnUnit = kRasterUnitsPerDot;
  setup.positionUnit = kRasterUnitsPerDot;
  for (size_t i = 0; i < kInkCodes.size(); ++i) setup.routes.push_back({kInkCodes[i], -1, i, 0, 2});
  setup.planeCount = kInkCodes.size();
  setup.planeWidth = size_t(page.width) * kDotsPerByte;
  setup.planeHeight = size_t(page.lines);
  return setup;
}

// The dots of one ink of the page, one byte per dot, as the replay lays them out.
std::vector<uint8_t> PlaneOf(const weavetest::PageImage& page, int32_t ink) {
  std::vector<uint8_t> dots;
  for (int32_t y = 0; y < page.lines; ++y) {
    const uint8_t* line = page.Line(y, ink);
    for (int32_t b = 0; b < page.width; ++b) {
      for (int d = 0; d < kDotsPerByte; ++d) dots.push_back(static_cast<uint8_t>(line[b] >> (6 - 2 * d) & 3));
    }
  }
  return dots;
}

struct PrintedPage {
  uint32_t code = 0;
  std::vector<uint8_t> bytes;
};

PrintedPage Print(const weavetest::PageImage& page, int32_t bandLines,
                  const testkit::SampleWeaveOptions& options = {}, int32_t leftOffset = 0) {
  PrintedPage printed;
  weavetest::PrinterJob job(testkit::SampleWeaveResource(options));
  if ((printed.code = job.created) != 0) return printed;
  if ((printed.code = job.StartJob(page.width, page.lines)) != 0) return printed;
  if ((printed.code = job.StartPage(kInkCodes, leftOffset)) != 0) return printed;
  if ((printed.code = job.Draw(page, bandLines)) != 0) return printed;
  printed.code = job.EndPage();
  printed.bytes = job.sink.bytes;
  return printed;
}

// `mask`: the bytes every line is ANDed with, byte b of a line with mask[b mod size].
void ExpectReplayGivesThePage(weavetest::PageImage page, const std::vector<uint8_t>& bytes,
                              const std::vector<uint8_t>& mask = {}) {
  for (size_t i = 0; i < page.bytes.size() && !mask.empty(); ++i) page.bytes[i] &= mask[(i % size_t(page.width)) % mask.size()];
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(bytes);
  ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  const testkit::RasterReplayResult replay = testkit::ReplayRasterStream(decoded.commands, SampleReplay(page));
  ASSERT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error) << " at " << replay.errorOffset << " plane "
                           << replay.plane << " row " << replay.row << " column " << replay.column;
  for (int32_t ink = 0; ink < page.inks; ++ink) {
    const std::vector<uint8_t> expected = PlaneOf(page, ink);
    const std::vector<uint8_t>& got = replay.planes[size_t(ink)].dots;
    ASSERT_EQ(got.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << "ink " << ink;
  }
}

TEST(SamplePrinterStream, APageStartsWithRasterUnitEscMAndDotSize) {
  const weavetest::PageImage page = RandomPage(40, 16, 1);
  const PrintedPage printed = Print(page, 16);
  ASSERT_EQ(printed.code, 0u);
  const std::vector<uint8_t> start = {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14, 0x1B, 0x28, 0x6D, 0x01,
                                      0x00, 0x00, 0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01};
  ASSERT_GE(printed.bytes.size(), start.size());
  EXPECT_EQ(std::vector<uint8_t>(printed.bytes.begin(), printed.bytes.begin() + long(start.size())), start);
}

struct PageCase {
  const char* name;
  int32_t lines, width, band;
  uint32_t seed;
  int blankEvery;
};

class SamplePages : public ::testing::TestWithParam<PageCase> {};

TEST_P(SamplePages, ReplayOfTheStreamEqualsThePage) {
  const PageCase& c = GetParam();
  const weavetest::PageImage page = RandomPage(c.lines, c.width, c.seed, c.blankEvery);
  const PrintedPage printed = Print(page, c.band);
  ASSERT_EQ(printed.code, 0u);
  ExpectReplayGivesThePage(page, printed.bytes);
}

TEST(SamplePrinterStream, AMaskedSamplePrintsThePageThroughItsMask) {
  testkit::SampleWeaveOptions options;
  // At two bits per dot a stored row's bits are doubled: F0 CC 0F gives the mask FF 00 F0.
  options.maskRow = {0xF0, 0xCC, 0x0F};
  const std::vector<uint8_t> mask = {0xFF, 0x00, 0xF0};
  for (int blankEvery : {0, 3, 5}) {
    // A rule range past the row type's last nozzle stops at it; the third page composes the
    // nozzles' masks in a work buffer (item 29).
    options.ruleLast = blankEvery == 0 ? 179 : 100000;
    options.workBufferWidth = blankEvery == 5 ? 12 : 0;
    const weavetest::PageImage page = RandomPage(400, 30, 23, blankEvery);
    const PrintedPage printed = Print(page, 50, options);
    ASSERT_EQ(printed.code, 0u);
    ExpectReplayGivesThePage(page, printed.bytes, mask);
  }
}

// Junction rules apply by the head positions around the row's: condition 1 needs the one before
// in use. A row whose own position is not in use prints nothing.
TEST(SamplePrinterStream, HeadPositionsInUseDecideRulesAndRows) {
  const weavetest::PageImage page = RandomPage(300, 12, 37);
  const std::vector<uint8_t> mask = {0xFF, 0x00, 0xF0};
  struct Case {
    uint16_t position;
    std::vector<uint8_t> flags;
    bool masked;
  };
  for (const Case& c : {Case{0, {1, 1}, false}, Case{1, {1, 1}, true}, Case{1, {0, 1}, false}}) {
    testkit::SampleWeaveOptions options;
    options.maskRow = {0xF0, 0xCC, 0x0F};
    options.ruleConditions = {1};
    options.headPosition = c.position;
    options.positionFlags = c.flags;
    const PrintedPage printed = Print(page, 64, options);
    ASSERT_EQ(printed.code, 0u) << "head position " << c.position;
    ExpectReplayGivesThePage(page, printed.bytes, c.masked ? mask : std::vector<uint8_t>{});
  }
  testkit::SampleWeaveOptions unused;
  unused.positionFlags = {0, 1};
  const PrintedPage printed = Print(page, 64, unused);
  ASSERT_EQ(printed.code, 0u);
  const auto decoded = testkit::RasterStreamDecoder().Decode(printed.bytes);
  ASSERT_TRUE(decoded.Ok());
  for (const auto& command : decoded.commands) EXPECT_NE(command.kind, RasterCommandKind::kRasterData);
}

struct PackingCase {
  uint8_t enable;
  int32_t position;
  uint8_t step;
};

class SamplePacking : public ::testing::TestWithParam<PackingCase> {};

TEST_P(SamplePacking, EveryPackingOfItemSixteenReplaysThePage) {
  testkit::SampleWeaveOptions options;
  options.positionEnable = GetParam().enable;
  options.position = GetParam().position;
  options.positionStep = GetParam().step;
  const weavetest::PageImage page = RandomPage(500, 20, 29, 2);
  const PrintedPage printed = Print(page, 64, options);
  ASSERT_EQ(printed.code, 0u);
  ExpectReplayGivesThePage(page, printed.bytes);
}

// The job-mode-4 cut at the sample's nozzle pitch 2. Job mode 4 itself weaves with the resource
// module's default rows, whose pitch is always 1, so the flag is raised on a job-mode-1
// instance. Passes put nozzle 0 on lines -180, 1, 180, 361: on a page of 372 lines the last
// pass's nozzle 0 lies 10 lines above the last line and prints 10 / 2 + 1 = 6 nozzles, the
// pass at 180 (371 - 180) / 2 + 1 = 96, and the page still replays whole.
TEST(SamplePrinterStream, TheJobModeFourFlagCutsPassesAtPitchTwo) {
  const weavetest::PageImage page = RandomPage(372, 8, 41);
  for (uint8_t flag : {0, 1}) {
    SCOPED_TRACE(int(flag));
    weavetest::PrinterJob job(testkit::SampleWeaveResource());
    ASSERT_EQ(job.created, 0u);
    ASSERT_EQ(job.StartJob(page.width, page.lines), 0u);
    job.Instance().common.jobMode4Flag = flag;
    ASSERT_EQ(job.StartPage(kInkCodes), 0u);
    ASSERT_EQ(job.Draw(page, 64), 0u);
    ASSERT_EQ(job.EndPage(), 0u);
    const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(job.sink.bytes);
    ASSERT_TRUE(decoded.Ok());
    std::vector<uint16_t> cyan;
    for (const auto& c : decoded.commands)
      if (c.kind == RasterCommandKind::kRasterData && c.block.ink == kInkCodes[0]) cyan.push_back(c.block.lineCount);
    ASSERT_GE(cyan.size(), 2u);
    EXPECT_EQ(cyan.back(), flag ? 6 : 180);
    EXPECT_EQ(cyan[cyan.size() - 2], flag ? 96 : 180);
    ExpectReplayGivesThePage(page, job.sink.bytes);
  }
}

// A left offset moves every dot right by that many dots: whole work units by ESC ( $, the rest
// by margin bytes and a shift of the leftover dots inside the bytes.
TEST(SamplePrinterStream, ALeftOffsetShiftsThePageByItsDots) {
  for (int32_t left : {16, 5, 3, 37}) {
    const weavetest::PageImage page = RandomPage(300, 12, 31, left % 2 == 0 ? 0 : 4);
    const PrintedPage printed = Print(page, 64, {}, left);
    ASSERT_EQ(printed.code, 0u) << "left offset " << left;
    const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(printed.bytes);
    ASSERT_TRUE(decoded.Ok());
    testkit::RasterReplaySetup setup = SampleReplay(page);
    setup.planeWidth += size_t(left) + kDotsPerByte * 2;
    const testkit::RasterReplayResult replay = testkit::ReplayRasterStream(decoded.commands, setup);
    ASSERT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error) << " left offset " << left;
    for (int32_t ink = 0; ink < page.inks; ++ink) {
      const std::vector<uint8_t> expected = PlaneOf(page, ink);
      const size_t width = size_t(page.width) * kDotsPerByte;
      size_t wrong = 0;
      for (size_t row = 0; row < size_t(page.lines); ++row) {
        for (size_t x = 0; x < setup.planeWidth; ++x) {
          const uint8_t want = x >= size_t(left) && x - size_t(left) < width ? expected[row * width + x - size_t(left)] : 0;
          wrong += replay.planes[size_t(ink)].At(row, x) != want ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0u) << "left offset " << left << " ink " << ink;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ItemSixteen, SamplePacking,
                         ::testing::Values(PackingCase{1, -3, 1}, PackingCase{1, 2, 0}, PackingCase{1, -1, 0},
                                           PackingCase{1, 128, 1}, PackingCase{1, 0, 0}, PackingCase{0, 3, 0}));

INSTANTIATE_TEST_SUITE_P(Pages, SamplePages,
                         ::testing::Values(PageCase{"OneBand", 64, 24, 64, 7, 0},
                                           PageCase{"ManyBands", 1000, 32, 64, 11, 0},
                                           PageCase{"OddBandsWithBlanks", 777, 40, 37, 13, 3},
                                           PageCase{"ShorterThanTheHead", 100, 8, 100, 17, 0},
                                           PageCase{"MostlyBlank", 500, 48, 50, 19, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
