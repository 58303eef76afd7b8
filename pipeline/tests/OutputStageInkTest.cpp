// The output stage's page dot counts reaching the ink consumption module (the fake and the real
// libinkmeter), its own ink amount from the droplet sizes, and the ink amount value over pages.
#include <numeric>

#include "Ct3OutputStage.h"
#include "DotCountFixture.h"
#include "testkit/InkResourceWriter.h"

namespace pipeline::test {
namespace {

class OutputStageInk : public DotCountFixture {
protected:
  void Build(int32_t bits, bool client) {
    BuildDotCountStore(bits);
    Page();
    SetInt(outid::kInkAmountCalc, 1); // also output mode 1
    ink_.Reset();
    if (client) {
      SetPath(paramid::kInkMeterModulePath, FAKE_INKMETER_PATH);
      SetPath(paramid::kInkMeterResourcePath, dir_.Write("ink.res", std::vector<uint8_t>{1}));
    }
  }
  // A band whose ink plane `ink` holds `pixels` pixels of `value` (2 bits) or set bits (1 bit).
  static RandomBand Dots(int32_t bits, int32_t ink, int32_t pixels, uint8_t value = 3) {
    RandomBand band;
    band.Build(1, 1, 1, 64, 1);
    std::vector<uint8_t>& d = band.data[0];
    std::fill(d.begin(), d.end(), 0);
    const int32_t perByte = 8 / bits;
    for (int32_t p = 0; p < pixels; ++p)
      d[static_cast<size_t>(ink * 64 + p / perByte)] |=
          static_cast<uint8_t>((bits == 1 ? 1 : value) << (8 - bits - (p % perByte) * bits));
    return band;
  }
  // A job of one page per band.
  void RunPages(OutputStage& s, std::vector<RandomBand>& pages) {
    ASSERT_EQ(s.StartJob(), TROV_OK) << log_.LastError();
    for (RandomBand& band : pages) {
      band.Rebind();
      ASSERT_EQ(StartPage(s), TROV_OK) << log_.LastError();
      ASSERT_EQ(s.OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK) << log_.LastError();
      ASSERT_EQ(s.EndPage(1, 0), TROV_OK) << log_.LastError();
    }
    ASSERT_EQ(s.EndJob(), TROV_OK) << log_.LastError();
  }

  testkit::FakeModule ink_{FAKE_INKMETER_PATH};
};

TEST_F(OutputStageInk, PageCountsReachTheModuleAndItsAmountsComeBack) {
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "through 1318" : "straight");
    Build(2, true);
    ink_.SetSetting("valueCount", 4);
    if (mapped) SetInts(paramid::kInkMeterChannelMap2, {3, 2, -1, 0, 1});
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK) << log_.LastError();
    std::vector<RandomBand> pages{Dots(2, 1, 7, 1)};
    RunPages(*s, pages);
    const auto add = ink_.CallsOf("SvAddDotCount");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].args[0], 4);
    EXPECT_EQ(add[0].args[1], 7);
    EXPECT_EQ(Ints(outid::kInkAmount), mapped ? (std::vector<int32_t>{40, 0, 20, 10}) // 1318: j -> k
                                              : (std::vector<int32_t>{10, 20, 30, 40}));
    ASSERT_EQ(s->Terminate(), TROV_OK);
    const std::vector<std::string> names = ink_.CallNames();
    std::vector<std::string> want{"SvStartPage", "SvAddDotCount", "SvEndPage", "SvEndJob", "SvGetValue"};
    if (mapped) want.push_back("SvGetValue"); // the channel count first
    want.push_back("SvDeleteInstance");
    ASSERT_GE(names.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(want.size()), names.end()), want);
    EXPECT_EQ(names.front(), "SvCreateInstance");
  }
}

// The command-language stage takes the job's amounts in the module's own channel order: value
// 1318, which reorders them for the other stages, is not asked.
struct Ct3InkProbe : Ct3OutputStage {
  using OutputStageBase::CreateInkConsumptionClient;
  using Ct3OutputStage::ReadJobInkAmounts;
};

TEST_F(OutputStageInk, TheCommandLanguageStageTakesTheModulesOwnChannelOrder) {
  Build(2, true);
  ink_.SetSetting("valueCount", 4);
  SetInts(paramid::kInkMeterChannelMap2, {3, 2, -1, 0, 1});
  Ct3InkProbe s;
  s.SetParamStore(&store_);
  s.SetLogger(&log_);
  s.SetPageRecords(&set_);
  ASSERT_EQ(s.CreateInkConsumptionClient(), TROV_OK) << log_.LastError();
  std::vector<int32_t> amounts(4, -1);
  ASSERT_EQ(s.ReadJobInkAmounts(amounts.data(), 4), TROV_OK) << log_.LastError();
  EXPECT_EQ(amounts, (std::vector<int32_t>{10, 20, 30, 40}));
  const std::vector<std::string> names = ink_.CallNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()), (std::vector<std::string>{"SvEndJob", "SvGetValue"}))
      << "one read, no channel count first";
}

TEST_F(OutputStageInk, OwnAmountFromTheDropletSizes) {
  struct Case {
    const char* what;
    int32_t bits, pixels, skip;
    std::vector<int32_t> droplets; // of ink 0
    int32_t expected;
  } cases[] = {
      {"2 bits, value 3 weighs d0", 2, 100, 0, {5000000, 7, 9}, (50 + 5) / 10},
      {"2 bits, small product counts 10", 2, 100, 0, {1, 1, 1}, (10 + 5) / 10},
      // Skip 1: the counts are scaled by 2 x 2 at page end, and the formula squares 2 again.
      {"2 bits, skip 1", 2, 100, 1, {5000000, 7, 9}, (4 * 4 * 50 + 5) / 10},
      {"1 bit, small product counts 10", 1, 3, 0, {100}, 1},
      {"1 bit", 1, 200, 0, {1000000}, (20 + 5) / 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.bits, false);
    if (c.skip != 0) {
      SetInt(outid::kInkAmountCalc, 2); // the skip count holds in mode 2
      SetInt(1300, c.skip);
    }
    Page();
    std::vector<int32_t> droplets(c.droplets);
    droplets.resize(c.droplets.size() * 4, 1000);
    SetInts(outid::kDropletSize, droplets);
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    std::vector<RandomBand> pages{Dots(c.bits, 0, c.pixels)};
    RunPages(*s, pages);
    EXPECT_EQ(Ints(outid::kInkAmount), (std::vector<int32_t>{c.expected, 0, 0, 0}));
  }
}

TEST_F(OutputStageInk, AmountsAccumulateOrRestartByPageMode) {
  struct Case {
    int32_t pageMode, resetRule;
    int32_t expected;
  } cases[] = {{0, 0, 5}, {0, 2, 10}, {1, 0, 10}, {2, 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.pageMode << " 1307 " << c.resetRule);
    Build(2, false);
    SetInt(paramid::kPageMode, c.pageMode);
    SetInt(outid::kInkAmountReset, c.resetRule);
    SetInts(outid::kDropletSize, std::vector<int32_t>(12, 5000000));
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    std::vector<RandomBand> pages{Dots(2, 2, 100), Dots(2, 2, 100)};
    RunPages(*s, pages);
    EXPECT_EQ(Ints(outid::kInkAmount)[2], c.expected);
  }
  // Ink consumption off: the amounts are cleared.
  Build(2, false);
  SetInt(outid::kInkAmountCalc, 0);
  SetInts(outid::kInkAmount, {1, 2, 3, 4});
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  EXPECT_TRUE(Ints(outid::kInkAmount).empty());
}

TEST_F(OutputStageInk, HandOverRefusals) {
  struct Case {
    const char* what;
    std::function<void()> tweak;
    std::string message;
  } cases[] = {
      {"droplet count", [this] { SetInts(outid::kDropletSize, {1, 2, 3}); }, "droplet_size_num error (3).\n"},
      {"no droplets", [] {}, "IDS32_PRT_INK_DROPLET_SIZE pointer error.\n"},
      {"short amounts", [this] { SetInt(outid::kInkAmountReset, 2); }, "KXIDS32_J_INKAMOUNT_DATA data size error(2).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(2, false);
    c.tweak();
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    if (std::string(c.what) == "short amounts") SetInt(paramid::kPageMode, 1);
    ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
    if (std::string(c.what) == "short amounts") SetInts(outid::kInkAmount, {0, 0});
    log_.ClearLastError();
    EXPECT_EQ(s->EndPage(1, 0), TROV_ERR_INTERNAL);
    EXPECT_EQ(log_.LastError(), c.message);
  }
}

TEST_F(OutputStageInk, BandAreasWidenThePageExtent) {
  Build(2, true);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK);
  s->AddBandArea(AreaInfo{{0, 0, 100, 8}, {4, 2, 50, 8}});
  s->AddBandArea(AreaInfo{{0, 8, 100, 16}, {2, 3, 40, 6}});
  s->AddBandArea(AreaInfo{{0, 16, 100, 24}, {-1, -1, -1, -1}}); // unclipped
  const InkPageExtent e = s->InkClient()->Extent();
  EXPECT_EQ((std::array<int32_t, 4>{e.left, e.top, e.right, e.bottom}), (std::array<int32_t, 4>{2, 2, 50, 8}));
  ASSERT_EQ(StartPage(*s), TROV_OK); // the next page starts unset
  EXPECT_EQ(s->InkClient()->Extent().left, -1);
}

TEST_F(OutputStageInk, AFailedTerminateLeavesTheReleaseToTheDestructor) {
  Build(2, true);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ink_.SetResult("SvDeleteInstance", 0, SV_ERR_OTHER);
  EXPECT_EQ(s->Terminate(), 0x7FC00000u);
  s.reset(); // deletes the instance on its second try
  EXPECT_EQ(ink_.CallsOf("SvDeleteInstance").size(), 2u);
}

TEST_F(OutputStageInk, ClientCreationNeedsItsResourcePath) {
  Build(2, false);
  SetPath(paramid::kInkMeterModulePath, FAKE_INKMETER_PATH);
  auto s = MakeStage();
  EXPECT_EQ(Init(*s), TROV_ERR_PARAM);
  EXPECT_EQ(log_.LastError(), "Ink consumption calculation resoource path is NULL\n");
}

// The real module weighs what the client hands as [3i+0] (value-1 pixels) under dot key |3 and
// [3i+2] (value-3 pixels) under key |1.
TEST_F(OutputStageInk, RealModuleWeighsValueThreeDotsWithKeyOne) {
  testkit::InkResourceWriter w;
  w.Int32(SVIDS32_SV_INK_LIST, {200, 201, 202, 203})
      .Int32(SVIDS32_SV_VSD_LIST, {1})
      .Int32(SVIDS32_SV_DOT_KEY_LIST, {0x101, 0x102, 0x103})
      .Float64(SVIDS32_SV_DOT_WEIGHT, {1e7, 1e7, 1e7, 1e7, 1e6, 1e6, 1e6, 1e6, 1e5, 1e5, 1e5, 1e5})
      .Int32(SVIDS32_SV_OPERATION_LIST, {0x8001})
      .Int32(SVIDS32_SV_INK_OP_MULTIPLIER, {1})
      .Float64(SVIDS32_SV_INK_DENSITY, {1.0, 1.0, 1.0, 1.0})
      .Int32(SVIDS32_SV_PRINT_UNIT_LIST, {1})
      .Int32(SVIDS32_SV_UNIT_SCAN_KEY, {0})
      .Float64(SVIDS32_SV_SCAN_TIME_TABLE, {1.0})
      .Float64(SVIDS32_SV_EXTRA_SCANS_REAL, {1.0})
      .Int32(SVIDS32_SV_FEED_DOTS, {360})
      .Int32(SVIDS32_SV_FEED_RESOLUTION, {720});
  struct Case {
    uint8_t value;
    int32_t expected; // hundredths of a millilitre: 100 dots x weight / 1e9 x 100
  } cases[] = {{3, 100}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    Build(2, true);
    SetPath(paramid::kInkMeterModulePath, INKMETER_PATH);
    ASSERT_TRUE(w.Write(dir_.Path() + "/real.res"));
    SetPath(paramid::kInkMeterResourcePath, dir_.Path() + "/real.res");
    SetInt(paramid::kPrintUnit, 1);
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK) << log_.LastError();
    std::vector<RandomBand> pages{Dots(2, 1, 100, c.value)};
    RunPages(*s, pages);
    EXPECT_EQ(Ints(outid::kInkAmount), (std::vector<int32_t>{0, c.expected, 0, 0}));
    ASSERT_EQ(s->Terminate(), TROV_OK) << log_.LastError();
  }
}

} // namespace
} // namespace pipeline::test
