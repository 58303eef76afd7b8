#include <gtest/gtest.h>

#include <vector>

#include "LineBuffer.h"
#include "ModuleRecords.h"
#include "WeaveCodes.h"
#include "WeaveTestSupport.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

namespace bc = weave::bufcode;
using weave::PageGeometry;

// Two inks (codes 5 and 7) in one layer; a ring of `height` lines of 8 bytes.
std::vector<uint8_t> BufferResource(int32_t height, bool twoLayers = false) {
  testkit::WeaveItemWriter w(5);
  w.PrintMode();
  w.LineBuffer(height);
  std::vector<std::pair<int32_t, uint16_t>> slots = {{0, 0}, {1, 0}};
  if (twoLayers) slots.push_back({0, 1});
  w.LineSlots(slots);
  w.CodeList(10, {5, 7});
  return testkit::WeaveResourceBuilder(5).Items(w.Take()).Build();
}

class LineBufferTest : public ::testing::Test {
protected:
  void Start(int32_t height, int32_t lines = 100, int32_t top = 0, bool twoLayers = false) {
    ASSERT_EQ(resource_.Load(BufferResource(height, twoLayers)), 0u);
    g_ = PageGeometry{};
    g_.jobLength = g_.pageLines = lines;
    g_.lastLine = lines - 1;
    g_.topLines = g_.firstLineB = top;
    g_.lastLineB = lines - 1;
    g_.lineBytes = 8;
    ASSERT_EQ(Call(weave::kSlotStartJob, &g_), 0u);
  }
  ~LineBufferTest() override { Call(weave::kSlotEndJob, nullptr); }

  uint32_t Call(uint32_t call, void* in, void* out = nullptr) {
    return weave::LineBufferEntry(call, resource_.Engine(), in, out);
  }
  uint32_t Page(uint16_t inks = 2, const std::vector<uint8_t>& codes = {5, 7}, uint8_t layers = 0) {
    codes_ = codes;
    weave::LineBufferPageArgs page{&g_, inks, layers, codes_.data()};
    return Call(weave::kSlotStartPage, &page);
  }
  // Stores lines [first, first + count); ink 1 of line `blankFrom` on is blank.
  uint32_t Store(int32_t first, int32_t count, uint8_t& more, uint8_t continued = 0) {
    data_.assign(size_t(count) * 16, 0);
    lines_.clear();
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* line = data_.data() + size_t(i) * 16;
      line[3] = static_cast<uint8_t>(first + i + 1); // ink 0 has data; ink 1 stays blank
      lines_.push_back(line);
    }
    weave::LineBufferBand band{continued, first, count, nullptr, lines_.data(), 8, nullptr, 0};
    uint8_t has = 0;
    weave::LineBufferStoreResult out{&more, &has};
    return Call(weave::kBufferStoreBand, &band, &out);
  }
  weave::LineBufferStatus Status() {
    weave::LineBufferStatus s{};
    weave::ModuleQuery q{weave::kLineBufferQueryStatus, nullptr};
    EXPECT_EQ(Call(weave::kBufferQuery, &q, &s), 0u);
    return s;
  }
  uint32_t Release(int32_t line) { return Call(weave::kBufferReleaseLines, &line); }
  uint32_t Find(uint8_t mode, int32_t from, int32_t to, uint8_t& found, int32_t& line, uint16_t channel = 0xFFFF) {
    weave::LineSearch search{mode, 1, uint16_t(channel == 0xFFFF ? 0 : 1), &channel, from, to};
    weave::LineSearchResult result{&found, &line};
    weave::ModuleQuery q{weave::kBufferQueryFindLine, &search};
    return Call(weave::kBufferQuery, &q, &result);
  }
  uint32_t Lines(int32_t line0, int32_t nozzles, std::vector<uint8_t>& present, std::vector<const uint8_t*>& out,
                 uint16_t channel = 0) {
    std::vector<uint8_t> active(size_t(nozzles), 1);
    present.assign(size_t(nozzles), 9);
    out.assign(size_t(nozzles), nullptr);
    weave::PassLineRequest request{0, 1, nozzles, 0, nozzles - 1, line0, 1, active.data(), &channel};
    weave::PassLineResult result{0, 0, 0, present.data(), out.data()};
    weave::ModuleQuery q{weave::kBufferQueryPassLines, &request};
    return Call(weave::kBufferQuery, &q, &result);
  }

  weavetest::ResourceHarness resource_;
  PageGeometry g_{};
  std::vector<uint8_t> codes_, data_;
  std::vector<uint8_t*> lines_;
};

TEST_F(LineBufferTest, ABandAboveTheWindowIsConsumedAndTheNextMovesTheWindow) {
  Start(8, 100, 10);
  ASSERT_EQ(Page(), 0u);
  uint8_t more = 9;
  ASSERT_EQ(Store(0, 5, more), 0u);
  EXPECT_EQ(more, 0);
  auto s = Status();
  EXPECT_EQ(s.lastStoredLine, 4);
  EXPECT_EQ(s.lastReleasedLine, 4);
  EXPECT_EQ(s.ringFirst, -1);
  // The first band that reaches the window (first 10) starts it at its own first line.
  ASSERT_EQ(Store(12, 4, more), 0u);
  s = Status();
  EXPECT_EQ(s.ringFirst, 12);
  EXPECT_EQ(s.ringLast, 15);
  EXPECT_EQ(s.lastStoredLine, 15);
}

TEST_F(LineBufferTest, ABandThatDoesNotFitIsGivenAgainAndStoresOnlyTheRest) {
  Start(8);
  ASSERT_EQ(Page(), 0u);
  uint8_t more = 0;
  ASSERT_EQ(Store(0, 12, more), 0u);
  EXPECT_EQ(more, 1);
  auto s = Status();
  EXPECT_EQ(s.lastStoredLine, 7);
  EXPECT_EQ(s.ringFull, 1);
  // Full: nothing more is taken until lines are released.
  ASSERT_EQ(Store(0, 12, more, 1), 0u);
  EXPECT_EQ(more, 1);
  ASSERT_EQ(Release(3), 0u);
  ASSERT_EQ(Store(0, 12, more, 1), 0u);
  EXPECT_EQ(more, 0);
  s = Status();
  EXPECT_EQ(s.ringFirst, 4);
  EXPECT_EQ(s.lastStoredLine, 11);
  // The line kept its slot: it reads back its own bytes.
  std::vector<uint8_t> present;
  std::vector<const uint8_t*> out;
  ASSERT_EQ(Lines(4, 8, present, out), 0u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(present[k], 1);
    EXPECT_EQ(out[k][3], 4 + k + 1);
  }
}

TEST_F(LineBufferTest, AGapIsStoredBlankAndCanFillTheRing) {
  Start(6);
  ASSERT_EQ(Page(), 0u);
  uint8_t more = 0;
  ASSERT_EQ(Store(0, 2, more), 0u);
  ASSERT_EQ(Store(20, 2, more), 0u);
  EXPECT_EQ(more, 1);
  auto s = Status();
  EXPECT_EQ(s.lastStoredLine, 5);
  EXPECT_EQ(s.ringFull, 1);
  uint8_t found = 9;
  int32_t line = 0;
  ASSERT_EQ(Find(weave::kFindDataUp, 2, 5, found, line), 0u);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(line, -1);
  ASSERT_EQ(Find(weave::kFindBlankUp, 0, 5, found, line, 0), 0u);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(line, 2);
  // Ink 1 holds nothing anywhere; the blank line pointer stands for it.
  std::vector<uint8_t> present;
  std::vector<const uint8_t*> out;
  ASSERT_EQ(Lines(0, 2, present, out, 1), 0u);
  EXPECT_EQ(present[0], 0);
  ASSERT_NE(out[0], nullptr);
  EXPECT_EQ(out[0][3], 0);
}

TEST_F(LineBufferTest, PassLinesRefuseReleasedUnreceivedAndUnknownChannels) {
  Start(16);
  ASSERT_EQ(Page(), 0u);
  uint8_t more = 0;
  ASSERT_EQ(Store(0, 10, more), 0u);
  ASSERT_EQ(Release(4), 0u);
  std::vector<uint8_t> present;
  std::vector<const uint8_t*> out;
  EXPECT_EQ(Lines(3, 2, present, out), bc::kLinesReleased);
  EXPECT_EQ(Lines(9, 2, present, out), bc::kLinesNotReceived);
  EXPECT_EQ(Lines(5, 2, present, out, 7), bc::kLinesChannelIndex);
  uint8_t found = 0;
  int32_t line = 0;
  EXPECT_EQ(Find(weave::kFindDataUp, 5, 9, found, line, 7), bc::kFindChannelIndex);
  EXPECT_EQ(Find(weave::kFindDataUp, 5, 12, found, line), bc::kFindToNotReceived);
  // A release beyond what is stored empties the ring.
  ASSERT_EQ(Release(50), 0u);
  auto s = Status();
  EXPECT_EQ(s.ringFirst, -1);
  EXPECT_EQ(s.lastReleasedLine, 9);
}

TEST_F(LineBufferTest, PagesAreRefusedWhenTheirInksDoNotFitTheChannels) {
  struct Case {
    uint16_t inks;
    std::vector<uint8_t> codes;
    uint8_t layers;
    uint32_t code;
  };
  const Case cases[] = {
      {2, {5, 7}, 0, 0},
      {1, {7}, 0, 0},
      {0, {}, 0, 0},
      {2, {5, 9}, 0, bc::kPageNoChannel},
      {3, {5, 7, 5}, 0, bc::kPageTooManyInks},
      {2, {7, 7}, 0, bc::kPageRepeatedCode},
      {2, {5, 7}, 2, bc::kPageLayers},
  };
  Start(8);
  for (const Case& c : cases) EXPECT_EQ(Page(c.inks, c.codes, c.layers), c.code) << c.inks;
}

TEST_F(LineBufferTest, StoreChecksItsBandAndOrder) {
  Start(8);
  uint8_t more = 0;
  EXPECT_EQ(Store(0, 1, more), bc::kStoreNotStarted);
  ASSERT_EQ(Page(), 0u);
  EXPECT_EQ(Store(100, 1, more), bc::kStoreFirstLine);
  EXPECT_EQ(Store(98, 3, more), bc::kStorePastPage);
  ASSERT_EQ(Store(0, 3, more), 0u);
  EXPECT_EQ(Store(2, 1, more), bc::kStoreNotAfterStored);
}

TEST_F(LineBufferTest, TheEndOfDataCompletesTheWindow) {
  Start(16);
  ASSERT_EQ(Page(), 0u);
  uint8_t more = 0;
  ASSERT_EQ(Store(0, 10, more), 0u);
  PageGeometry g = g_;
  g.lastLineB = 9;
  weave::GeometryUpdate update{1, &g};
  ASSERT_EQ(Call(weave::kBufferUpdateWindow, &update), 0u);
  auto s = Status();
  EXPECT_EQ(s.allLinesReceived, 1);
  // Lines past the data are available now and read blank.
  std::vector<uint8_t> present;
  std::vector<const uint8_t*> out;
  ASSERT_EQ(Lines(8, 4, present, out), 0u);
  EXPECT_EQ(present[1], 1);
  EXPECT_EQ(present[2], 0);
  g.lineBytes = 9;
  EXPECT_EQ(Call(weave::kBufferUpdateWindow, &update), bc::kUpdateGeometryChanged);
}

TEST(LineBufferModule, MissingItemsAndCallsGiveTheirCodes) {
  weavetest::ResourceHarness empty;
  PageGeometry g{};
  EXPECT_EQ(weave::LineBufferEntry(weave::kSlotStartJob, empty.Engine(), &g, nullptr), bc::kNoLineSlots);
  EXPECT_EQ(weave::LineBufferEntry(weave::kSlotStartJob, empty.Engine(), nullptr, nullptr), bc::kStartNoGeometry);
  EXPECT_EQ(weave::LineBufferEntry(weave::kInternalCall | 5, empty.Engine(), nullptr, nullptr), 0x50101u);
  EXPECT_EQ(weave::LineBufferEntry(weave::kSlotStartJob, nullptr, &g, nullptr), 0x50102u);
  int32_t line = 0;
  EXPECT_EQ(weave::LineBufferEntry(weave::kBufferReleaseLines, empty.Engine(), &line, nullptr), bc::kReleaseNoContext);
}

} // namespace
