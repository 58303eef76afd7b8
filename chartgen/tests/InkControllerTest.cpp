#include "CInkAmountDovricController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ChartTestSupport.h"
#include "ControllerCodes.h"
#include "FakePipeline.h"

namespace {

using charttest::FakePipeline;
using namespace chartgen;

constexpr uint32_t kWidth = 2000; // three patches end at column 1909
constexpr uint32_t kHeight = 40;  // five bands; with a top offset of 0.05 inch the patches start at row 18

// What the fake answers: four inks in both lists and a pair per ink.
constexpr const char* kInks = "value.315=1,2,3,4\nvalue.206=1,2,3,4\nidf2.sml0=0,30,5,100\nidf2.sml255=0,5,30,0\n";
const std::vector<double> kSmall0 = {0, 30, 5, 100};
const std::vector<double> kSmall255 = {0, 5, 30, 0};

TiffImage Canvas(uint32_t width, uint32_t height, uint16_t samples, uint8_t seed) {
  TiffImage image;
  image.width = width;
  image.height = height;
  image.samplesPerPixel = samples;
  image.bitsPerSample = 8;
  image.xResolution = image.yResolution = 360.0f;
  image.stripCount = 1;
  image.stripSize = width * height * samples;
  image.data = chartgen::AllocatePixels(image.stripSize, true);
  for (uint32_t i = 0; i < image.stripSize; ++i) image.data[i] = static_cast<uint8_t>(i * 7 + i / 13 + seed);
  return image;
}

ModeInts LayerMode(int32_t layers) {
  ModeInts mode;
  mode.channelCount = 4;
  mode.layerCount = layers;
  for (size_t i = 0; i < kLayerListCapacity; ++i) mode.colorLayers[i] = mode.whiteLayers[i] = mode.metallicLayers[i] = -1;
  mode.colorLayers[0] = 1;
  return mode;
}

struct InkChart {
  InkChart() {
    chart.chartId = 2;
    tiff.colorTiff = Canvas(kWidth, kHeight, 4, 1);
    tiff.whmsTiff = Canvas(kWidth, kHeight, 1, 2);
    tiff.fyTiff = Canvas(kWidth, kHeight, 1, 3);
    tiff.fpTiff = Canvas(kWidth, kHeight, 1, 4);
  }
  PageRequest Page() {
    PageRequest page;
    page.paperWidth = 44.0;
    page.patchCount = static_cast<int32_t>(idf.size());
    page.idfValues = idf.data();
    page.width = tiff.colorTiff.width;
    page.height = tiff.colorTiff.height;
    page.iniInfo = &ini;
    page.modeInts = &mode;
    page.chart = &chart;
    page.pitch = 0.7833;
    page.tiffInfo = &tiff;
    return page;
  }
  void WhiteAsLayer2Of3() {
    mode = LayerMode(3);
    mode.whiteFlag = 1;
    mode.whiteLayers[0] = 2;
    mode.colorLayers[1] = 3;
  }
  ModeInts mode = LayerMode(1);
  ChartRecord chart;
  std::vector<int32_t> idf{40, 100, 250};
  IniInfo ini;
  TiffInfo tiff;
};

struct ValueCall {
  std::string name;
  std::vector<int64_t> args;
  bool operator==(const ValueCall&) const = default;
};

std::vector<ValueCall> InkValueCalls(const fakebp::Log& log) {
  std::vector<ValueCall> calls;
  for (const fakebp::Call& call : log.calls) {
    if (call.name == "TROV_SetValue" || call.name == "TROV_PrvSetValue") calls.push_back({call.name, call.args});
  }
  return calls;
}

std::unique_ptr<CInkDovricController> Make(bool amount) {
  if (amount) return std::make_unique<CInkAmountDovricController>();
  return std::make_unique<CInkDovricController>();
}

class InkControllerTest : public testing::Test {
protected:
  uint32_t Open(const std::string& settings = kInks, bool amount = false) {
    controller_ = Make(amount);
    controller_->SetTopOffset(0.05);
    return controller_->Open(fake_.Path().c_str(), fake_.Settings(settings).c_str(), fake_.Dir().File("out.prn").c_str());
  }
  // Open, parameters and page, as the main flow makes them.
  void Ready(InkChart& chart, const std::string& settings = kInks, bool amount = false) {
    ASSERT_EQ(Open(settings, amount), 0u);
    ASSERT_EQ(controller_->SetParameters({7, 200, 1, -1, -1, -1, -1}), 0u);
    ASSERT_EQ(controller_->StartPage(chart.Page()), 0u);
  }
  // The rows of band bitmap i over all bands, one after the other.
  std::vector<uint8_t> Sent(size_t bitmap) const {
    std::vector<uint8_t> bytes;
    for (const fakebp::BandCopy& band : fake_.Log().bands) {
      bytes.insert(bytes.end(), band.bytes.at(bitmap).begin(), band.bytes.at(bitmap).end());
    }
    return bytes;
  }
  FakePipeline fake_;
  std::unique_ptr<CInkDovricController> controller_;
};

// The colour canvas as the fake converts it (ink k of a pixel is sample k mod 4), each ink scaled
// by its table: 80 % outside the patches, the patch's IDF inside them.
std::vector<uint8_t> ScaledColour(const InkChart& chart, bool amount, size_t inks = 4) {
  std::map<std::pair<int32_t, size_t>, std::vector<uint8_t>> luts;
  const auto table = [&](int32_t ratio, size_t k, uint8_t v) {
    std::vector<uint8_t>& lut = luts[{ratio, k}];
    if (lut.empty()) {
      lut.resize(256);
      EXPECT_TRUE(amount ? BuildInkAmountLut(ratio, kSmall0[k], kSmall255[k], lut.data())
                         : BuildInkDirectLut(ratio, kSmall0[k], kSmall255[k], lut.data()));
    }
    return lut[v];
  };
  const int32_t x0 = 1064;
  const int32_t top = 18;
  std::vector<uint8_t> expected;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < static_cast<int32_t>(kWidth); ++x) {
      int32_t ratio = 80;
      for (size_t p = 0; p < chart.idf.size(); ++p) {
        const int32_t left = static_cast<int32_t>(p * 0.7833 * 360) + x0;
        const int32_t right = static_cast<int32_t>((p + 1) * 0.7833 * 360) + x0;
        if (static_cast<int32_t>(y) >= top && x >= left && x < right) ratio = chart.idf[p];
      }
      for (size_t k = 0; k < inks; ++k) {
        expected.push_back(table(ratio, k, chart.tiff.colorTiff.data[(y * kWidth + static_cast<uint32_t>(x)) * 4 + k % 4]));
      }
    }
  }
  return expected;
}

TEST(InkControllerOpenTest, CodesAndTheCallsMade) {
  const struct {
    const char* what;
    const char* settings;
    std::string module;
    const char* output;
    uint32_t code;
    std::vector<std::string> calls; // up to and including destruction
  } cases[] = {
      {"opened", "", FAKE_BANDPIPE64_PATH, "out.prn", 0,
       {"TROV_CreateInstance", "TROV_StartJob", "TROV_SetValue", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"no second IDF function", "", FAKE_BANDPIPE64_NO_IDFDATA2_PATH, "out.prn", kCtlNotSupported, {}},
      {"no instance", "fail.TROV_CreateInstance=0x09000000", FAKE_BANDPIPE64_PATH, "out.prn", kCtlCreateInstance,
       {"TROV_CreateInstance"}},
      {"no job", "fail.TROV_StartJob=0x05000000", FAKE_BANDPIPE64_PATH, "out.prn", kCtlStartJob,
       {"TROV_CreateInstance", "TROV_StartJob", "TROV_DeleteInstance"}},
      {"refused job value", "fail.TROV_SetValue=0x04000000", FAKE_BANDPIPE64_PATH, "out.prn", 0,
       {"TROV_CreateInstance", "TROV_StartJob", "TROV_SetValue", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"the extension alone", "", FAKE_BANDPIPE64_PATH, ".prn", kCtlOutputError, {}},
      {"a module lacking a required export", "", FAKE_BANDPIPE64_NO_ENUMPMINDEX_PATH, "out.prn", kCtlModuleError, {}},
  };
  for (const auto& c : cases) {
    for (bool amount : {false, true}) {
      FakePipeline fake(c.module);
      const std::string output = c.output[0] == '.' ? c.output : fake.Dir().File(c.output);
      {
        std::unique_ptr<CInkDovricController> controller = Make(amount);
        EXPECT_EQ(controller->Open(c.module.c_str(), fake.Settings(c.settings).c_str(), output.c_str()), c.code) << c.what;
      }
      EXPECT_EQ(fake.CallNames(), c.calls) << c.what;
      if (c.calls.size() > 2 && c.calls[2] == "TROV_SetValue") {
        EXPECT_EQ(fake.Log().calls[2].args, (std::vector<int64_t>{0x42000409, 0})) << c.what;
      }
    }
  }
}

TEST(InkControllerOpenTest, TheSecondInstanceGetsTheSettingsByAnAbsolutePath) {
  FakePipeline fake;
  fake.Settings("");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(fake.Dir().Path());
  CInkDovricController controller;
  const uint32_t opened = controller.Open(fake.Path().c_str(), "fake.ini", "out.prn");
  std::filesystem::current_path(before);
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(controller.AbsoluteSettingsPath(), fake.Dir().File("fake.ini"));
}

TEST(InkControllerParametersTest, EachValueInOrder) {
  const struct {
    const char* what;
    ParameterRequest request;
    const char* settings;
    uint32_t code;
    std::vector<ValueCall> calls;
  } cases[] = {
      // Neither the bidirectional value nor the private limits.
      {"main flow's values", {3, 200, 1, -1, -1, -1, -1}, "", 0,
       {{"TROV_SetValue", {102, 3}}, {"TROV_SetValue", {106, 0}}}},
      {"every value given", {2, 200, 0, 2, 0, 3, 4}, "", 0,
       {{"TROV_SetValue", {102, 2}},
        {"TROV_SetValue", {106, 0}},
        {"TROV_SetValue", {339, 2}},
        {"TROV_SetValue", {0x42000400, 0}},
        {"TROV_SetValue", {347, 3}},
        {"TROV_SetValue", {346, 4}}}},
      {"zero /RL, no /AQ or /CS", {1, 200, -1, 0, -1, 0, 0}, "", 0,
       {{"TROV_SetValue", {102, 1}}, {"TROV_SetValue", {106, 0}}, {"TROV_SetValue", {339, 0}}}},
      {"refused mode", {102, 200, 1, 5, -1, -1, -1}, "fail.TROV_SetValue=0x04000000", kCtlSetValue,
       {{"TROV_SetValue", {102, 102}}}},
  };
  for (const auto& c : cases) {
    for (bool amount : {false, true}) {
      FakePipeline fake;
      std::unique_ptr<CInkDovricController> controller = Make(amount);
      ASSERT_EQ(controller->Open(fake.Path().c_str(), fake.Settings(c.settings).c_str(), fake.Dir().File("o.prn").c_str()),
                0u);
      FakePipeline reset; // leaves out the job value of Open
      EXPECT_EQ(controller->SetParameters(c.request), c.code) << c.what;
      EXPECT_EQ(InkValueCalls(fake.Log()), c.calls) << c.what << (amount ? " (amount)" : "");
    }
  }
}

struct GroupShape {
  std::vector<int32_t> inks;
  std::vector<int32_t> conversions;
  bool operator==(const GroupShape&) const = default;
};

TEST_F(InkControllerTest, LayeringsGiveTheirImagesConversionsAndGroups) {
  const std::vector<int32_t> out = {1, 2, 3, 4};
  const std::vector<int32_t> w = {218};
  const struct {
    const char* what;
    std::function<void(InkChart&)> setUp;
    std::vector<std::vector<int32_t>> imageCodes; // per image; each image's conversion prints these too
    std::vector<GroupShape> groups;
  } cases[] = {
      {"colour only", [](InkChart&) {}, {out}, {{out, {0}}}},
      {"colour then white on one layer",
       [](InkChart& c) {
         c.mode.whiteFlag = 1;
         c.mode.whiteLayers[0] = 1;
       },
       {out, w}, {{out, {0, 1}}}},
      {"white layer 2 of 3", [](InkChart& c) { c.WhiteAsLayer2Of3(); }, {out, w, out}, {{out, {0}}, {w, {1}}, {out, {2}}}},
      {"white under colour", [](InkChart& c) {
         c.mode = LayerMode(2);
         c.mode.colorLayers[0] = 2;
         c.mode.whiteFlag = 1;
         c.mode.whiteLayers[0] = 1;
       },
       {w, out}, {{w, {0}}, {out, {1}}}},
      {"white over colour", [](InkChart& c) {
         c.mode = LayerMode(2);
         c.mode.whiteFlag = 1;
         c.mode.whiteLayers[0] = 2;
       },
       {out, w}, {{out, {0}}, {w, {1}}}},
      {"two layers, white layer unlisted", [](InkChart& c) { c.mode = LayerMode(2); }, {out}, {{{}, {}}, {{}, {}}}},
  };
  ASSERT_EQ(Open(), 0u);
  for (const auto& c : cases) {
    InkChart chart;
    c.setUp(chart);
    FakePipeline reset;
    ASSERT_EQ(controller_->StartPage(chart.Page()), 0u) << c.what;
    const fakebp::PageCopy& page = fake_.Log().pages.at(0);
    EXPECT_EQ(fake_.CallNames(),
              (std::vector<std::string>{"TROV_GetValue", "TROV_GetValue", "TROV_GetValue", "TROV_StartPage"}));
    EXPECT_EQ(page.base.paper_size_x, 15840) << c.what;
    EXPECT_EQ(page.base.paper_size_y, 182) << c.what;
    ASSERT_EQ(page.images.size(), c.imageCodes.size()) << c.what;
    ASSERT_EQ(page.conversions.size(), c.imageCodes.size()) << c.what;
    for (size_t i = 0; i < page.images.size(); ++i) {
      const fakebp::ImageCopy& image = page.images[i];
      EXPECT_EQ(image.channelCodes, c.imageCodes[i]) << c.what << " " << i;
      EXPECT_EQ(image.info.data_type, 3) << c.what;
      EXPECT_EQ(image.info.bytes_for_next_pixel, static_cast<int32_t>(c.imageCodes[i].size())) << c.what;
      EXPECT_EQ(image.info.image_size_x, 2000);
      EXPECT_EQ(image.info.image_res_y, 360);
      const fakebp::ConversionCopy& conversion = page.conversions[i];
      EXPECT_EQ(conversion.info.image_index, static_cast<int32_t>(i));
      EXPECT_EQ(conversion.inkCodes, c.imageCodes[i]) << c.what;
      EXPECT_EQ(conversion.info.color_reproduction, 4);
      EXPECT_EQ(conversion.info.custom_param_num, 0);
    }
    std::vector<GroupShape> groups;
    for (const fakebp::OutGroupCopy& g : page.groups) groups.push_back({g.inkCodes, g.conversionIndices});
    EXPECT_EQ(groups, c.groups) << c.what;
  }
}

TEST_F(InkControllerTest, AFluorescentChartConvertsEveryImageToTheOutputInks) {
  InkChart chart;
  chart.chart.fluorescentFlag = 1;
  chart.ini.min_paper_size_y = 500; // above height + 142
  ASSERT_EQ(Open("value.315=1,2,228,227\nvalue.206=1,2,228,227\n"), 0u);
  ASSERT_EQ(controller_->StartPage(chart.Page()), 0u);
  const fakebp::PageCopy& page = fake_.Log().pages.at(0);
  EXPECT_EQ(page.base.paper_size_y, 500);
  ASSERT_EQ(page.images.size(), 3u);
  EXPECT_EQ(page.images[1].channelCodes, std::vector<int32_t>{228});
  EXPECT_EQ(page.images[2].channelCodes, std::vector<int32_t>{227});
  for (const fakebp::ConversionCopy& c : page.conversions) EXPECT_EQ(c.inkCodes, (std::vector<int32_t>{1, 2, 228, 227}));
  EXPECT_EQ(page.groups.at(0).conversionIndices, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(InkControllerTest, PagesTheControllerCannotDescribeAreRefused) {
  const struct {
    const char* what;
    const char* settings;
    std::function<void(InkChart&)> setUp;
    uint32_t code;
    const char* stderrText;
    int startPages;
  } cases[] = {
      {"metallic ink", kInks, [](InkChart& c) { c.mode.metallicFlag = 1; }, kCtlNotSupported,
       "Metallic ink is not supported yet.\n", 0},
      {"output inks not counted first", "value.206=1\n", [](InkChart&) {}, kCtlNotSupported, "", 0},
      {"more list inks than output inks", "value.315=1,2\nvalue.206=1,2,3\n", [](InkChart&) {}, kCtlNotSupported, "", 0},
      {"a refused value read", "value.315=1,2\nvalue.206=1,2\nfail.TROV_GetValue=0x04000000\n", [](InkChart&) {},
       kCtlNotSupported, "", 0},
      {"more output inks than a list holds", "value.315=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21\n",
       [](InkChart&) {}, kCtlNotSupported, "", 0},
      {"fluorescent chart with colour as layer 2", kInks,
       [](InkChart& c) {
         c.chart.fluorescentFlag = 1;
         c.mode.colorLayers[0] = 2;
       },
       kCtlNotSupported, "", 0},
      {"four layers", kInks, [](InkChart& c) { c.mode.layerCount = 4; }, kCtlStartPage, "", 0},
      {"three layers without white as layer 2", kInks, [](InkChart& c) { c.mode = LayerMode(3); }, kCtlStartPage, "", 0},
      {"the pipeline refuses the page", "value.315=1\nvalue.206=1\nfail.TROV_StartPage=0x03000000\n", [](InkChart&) {},
       kCtlStartPage, "", 1},
  };
  for (const auto& c : cases) {
    FakePipeline fake;
    CInkDovricController controller;
    ASSERT_EQ(controller.Open(fake.Path().c_str(), fake.Settings(c.settings).c_str(), fake.Dir().File("o.prn").c_str()), 0u);
    InkChart chart;
    c.setUp(chart);
    uint32_t code = 0;
    EXPECT_EQ(charttest::StderrOf([&] { code = controller.StartPage(chart.Page()); }), c.stderrText) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(fake.Count("TROV_StartPage"), c.startPages) << c.what;
  }
}

TEST_F(InkControllerTest, ColourChartGoesThroughTheSecondInstanceAndOutInScaledBands) {
  for (bool amount : {false, true}) {
    InkChart chart;
    Ready(chart, std::string(kInks) + "copy_band_bytes=1\nspool_bytes=100\n", amount);
    FakePipeline reset;
    ASSERT_EQ(controller_->OutputBands(chart.Page()), 0u);
    const std::vector<fakebp::Call>& calls = fake_.Log().calls;
    std::vector<std::string> second;
    const void* secondHandle = calls.at(1).handle;
    for (const fakebp::Call& call : calls) {
      if (call.handle == secondHandle) second.push_back(call.name);
    }
    EXPECT_EQ(second, (std::vector<std::string>{"TROV_CreateInstance", "TROV_CreateInstance2", "TROV_SetValue",
                                                "TROV_StartJob", "TROV_StartPage", "TROV_PrvGetIDFData1",
                                                "TROV_PrvGetIDFData2", "TROV_EndPage", "TROV_EndJob",
                                                "TROV_DeleteInstance"}));
    EXPECT_NE(secondHandle, controller_->Handle());
    EXPECT_EQ(calls.at(1).args, std::vector<int64_t>{0}); // spool type 0
    EXPECT_EQ(calls.at(2).args, (std::vector<int64_t>{102, 7}));
    // The whole canvas as one run into a buffer without a line stride.
    EXPECT_EQ(calls.at(5).args, (std::vector<int64_t>{0, 0, 4 * 2000 * 40, 0}));
    // The null sink took the second instance's page end.
    EXPECT_EQ(fake_.Log().spooledBytes, 100u);
    EXPECT_EQ(fake_.Log().refusedBlocks, 0);

    const fakebp::PageCopy& page = fake_.Log().pages.at(0);
    ASSERT_EQ(page.images.size(), 1u);
    EXPECT_EQ(page.images[0].info.data_type, 2);
    EXPECT_EQ(page.images[0].channelCodes, std::vector<int32_t>{51});
    EXPECT_EQ(page.images[0].info.bytes_for_next_pixel, 4);
    EXPECT_EQ(page.groups.at(0).inkCodes, (std::vector<int32_t>{1, 2, 3, 4}));

    const std::vector<fakebp::BandCopy>& bands = fake_.Log().bands;
    ASSERT_EQ(bands.size(), 5u);
    for (size_t k = 0; k < bands.size(); ++k) {
      ASSERT_EQ(bands[k].areas.size(), 1u);
      const TROV_RECT& r = bands[k].areas[0].band_rect;
      EXPECT_EQ(r.left, 0);
      EXPECT_EQ(r.top, static_cast<int32_t>(8 * k));
      EXPECT_EQ(r.right, 2000);
      EXPECT_EQ(r.bottom, static_cast<int32_t>(8 * k + 8));
      EXPECT_EQ(bands[k].areas[0].clip_rect.top, -1);
      ASSERT_EQ(bands[k].bitmaps.size(), 1u);
      EXPECT_EQ(bands[k].bitmaps[0].bytes_for_next_line, 4 * 2000);
      EXPECT_EQ(bands[k].bitmaps[0].area_info_index, 0);
    }
    EXPECT_EQ(Sent(0), ScaledColour(chart, amount)) << (amount ? "amount" : "direct");
  }
}

TEST_F(InkControllerTest, ThreeLayersSendTheColourImageTwiceScaledOnceAndWhiteWithMarginTablesOnly) {
  InkChart chart;
  chart.WhiteAsLayer2Of3();
  Ready(chart, "value.315=1,2,218,4\nvalue.206=1,2,218,4\nidf2.sml0=0,30,5,100\nidf2.sml255=0,5,30,0\ncopy_band_bytes=1\n");
  FakePipeline reset;
  ASSERT_EQ(controller_->OutputBands(chart.Page()), 0u);
  const fakebp::PageCopy& second = fake_.Log().pages.at(0);
  ASSERT_EQ(second.images.size(), 3u);
  EXPECT_EQ(second.images[1].channelCodes, std::vector<int32_t>{218});
  EXPECT_EQ(second.images[1].info.data_type, 3);
  EXPECT_EQ(second.groups.size(), 3u); // the main instance's
  const fakebp::BandCopy& first = fake_.Log().bands.at(0);
  ASSERT_EQ(first.bitmaps.size(), 3u);
  EXPECT_EQ(first.bitmaps[0].p_bits, first.bitmaps[2].p_bits);
  EXPECT_EQ(first.bitmaps[1].bytes_for_next_line, 2000);
  EXPECT_NE(first.bitmaps[1].p_bits, chart.tiff.whmsTiff.data.get()); // a copy

  EXPECT_EQ(Sent(0), ScaledColour(chart, false));
  // White is ink 2 of the list; its image keeps the patch areas as they were.
  uint8_t margin[256];
  ASSERT_TRUE(BuildInkDirectLut(80, 5, 30, margin));
  const std::vector<uint8_t> white = Sent(1);
  ASSERT_EQ(white.size(), size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t in = chart.tiff.whmsTiff.data[y * kWidth + x];
      const bool patch = y >= 18 && x >= 1064 && x < 1064 + 845;
      ASSERT_EQ(white[y * kWidth + x], patch ? in : margin[in]) << x << "," << y;
    }
  }
}

TEST_F(InkControllerTest, FluorescentCanvasesBecomeTheirInksImages) {
  InkChart chart;
  chart.chart.fluorescentFlag = 1;
  Ready(chart, "value.315=1,2,228,227\nvalue.206=1,2,228,227\ncopy_band_bytes=1\n");
  FakePipeline reset;
  ASSERT_EQ(controller_->OutputBands(chart.Page()), 0u);
  const fakebp::PageCopy& second = fake_.Log().pages.at(0);
  ASSERT_EQ(second.images.size(), 3u);
  EXPECT_EQ(second.images[0].channelCodes, std::vector<int32_t>{51});
  EXPECT_EQ(second.images[1].channelCodes, std::vector<int32_t>{228});
  EXPECT_EQ(second.images[2].channelCodes, std::vector<int32_t>{227});
  ASSERT_EQ(second.groups.size(), 1u);
  EXPECT_EQ(second.groups[0].inkCodes, (std::vector<int32_t>{1, 2, 228, 227}));
  EXPECT_EQ(second.groups[0].conversionIndices, std::vector<int32_t>{0});
  // All pairs are (0, 0): the margin table is 80 % of the identity; patch areas stay.
  const std::vector<uint8_t> pink = Sent(2);
  ASSERT_EQ(pink.size(), size_t{kWidth} * kHeight);
  EXPECT_EQ(pink[5], static_cast<uint8_t>(std::trunc(chart.tiff.fpTiff.data[5] * 0.8 + 0.5)));
  EXPECT_EQ(pink[20 * kWidth + 1100], chart.tiff.fpTiff.data[20 * kWidth + 1100]);
}

TEST_F(InkControllerTest, ALongerOutputInkListFitsThePairArrays) {
  // The pipeline writes a pair per output ink (six) while the tables read four.
  InkChart chart;
  Ready(chart, "value.315=1,2,3,4,5,6\nvalue.206=1,2,3,4\nidf2.sml0=0,30,5,100,9,9\nidf2.sml255=0,5,30,0,9,9\n"
               "copy_band_bytes=1\n");
  ASSERT_EQ(controller_->OutputBands(chart.Page()), 0u);
  EXPECT_EQ(Sent(0), ScaledColour(chart, false));
}

TEST_F(InkControllerTest, FailuresDeleteTheSecondInstanceOnceAndSendNoBand) {
  const struct {
    const char* what;
    std::string settings;
    std::function<void(InkChart&)> spoil;
    uint32_t code;
    int deletes; // of the second instance
  } cases[] = {
      {"second instance refused", "fail2.TROV_CreateInstance2=0x09000000", nullptr, kCtlCreateInstance, 0},
      {"mode refused", "fail2.TROV_SetValue=0x04000000", nullptr, kCtlSetValue, 1},
      {"job refused", "fail2.TROV_StartJob=0x05000000", nullptr, kCtlStartJob, 1},
      {"page refused", "fail2.TROV_StartPage=0x03000000", nullptr, kCtlStartPage, 1},
      {"conversion failed", "fail2.TROV_PrvGetIDFData1=0x7F000000", nullptr, kCtlNotSupported, 1},
      {"pairs failed", "fail2.TROV_PrvGetIDFData2=0x7F000000", nullptr, kCtlNotSupported, 1},
      {"page end failed", "fail2.TROV_EndPage=0x0D000000", nullptr, kCtlEndPage, 1},
      {"job end failed", "fail2.TROV_EndJob=0x7F000000", nullptr, kCtlEndJob, 1},
      {"delete failed", "fail2.TROV_DeleteInstance=0x7F000000", nullptr, kCtlDeleteSecondInstance, 1},
      // a = -1, b = 0 divides by zero at level 254.
      {"a pair the curve cannot take", "idf2.sml0=0,-1\nidf2.sml255=0,0", nullptr, kCtlNotSupported, 1},
      {"a colour canvas over 2^31 - 1 bytes", "",
       [](InkChart& c) {
         c.tiff.colorTiff.width = 40000;
         c.tiff.colorTiff.height = 13422;
       },
       kCtlNotSupported, 1},
      {"a colour canvas short of its size", "", [](InkChart& c) { c.tiff.colorTiff.stripSize -= 1; }, kCtlNotSupported, 1},
      {"patches past the canvas", "", [](InkChart& c) { c.idf.push_back(50); c.idf.push_back(60); }, kCtlNotSupported, 1},
  };
  for (const auto& c : cases) {
    InkChart chart;
    FakePipeline fake;
    CInkDovricController controller;
    controller.SetTopOffset(0.05);
    const std::string settings = std::string(kInks) + c.settings + "\n";
    ASSERT_EQ(controller.Open(fake.Path().c_str(), fake.Settings(settings).c_str(), fake.Dir().File("o.prn").c_str()), 0u);
    ASSERT_EQ(controller.StartPage(chart.Page()), 0u) << c.what;
    if (c.spoil) c.spoil(chart);
    EXPECT_EQ(controller.OutputBands(chart.Page()), c.code) << c.what;
    int deletes = 0;
    for (const fakebp::Call& call : fake.Log().calls) {
      deletes += call.name == "TROV_DeleteInstance" && call.handle != controller.Handle();
    }
    EXPECT_EQ(deletes, c.deletes) << c.what;
    EXPECT_EQ(fake.Count("TROV_BandOut"), 0) << c.what;
  }
}

TEST_F(InkControllerTest, AFluorescentChartWhoseConversionWritesOtherThanTheListIsRefused) {
  // Five output inks per pixel into a buffer of four per pixel: refused before the conversion.
  InkChart chart;
  chart.chart.fluorescentFlag = 1;
  Ready(chart, "value.315=1,2,228,227,5\nvalue.206=1,2,228,227\n");
  EXPECT_EQ(controller_->OutputBands(chart.Page()), kCtlNotSupported);
  EXPECT_EQ(fake_.Count("TROV_PrvGetIDFData1"), 0);
  EXPECT_EQ(fake_.Count("TROV_DeleteInstance"), 1);
}

TEST_F(InkControllerTest, AFailedBandStopsTheBands) {
  InkChart chart;
  Ready(chart, std::string(kInks) + "fail.TROV_BandOut=0x0D000000\n");
  EXPECT_EQ(controller_->OutputBands(chart.Page()), kCtlInkBandOut);
  EXPECT_EQ(fake_.Count("TROV_BandOut"), 1);
}

TEST_F(InkControllerTest, CanvasAssertionsStopTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const struct {
    const char* expression;
    std::function<void(InkChart&)> spoil;
  } cases[] = {
      {"tiffInfo\\.colorTiff\\.bitsPerSample == 8", [](InkChart& c) { c.tiff.colorTiff.bitsPerSample = 16; }},
      {"channelCount == 4", [](InkChart& c) { c.tiff.colorTiff.samplesPerPixel = 3; }},
      {"tiffInfo\\.whmsTiff\\.height >= height", [](InkChart& c) {
         c.WhiteAsLayer2Of3();
         c.tiff.whmsTiff.height = 39;
       }},
      {"0 <= whInkIndex && whInkIndex < m_inInkSets\\.size\\(\\)", [](InkChart& c) { c.WhiteAsLayer2Of3(); }},
  };
  for (const auto& c : cases) {
    InkChart chart;
    c.spoil(chart);
    EXPECT_EXIT(
        {
          Ready(chart);
          controller_->OutputBands(chart.Page());
        },
        testing::ExitedWithCode(static_cast<uint8_t>(-99)),
        std::string("^Failed\\.\nFile: DovricController\\.cpp\nLine: [0-9]+\nExpression: ") + c.expression + "$");
  }
}

} // namespace
