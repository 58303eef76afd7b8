// The dot counter: its pixel tables, line counting and page-end scaling, and the output stage's
// counting of halftoned bands into value 1296 against a per-pixel reference.
#include "DotCountFixture.h"

namespace pipeline::test {
namespace {

TEST(DotCounter, PixelTablesCountSetBitsAndPackTheThreeValues) {
  DotCounter1Bit one;
  one.InitTable();
  EXPECT_EQ(one.pixelTable[0x00], 0u);
  EXPECT_EQ(one.pixelTable[0xFF], 8u);
  EXPECT_EQ(one.pixelTable[0xA1], 3u);
  DotCounter2Bit two;
  two.InitTable();
  EXPECT_EQ(two.pixelTable[0xE4], 1u + 256u + 65536u); // pixels 3, 2, 1, 0
  EXPECT_EQ(two.pixelTable[0xFF], 4u * 65536u);
  EXPECT_EQ(two.pixelTable[0x55], 4u);
  EXPECT_EQ(two.pixelTable[0x00], 0u);
}

TEST(DotCounter, CountLinesSkipsUnmappedInksAndLongRunsStayExact) {
  DotCountState state;
  std::array<int32_t, 256> map;
  map.fill(-1);
  map[7] = 1; // halftone ink 7 -> row 1; ink 9 stays unmapped
  std::vector<uint64_t> counts(6, 0);
  ASSERT_EQ(state.Setup(counts.data(), nullptr, 2, map.data(), 2, nullptr), TROV_OK);
  // Two inks, 1000 bytes each: far beyond what one packed sum holds.
  std::vector<uint8_t> line(2000, 0xFF);
  const uint8_t* lines[] = {line.data(), line.data()};
  const uint8_t ids[] = {9, 7};
  state.Counter()->CountLines(lines, 2, 2, ids, 1, 1000, 1000, counts.data());
  EXPECT_EQ(counts, (std::vector<uint64_t>{0, 0, 0, 0, 0, 8000}));
}

TEST(DotCounter, SetupRefusals) {
  DotCountState state;
  std::array<int32_t, 256> map{};
  uint64_t counts[3] = {};
  EXPECT_EQ(state.Setup(nullptr, nullptr, 2, map.data(), 1, nullptr), TROV_ERR_PARAM);
  EXPECT_EQ(state.Setup(counts, nullptr, 4, map.data(), 1, nullptr), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(state.Setup(counts, nullptr, 1, nullptr, 1, nullptr), TROV_ERR_PARAM);
  ASSERT_NE(state.Counter(), nullptr); // the rest was still done
  EXPECT_EQ(state.Counter()->CountsPerInk(), 1);
}

TEST(DotCounter, PageEndScalesTheBandCounts) {
  struct Case {
    uint32_t numerator, divisor;
    double a, b;
    uint64_t band, expected;
  } cases[] = {
      {1, 1, 1.0, 1.0, uint64_t{1} << 60, uint64_t{1} << 60}, // unscaled: exact
      {3, 2, 1.0, 1.0, 5, 8},                                  // 7.5 rounds up
      {1, 1, 2.0, 2.0, 5, 20},                                 // skip 1: (1 + 1)^2
      {1, 3, 1.0, 1.0, 4, 1},                                  // 1.33 rounds down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    DotCountAdjust adjust;
    adjust.factor[0] = c.numerator;
    adjust.divisor = c.divisor;
    adjust.scaleX = c.a;
    adjust.scaleY = c.b;
    std::array<int32_t, 256> map{};
    std::vector<uint64_t> page{1, 1, 1}, band{c.band, 0, c.band};
    DotCountState state;
    ASSERT_EQ(state.Setup(page.data(), band.data(), 2, map.data(), 1, &adjust), TROV_OK);
    state.EndPage();
    EXPECT_EQ(page, (std::vector<uint64_t>{1 + c.expected, 1, 1 + c.expected}));
  }
  // Without band counts nothing is added.
  std::array<int32_t, 256> map{};
  std::vector<uint64_t> page{4};
  DotCountState state;
  ASSERT_EQ(state.Setup(page.data(), nullptr, 1, map.data(), 1, nullptr), TROV_OK);
  state.EndPage();
  EXPECT_EQ(page[0], 4u);
}

class StageDotCount : public DotCountFixture {
protected:
  // One page of the bands through the stage with output mode 2 (dot counts only).
  std::vector<uint64_t> CountPage(int32_t bits, bool bandCounts, std::vector<RandomBand>& bands) {
    BuildDotCountStore(bits, bandCounts);
    Page();
    SetInt(outid::kOutputMode, 2);
    auto s = MakeStage();
    EXPECT_EQ(Init(*s), TROV_OK) << log_.LastError();
    EXPECT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
    for (RandomBand& band : bands) EXPECT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
    EXPECT_EQ(s->EndPage(0, 0), TROV_OK) << log_.LastError();
    EXPECT_EQ(s->EndJob(), TROV_OK);
    return Counts();
  }
};

TEST_F(StageDotCount, BandsCountAsThePerPixelReference) {
  struct Case {
    int32_t bits, heads, sets;
    bool bandCounts;
  } cases[] = {
      {1, 1, 1, true}, {2, 1, 1, true}, {1, 2, 1, false}, {2, 2, 1, false},
      {2, 1, 3, true}, // of three sets the first two are counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.heads << " heads " << c.sets << " sets");
    std::vector<RandomBand> bands(3);
    for (size_t b = 0; b < bands.size(); ++b)
      bands[b].Build(static_cast<uint32_t>(b * 17 + c.bits + c.heads * 5), c.sets, 5 + static_cast<int32_t>(b),
                     13 + static_cast<int32_t>(b) * 50, c.heads);
    const std::vector<uint64_t> got = CountPage(c.bits, c.bandCounts, bands);
    const size_t per = c.bits == 1 ? 1 : 3;
    ASSERT_EQ(got.size(), 4 * per);
    const size_t counted = c.sets == 1 ? 1 : static_cast<size_t>(c.sets - 1);
    for (int32_t ink = 0; ink < 4; ++ink) {
      std::array<uint64_t, 4> want{};
      for (const RandomBand& band : bands) {
        const auto n = band.Reference(c.bits, ink, counted);
        for (size_t v = 0; v < 4; ++v) want[v] += n[v];
      }
      for (size_t v = 0; v < per; ++v) EXPECT_EQ(got[static_cast<size_t>(ink) * per + v], want[v + 1]) << ink;
    }
  }
}

TEST_F(StageDotCount, CountsFollowTheOutputSetAndSkipItsAbsentInks) {
  BuildDotCountStore(1, true, [](testkit::PagePmiValues& v) { v.halftoneOutInks = {203, 201, 200}; });
  Page();
  SetInt(outid::kOutputMode, 2);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
  std::vector<uint8_t> planes(4 * 2, 0);
  planes[0] = 0x01; // ink 200: 1 dot
  planes[2] = 0x03; // ink 201: 2 dots
  planes[4] = 0x07; // ink 202: not in the set
  planes[6] = 0x0F; // ink 203: beyond the set's three inks
  HalftoneBandResult r;
  ASSERT_TRUE(r.Resize(1, 1, 1));
  r.lineNum = 1;
  HTIF_DO_OUTPUT& o = r.sets[0].groupOutputs[0];
  o.outputData = planes.data();
  o.outputLineNum = 1;
  o.outputLineSize = 8;
  o.inkNum = 4;
  o.inkOffset = 2;
  ASSERT_EQ(s->OutputBand(r, 4, printInks_.data(), 0), TROV_OK);
  ASSERT_EQ(s->EndPage(0, 0), TROV_OK);
  EXPECT_EQ(Counts(), (std::vector<uint64_t>{0, 2, 1}));
  EXPECT_EQ(Counts(outid::kBandDotCounts), (std::vector<uint64_t>{0, 2, 1}));
}

TEST_F(StageDotCount, SetUpRefusals) {
  struct Case {
    const char* what;
    std::function<void()> tweak;
    TrovResult code;
    const char* message;
  } cases[] = {
      {"three bits", [this] { SetInt(1568, 3); }, TROV_ERR_INTERNAL,
       "dotcount initialize error(not support bit_per_color)\n"},
      {"21 output inks", [this] { SetInts(1596, std::vector<int32_t>(21, 200)); },
       TROV_ERR_PARAM_OUTRANGE, ""},
      {"21 factors", [this] { SetInts(outid::kCountFactors, std::vector<int32_t>(21, 1)); },
       TROV_ERR_PARAM_OUTRANGE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildDotCountStore(2);
    Page();
    SetInt(outid::kOutputMode, 2);
    c.tweak();
    log_.ClearLastError();
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), c.code);
    EXPECT_EQ(log_.LastError(), c.message);
  }
}

TEST_F(StageDotCount, AnOutputWithLinesButNoInksIsAnInternalError) {
  BuildDotCountStore(2);
  Page();
  SetInt(outid::kOutputMode, 2);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK);
  RandomBand band;
  band.Build(1, 1, 2, 4, 1);
  band.result.sets[0].groupOutputs[0].inkNum = 0;
  EXPECT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_ERR_INTERNAL);
  EXPECT_EQ(log_.LastError(), "Internal Error: output ink num = 0\n");
}

} // namespace
} // namespace pipeline::test
