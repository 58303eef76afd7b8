// The records the controller creates its engines with, the white-print values it sends, the
// ink limits it applies to gathered rows and the CCC masks on produced rows, seen through an
// engine that records what it is given.
#include <gtest/gtest.h>

#include <random>

#include "HalftoneController.h"
#include "SampleConversion.h"
#include "StubEngine.h"
#include "common/ToneTables.h"

namespace halftone {
namespace {

using dotscreentest::SampleConversion;

struct Seen {
  ControllerImageRecord image{};
  EngineHalftoneRecord halftone{};
  OptionSetting option{};
  std::vector<uint8_t> printerId;
  std::vector<int32_t> setValueKinds;
  int32_t created = 0;
};

// The stub engine, keeping what the controller creates it with and the value kinds it sets.
class RecordingEngine final : public dotscreentest::StubEngine {
public:
  static inline Seen seen;
  int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord* image, const EngineHalftoneRecord* halftone,
                                   const OptionSetting* option, const EngineCallbackSet*, int32_t) override {
    seen.image = *image;
    seen.halftone = *halftone;
    seen.option = *option;
    if (option->printer_id != nullptr) seen.printerId.assign(option->printer_id, option->printer_id + 4);
    ++seen.created;
    return 0;
  }
  int32_t VEX_CPR_SetValue(int32_t kind, const void*) override {
    seen.setValueKinds.push_back(kind);
    return 0;
  }
};

std::unique_ptr<EngineApi> MakeRecording() { return std::make_unique<RecordingEngine>(); }

TrovResult Initialize(SampleConversion& sample, SingleEngineController& controller) {
  RecordingEngine::seen = Seen{};
  controller.SetEngineFactory(MakeRecording);
  return controller.InitializeController(sample.Param());
}

TEST(EngineSetupTest, HorizontalExpansionByResolutionRatio) {
  struct Case {
    int32_t hRes, imageRes, expansion, hSizeMax;
    TrovResult code;
  };
  const int32_t w = dotscreentest::kSampleWidth;
  const Case cases[] = {{720, 360, 2, w, 0},
                        {1080, 720, 1, w * 3 / 2, 0},
                        {360, 720, kHalfExpansion, w, 0},
                        {300, 720, 0, 0, TROV_ERR_PARAM_OUTRANGE}};
  for (const Case& c : cases) {
    SampleConversion sample;
    sample.Store().Int(1566, c.hRes);
    sample.Param()->p_image_info->image_res_x = c.imageRes;
    SingleEngineController controller;
    ASSERT_EQ(Initialize(sample, controller), c.code) << c.hRes;
    if (c.code != 0) {
      EXPECT_STREQ(controller.Message(), "HT: input resolution error\n");
      continue;
    }
    EXPECT_EQ(RecordingEngine::seen.halftone.h_expansion, c.expansion) << c.hRes;
    EXPECT_EQ(RecordingEngine::seen.image.h_size_max, c.hSizeMax) << c.hRes;
  }
}

TEST(EngineSetupTest, CustomParameterOutsideTheAcceptedIdsIsRefused) {
  SampleConversion sample;
  int32_t value = 5;
  TROV_CUSTOM_PARAM custom{624, 1, &value};
  sample.Param()->p_conv_info->custom_param_num = 1;
  sample.Param()->p_conv_info->p_custom_param = &custom;
  SingleEngineController controller;
  EXPECT_EQ(Initialize(sample, controller), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(controller.Message(), "HT: CUSTOM_PARAM ID error\n");
}

TEST(EngineSetupTest, DutiesAreClampedScaledAndRemapped) {
  struct Case {
    const char* name;
    void (*set)(halftonetest::ValueStore&);
    std::vector<int32_t> duties;
  };
  const Case cases[] = {
      {"clamped", [](halftonetest::ValueStore& s) { s.Ints(1555, {5000, -3, 1024, 512}); }, {4096, 0, 1024, 512}},
      {"scaled by 1635",
       [](halftonetest::ValueStore& s) {
         s.Ints(1555, {1000, 1000, 1000, 1000});
         s.Ints(1635, {50, 100, 150, 200});
       },
       {500, 1000, 1500, 2000}},
      {"capped after the offset",
       [](halftonetest::ValueStore& s) {
         s.Ints(1555, {1000, 1000, 1000, 1000});
         s.Ints(1635, {100, 100, 100, 100});
         s.Ints(1667, {100, 2000, 0, 0});
         s.Ints(1666, {4096, 4096, 700, 4096});
       },
       {900, 0, 700, 1000}},
      {"remapped by 1643 and 1644",
       [](halftonetest::ValueStore& s) {
         s.Ints(1555, {100, 200, 300, 400});
         s.Ints(1643, {3, 0, 0, 0});
         s.Ints(1644, {1, 0, 0, 0});
       },
       {400, 200, 300, 400}},
      // Places past the 16 duties are skipped, not written.
      {"remap past the duty places", [](halftonetest::ValueStore& s) {
         std::vector<int32_t> many(24, 100), from(24, 0), flags(24, 1);
         s.Ints(1555, many);
         from[0] = 20;
         s.Ints(1643, from);
         s.Ints(1644, flags);
       },
       {100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SampleConversion sample;
    c.set(sample.Store());
    SingleEngineController controller;
    ASSERT_EQ(Initialize(sample, controller), 0u) << c.name;
    for (size_t i = 0; i < c.duties.size(); ++i)
      EXPECT_EQ(RecordingEngine::seen.option.multi_duty[i], c.duties[i]) << c.name << " " << i;
  }
}

TEST(EngineSetupTest, SelfSizedBlocksMustFitTheirValueAndTheOptionPointsAtTheControllersCopy) {
  {
    SampleConversion sample;
    sample.Store().Bytes(1549, {' ', 3, 7, 8, 9});
    SingleEngineController controller;
    ASSERT_EQ(Initialize(sample, controller), 0u);
    const void* cell = sample.Store().Data(1549);
    EXPECT_NE(static_cast<const void*>(controller.Option(0).printer_id), cell);
    EXPECT_EQ(RecordingEngine::seen.printerId, (std::vector<uint8_t>{' ', 3, 7, 8}));
  }
  const std::vector<std::pair<int32_t, std::vector<uint8_t>>> overruns = {
      {1549, {' ', 9, 1, 2}},        // length 9 + 2 in a value of 4
      {1549, {' ', 0, 1}},           // length 0
      {1549, {'0', 0xFF, 0x7F, 1}},  // 16-bit length
      {1585, {200, 0, 0, 0, 1, 2}},  // calibration table of 200 bytes in 6
      {1587, {2, 0, 4, 0, 1, 2, 3}}, // user colour block of 12 bytes in 7
  };
  for (const auto& [id, bytes] : overruns) {
    SampleConversion sample;
    sample.Store().Bytes(id, bytes);
    SingleEngineController controller;
    EXPECT_EQ(Initialize(sample, controller), TROV_ERR_PARAM_OUTRANGE) << id;
  }
}

TEST(EngineSetupTest, WhitePrintValuesAreSentOnlyWhenSwitchedOn) {
  struct Case {
    int32_t on;
    std::vector<int32_t> kinds;
  };
  for (const Case& c : {Case{0, {}}, Case{1, {1024}}}) {
    SampleConversion sample;
    sample.Store().Int(1597, c.on);
    SingleEngineController controller;
    ASSERT_EQ(Initialize(sample, controller), 0u);
    EXPECT_EQ(RecordingEngine::seen.setValueKinds, c.kinds) << c.on;
  }
  SampleConversion sample;
  sample.Store().Int(1597, 1);
  sample.Store().Ints(1598, std::vector<int32_t>(20, 7)); // past the record's 16 places
  for (int32_t id : {1599, 1600, 1601, 1602}) sample.Store().Int(id, 3);
  SingleEngineController controller;
  ASSERT_EQ(Initialize(sample, controller), 0u);
  EXPECT_EQ(RecordingEngine::seen.setValueKinds, (std::vector<int32_t>{1024, 1025}));
}

TEST(EngineSetupTest, WhitePrintOutputTypeFromEitherValue) {
  struct Case {
    int32_t v1046, v2357, type;
  };
  for (const Case& c : {Case{0, -2, 1}, Case{1, -2, 0}, Case{2, -2, 2}, Case{-2, 1, 0}, Case{-2, 7, 1}, Case{-2, -2, 1}}) {
    SampleConversion sample;
    if (c.v1046 != -2) sample.Store().Int(1046, c.v1046);
    if (c.v2357 != -2) sample.Store().Int(2357, c.v2357);
    EXPECT_EQ(HalftoneController::WhitePrintOutputType(CopyInitParam(sample.Param())), c.type) << c.v1046 << c.v2357;
  }
}

TEST(EngineSetupTest, ChangedColourControlRebuildsTheEngines) {
  SampleConversion sample;
  sample.Store().Ints(1555, {1000, 1000, 1000, 1000});
  SingleEngineController controller;
  ASSERT_EQ(Initialize(sample, controller), 0u);
  uint32_t need = 7;
  controller.CheckReInit(CopyInitParam(sample.Param()), &need);
  EXPECT_EQ(need, 0u);
  sample.Store().Ints(1555, {1000, 900, 1000, 1000});
  controller.CheckReInit(CopyInitParam(sample.Param()), &need);
  EXPECT_EQ(need, 1u);
  sample.Store().Ints(1555, {1000, 1000, 1000, 1000});
  sample.Store().Int(1541, 3);
  controller.CheckReInit(CopyInitParam(sample.Param()), &need);
  EXPECT_EQ(need, 1u);
}

// Ink limits on a controller whose input type reaches the limiter (above 100).
class InkLimitTest : public ::testing::Test {
protected:
  void SetUp() override {
    sample_.Store().Int(1573, 104);
    sample_.Store().Declare(1662, kParamUint8Array);
    sample_.Store().Declare(1663, kParamSint32Array);
    sample_.Store().Declare(1664, kParamUint8Array);
    sample_.Store().Int(1665, 0);
    sample_.Store().Int(1628, 150);
    sample_.Store().Ints(531, sample_.Inks());
  }
  SampleConversion sample_;
  SingleEngineController controller_;
};

TEST_F(InkLimitTest, WithoutLimitedCodesTheInitialisationFails) {
  sample_.Store().Clear(531);
  EXPECT_EQ(Initialize(sample_, controller_), kInternalError);
}

TEST_F(InkLimitTest, PixelsAboveTheLimitAreReducedOthersKept) {
  ASSERT_EQ(Initialize(sample_, controller_), 0u);
  tone::InkLimitTable* limit = controller_.Builder().LimitTable();
  ASSERT_NE(limit, nullptr);
  ASSERT_NE(limit->map, nullptr);
  // Planar rows of four inks, pixel step 1: pixel 0 full in every ink, pixel 1 empty.
  const int32_t width = dotscreentest::kSampleWidth;
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(width, 0));
  for (auto& p : planes) p[0] = 255;
  uint8_t probe[4] = {255, 255, 255, 255};
  const int64_t total = limit->map->Total(probe);
  ASSERT_GT(total, limit->limit);
  const int32_t level = tone::PermilleAt(limit->permille, limit->permilleCount, total);
  const uint8_t* rows[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  ASSERT_EQ(controller_.ApplyInkLimitLine(4, rows, 0, 0, width, 1), 0u);
  for (int32_t b = 0; b < 4; ++b) {
    EXPECT_EQ(planes[b][0], tone::LimitReducedLevel(limit->limitSet, b, level, 255)) << b;
    EXPECT_LT(planes[b][0], 255) << b;
    EXPECT_EQ(planes[b][1], 0) << b;
  }
  // A pixel whose total equals the limit exactly is kept.
  EXPECT_GE(limit->maxLimitedTotal, 1);
  ASSERT_EQ(controller_.StartPage(nullptr), 0u);
  ASSERT_EQ(controller_.EndPage(), 0u);
  const auto* maxTotal = static_cast<const int32_t*>(sample_.Store().Data(1665));
  EXPECT_EQ(*maxTotal, static_cast<int32_t>((limit->maxLimitedTotal * 1000.0 + 0.5) / 65536));
}

TEST_F(InkLimitTest, APixelAtTheLimitIsNotReduced) {
  ASSERT_EQ(Initialize(sample_, controller_), 0u);
  tone::InkLimitTable* limit = controller_.Builder().LimitTable();
  ASSERT_NE(limit, nullptr);
  // Search one ink's level whose total is exactly the limit, or the largest below it.
  uint8_t pixel[4] = {0, 0, 0, 0};
  for (int32_t v = 0; v < 256; ++v) {
    uint8_t p[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0, 0};
    if (limit->map->Total(p) <= limit->limit) pixel[0] = pixel[1] = static_cast<uint8_t>(v);
  }
  std::vector<uint8_t> a{pixel[0]}, b{pixel[1]}, c{0}, d{0};
  const uint8_t* rows[4] = {a.data(), b.data(), c.data(), d.data()};
  ASSERT_EQ(controller_.ApplyInkLimitLine(4, rows, 0, 0, 1, 1), 0u);
  EXPECT_EQ(a[0], pixel[0]);
  EXPECT_EQ(b[0], pixel[1]);
}

// The row loop against the limiter applied pixel by pixel, on random rows above and below it.
TEST_F(InkLimitTest, TheRowLoopEqualsTheLimiterPixelByPixel) {
  ASSERT_EQ(Initialize(sample_, controller_), 0u);
  tone::InkLimitTable* limit = controller_.Builder().LimitTable();
  ASSERT_NE(limit, nullptr);
  const int32_t width = dotscreentest::kSampleWidth;
  std::mt19937 random(9);
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(width));
  for (auto& p : planes)
    for (auto& v : p) v = static_cast<uint8_t>(random() % 3 == 0 ? 255 - random() % 40 : random() % 90);
  std::vector<std::vector<uint8_t>> expected = planes;
  for (int32_t x = 0; x < width; ++x) {
    uint8_t pixel[4] = {expected[0][x], expected[1][x], expected[2][x], expected[3][x]};
    limit->Apply(pixel);
    for (int32_t b = 0; b < 4; ++b) expected[b][x] = pixel[b];
  }
  const int64_t maxTotal = limit->maxTotal;
  limit->maxTotal = 0;
  const uint8_t* rows[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  ASSERT_EQ(controller_.ApplyInkLimitLine(4, rows, 0, 0, width, 1), 0u);
  EXPECT_EQ(planes, expected);
  EXPECT_EQ(limit->maxTotal, maxTotal);
  EXPECT_NE(planes[0], std::vector<uint8_t>(width, 0)); // not all reduced away
}

// A page with a CCC image choosing conversion 0 where its byte is 9.
class CccTest : public ::testing::Test {
protected:
  void Init(std::vector<int32_t> conversions, int32_t bits) {
    Prepare(std::move(conversions), bits);
    ASSERT_EQ(Initialize(sample_, controller_), 0u);
  }
  void Prepare(std::vector<int32_t> conversions, int32_t bits) {
    sample_.Store().Int(1568, bits);
    images_[0] = *sample_.Param()->p_image_info;
    images_[1] = IMAGE_INFO{dotscreentest::kSampleResolution, dotscreentest::kSampleResolution,
                            dotscreentest::kSampleWidth, 8, 4, 1, &cccCode_, 1};
    conversions_ = std::move(conversions);
    values_.assign(conversions_.size(), 9);
    entry_ = CCC{1, static_cast<int32_t>(conversions_.size()), conversions_.data(), values_.data()};
    HTIF_INIT_PARAM* p = sample_.Param();
    p->p_image_info = images_;
    p->image_info_num = 2;
    p->color_conv_ch_info_num = 1;
    p->p_color_conv_ch_info = &entry_;
  }
  SampleConversion sample_;
  SingleEngineController controller_;
  IMAGE_INFO images_[2]{};
  int32_t cccCode_ = 1;
  std::vector<int32_t> conversions_, values_;
  CCC entry_{};
};

TEST_F(CccTest, AnEntryNotNamingTheConversionLeavesTheOutputAlone) {
  Init({3}, 1);
  EXPECT_EQ(controller_.Ccc().active, 0);
}

// The resolutions divide the selection steps: one below 1 is refused, not divided by.
TEST_F(CccTest, AResolutionBelowOneIsOutOfRange) {
  Prepare({0}, 1);
  images_[1].image_res_x = 0;
  EXPECT_EQ(Initialize(sample_, controller_), TROV_ERR_PARAM_OUTRANGE);
}

TEST_F(CccTest, OneBitOutputKeepsOnlySelectedPixels) {
  Init({2, 0}, 1);
  ASSERT_EQ(controller_.Ccc().active, 1);
  const int32_t rowBytes = controller_.outputRowBytesPerInk;
  std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * 2 * 4, 0xFF);
  HTIF_DO_OUTPUT output{};
  output.outputData = out.data();
  output.inkNum = 4;
  output.inkOffset = rowBytes * 2;
  // Source pixels 1 and 9 select; the rest do not.
  std::vector<int32_t> values(dotscreentest::kSampleWidth, 0);
  values[1] = values[9] = 9;
  const int32_t* rows[2] = {values.data(), nullptr};
  ASSERT_EQ(controller_.MaskOutputByCcc(&output, 0, rows, 1), 0u);
  for (int32_t ink = 0; ink < 4; ++ink) {
    const uint8_t* row = out.data() + ink * output.inkOffset;
    EXPECT_EQ(row[0], 0x40) << ink; // pixel 1 of the first byte
    EXPECT_EQ(row[1], 0x40) << ink; // pixel 9
    EXPECT_EQ(row[2], 0x00) << ink;
    EXPECT_EQ(row[rowBytes], 0xFF) << ink; // the second row was not produced
  }
}

} // namespace
} // namespace halftone
