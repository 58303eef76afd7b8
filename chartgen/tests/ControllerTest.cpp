#include "CDovricController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "ChartTestSupport.h"
#include "ControllerCodes.h"
#include "FakePipeline.h"

namespace {

using charttest::FakePipeline;
using namespace chartgen;

TiffImage Canvas(uint32_t width, uint32_t height, uint16_t samples) {
  TiffImage image;
  image.width = width;
  image.height = height;
  image.samplesPerPixel = samples;
  image.bitsPerSample = 8;
  image.stripCount = 1;
  image.stripSize = width * height * samples;
  image.data = chartgen::AllocatePixels(image.stripSize, true);
  return image;
}

ModeInts ColorMode(int32_t channels = 4) {
  ModeInts mode;
  mode.channelCount = channels;
  mode.layerCount = 1;
  for (size_t i = 0; i < kLayerListCapacity; ++i) mode.colorLayers[i] = mode.whiteLayers[i] = mode.metallicLayers[i] = -1;
  mode.colorLayers[0] = 1;
  return mode;
}

// The chart a controller test sends: 10 patches on a canvas just wide enough for them.
struct Chart {
  Chart() {
    for (size_t i = 0; i < kChartListCapacity; ++i) chart.listB[i] = -1;
    chart.chartId = 2;
    chart.listB[0] = 0;
    chart.listB[1] = 2;
    for (int32_t p = 0; p < 10; ++p) idf.push_back(10 * p + 5);
    tiff.colorTiff = Canvas(kWidth, 100, 4);
    tiff.whmsTiff = Canvas(kWidth, 100, 1);
    tiff.fyTiff = Canvas(kWidth, 100, 1);
    tiff.fpTiff = Canvas(kWidth, 100, 1);
  }
  PageRequest Page() {
    PageRequest page;
    page.paperWidth = 44.0;
    page.whMsIdf = 77;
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
  static constexpr uint32_t kWidth = 3900; // the last patch ends at 3883
  ModeInts mode = ColorMode();
  ChartRecord chart;
  std::vector<int32_t> idf;
  IniInfo ini;
  TiffInfo tiff;
};

class ControllerTest : public testing::Test {
protected:
  uint32_t Open(const std::string& settings = "", const char* output = nullptr) {
    out_ = fake_.Dir().File("out.prn");
    return controller_.Open(fake_.Path().c_str(), fake_.Settings(settings).c_str(), output ? output : out_.c_str());
  }
  FakePipeline fake_;
  std::string out_;
  CDovricController controller_;
};

TEST(ControllerOpenTest, CodesAndTheCallsMade) {
  const struct {
    const char* settings;
    std::string module;
    const char* output;
    uint32_t code;
    std::vector<std::string> calls; // up to and including destruction
  } cases[] = {
      {"", FAKE_BANDPIPE64_PATH, "out.prn", 0,
       {"TROV_CreateInstance", "TROV_StartJob", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"fail.TROV_CreateInstance=0x09000000", FAKE_BANDPIPE64_PATH, "out.prn", kCtlCreateInstance,
       {"TROV_CreateInstance"}},
      // The instance is deleted once, by Open: the destructor finds no handle.
      {"fail.TROV_StartJob=0x05000000", FAKE_BANDPIPE64_PATH, "out.prn", kCtlStartJob,
       {"TROV_CreateInstance", "TROV_StartJob", "TROV_DeleteInstance"}},
      {"", FAKE_BANDPIPE64_PATH, ".PRN", kCtlOutputError, {}},
      {"", FAKE_BANDPIPE64_PATH, "no_such_section", kCtlOutputError, {}},
      {"", FAKE_BANDPIPE64_NO_ENUMPMINDEX_PATH, "out.prn", kCtlModuleError, {}},
  };
  for (const auto& c : cases) {
    FakePipeline fake(c.module);
    const std::string output = c.output[0] == '.' || c.output[0] == 'n' ? c.output : fake.Dir().File(c.output);
    {
      CDovricController controller;
      EXPECT_EQ(controller.Open(c.module.c_str(), fake.Settings(c.settings).c_str(), output.c_str()), c.code)
          << c.settings << " " << c.output;
    }
    EXPECT_EQ(fake.CallNames(), c.calls) << c.settings << " " << c.output;
  }
}

TEST(ControllerOpenTest, AModuleThatDoesNotLoad) {
  testkit::TempDir dir;
  CDovricController controller;
  const std::string printed = charttest::StdoutOf([&] {
    EXPECT_EQ(controller.Open(dir.File("missing.dll").c_str(), "", dir.File("out.prn").c_str()), kCtlModuleError);
  });
  EXPECT_EQ(printed, "HT module loading error");
}

struct SetValueCall {
  std::string name;
  std::vector<int64_t> args;
  bool operator==(const SetValueCall&) const = default;
};

std::vector<SetValueCall> ValueCalls(const fakebp::Log& log) {
  std::vector<SetValueCall> calls;
  for (const fakebp::Call& call : log.calls) {
    if (call.name == "TROV_SetValue" || call.name == "TROV_PrvSetValue") calls.push_back({call.name, call.args});
  }
  return calls;
}

TEST(ControllerParametersTest, EachValueInOrder) {
  const std::vector<SetValueCall> limits = {
      {"TROV_PrvSetValue", {278, 200}}, {"TROV_PrvSetValue", {279, 200}}, {"TROV_PrvSetValue", {281, 200}},
      {"TROV_PrvSetValue", {282, 200}}, {"TROV_PrvSetValue", {283, 200}}};
  const auto with = [&](std::vector<SetValueCall> calls, bool privateValues = true) {
    if (privateValues) calls.insert(calls.end(), limits.begin(), limits.end());
    return calls;
  };
  const struct {
    const char* what;
    std::string module;
    ParameterRequest request;
    const char* settings;
    uint32_t code;
    std::vector<SetValueCall> calls;
  } cases[] = {
      {"main flow's values", FAKE_BANDPIPE64_PATH, {3, 200, 1, -1, -1, -1, -1}, "", 0,
       with({{"TROV_SetValue", {102, 3}}, {"TROV_SetValue", {106, 0}}, {"TROV_SetValue", {306, 1}}})},
      {"every value given", FAKE_BANDPIPE64_PATH, {2, 200, 0, 2, 0, 3, 4}, "", 0,
       with({{"TROV_SetValue", {102, 2}},
             {"TROV_SetValue", {106, 0}},
             {"TROV_SetValue", {306, 0}},
             {"TROV_SetValue", {339, 2}},
             {"TROV_SetValue", {0x42000400, 0}},
             {"TROV_SetValue", {347, 3}},
             {"TROV_SetValue", {346, 4}}})},
      {"negative flag, zero /AQ and /CS", FAKE_BANDPIPE64_PATH, {1, 200, -1, 0, -1, 0, 0}, "", 0,
       with({{"TROV_SetValue", {102, 1}}, {"TROV_SetValue", {106, 0}}, {"TROV_SetValue", {339, 0}}})},
      {"no private values", FAKE_BANDPIPE64_NO_PRVSETVALUE_PATH, {1, 200, 1, -1, -1, -1, -1}, "", 0,
       with({{"TROV_SetValue", {102, 1}}, {"TROV_SetValue", {106, 0}}, {"TROV_SetValue", {306, 1}}}, false)},
      {"refused mode", FAKE_BANDPIPE64_PATH, {102, 200, 1, -1, -1, -1, -1}, "fail.TROV_SetValue=0x04000000",
       kCtlSetValue, {{"TROV_SetValue", {102, 102}}}},
  };
  for (const auto& c : cases) {
    FakePipeline fake(c.module);
    CDovricController controller;
    ASSERT_EQ(controller.Open(c.module.c_str(), fake.Settings(c.settings).c_str(), fake.Dir().File("o.prn").c_str()), 0u);
    EXPECT_EQ(controller.SetParameters(c.request), c.code) << c.what;
    EXPECT_EQ(ValueCalls(fake.Log()), c.calls) << c.what;
  }
}

TEST_F(ControllerTest, CloseDeletesTheInstanceWhenEndingFails) {
  ASSERT_EQ(Open("fail.TROV_EndJob=0x7F000000"), 0u);
  EXPECT_EQ(controller_.Close(), kCtlEndJob);
  EXPECT_EQ(controller_.Handle(), nullptr);
  EXPECT_EQ(fake_.CallNames(),
            (std::vector<std::string>{"TROV_CreateInstance", "TROV_StartJob", "TROV_EndJob", "TROV_DeleteInstance"}));
}

size_t ControllerTestHiddenFiles(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".out.prn.")) ++count;
  return count;
}

TEST(ControllerLifetimeTest, DestroyingAnOpenJobEndsItAndRemovesTheUnfinishedFile) {
  FakePipeline fake;
  const std::string out = fake.Dir().File("out.prn");
  Chart chart;
  {
    CDovricController controller;
    ASSERT_EQ(controller.Open(fake.Path().c_str(), fake.Settings("fail.TROV_StartPage=0x03000000").c_str(), out.c_str()), 0u);
    EXPECT_EQ(controller.StartPage(chart.Page()), kCtlStartPage);
    // The job's bytes go to a hidden file beside the output name until the job closes.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(ControllerTestHiddenFiles(fake.Dir().Path()), 1u);
  }
  EXPECT_EQ(fake.CallNames(), (std::vector<std::string>{"TROV_CreateInstance", "TROV_StartJob", "TROV_StartPage",
                                                        "TROV_EndJob", "TROV_DeleteInstance"}));
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ControllerTestHiddenFiles(fake.Dir().Path()), 0u);
}

TEST_F(ControllerTest, OneLayerColourPage) {
  Chart chart;
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(controller_.StartPage(chart.Page()), 0u);
  ASSERT_EQ(fake_.Log().pages.size(), 1u);
  const fakebp::PageCopy& page = fake_.Log().pages[0];
  EXPECT_EQ(page.base.paper_size_id, 0);
  EXPECT_EQ(page.base.paper_size_x, 15840);
  EXPECT_EQ(page.base.paper_size_y, 242);
  ASSERT_EQ(page.groups.size(), 1u);
  EXPECT_EQ(page.groups[0].inkCodes, std::vector<int32_t>{100});
  EXPECT_EQ(page.groups[0].conversionIndices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_EQ(page.images.size(), 12u);
  ASSERT_EQ(page.conversions.size(), 12u);
  for (int32_t i = 0; i < 12; ++i) {
    const fakebp::ImageCopy& image = page.images[static_cast<size_t>(i)];
    EXPECT_EQ(image.info.image_res_x, 360);
    EXPECT_EQ(image.info.image_size_x, 3900);
    EXPECT_EQ(image.info.image_size_y, 100);
    EXPECT_EQ(image.info.data_type, 2);
    EXPECT_EQ(image.info.bytes_for_next_pixel, 4);
    EXPECT_EQ(image.channelCodes, std::vector<int32_t>{51});
    const fakebp::ConversionCopy& c = page.conversions[static_cast<size_t>(i)];
    EXPECT_EQ(c.info.image_index, i);
    EXPECT_EQ(c.info.color_reproduction, 4);
    EXPECT_EQ(c.inkCodes, std::vector<int32_t>{100});
    ASSERT_EQ(c.params.size(), 1u);
    EXPECT_EQ(c.params[0].id, 624);
    if (i == 0 || i == 11) {
      EXPECT_EQ(c.params[0].values, (std::vector<int32_t>{80, 80, 80, 80}));
    } else {
      const int32_t idf = chart.idf[static_cast<size_t>(i - 1)];
      EXPECT_EQ(c.params[0].values, (std::vector<int32_t>{idf, 77, idf, 77})) << i; // list B: 0 and 2
    }
  }
}

TEST_F(ControllerTest, WhiteModeGetsAColourGroup) {
  Chart chart;
  chart.chart.chartId = kChartIdWhMs;
  chart.mode.whiteFlag = 1;
  chart.mode.whiteLayers[0] = 1;
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(controller_.StartPage(chart.Page()), 0u);
  const fakebp::PageCopy& page = fake_.Log().pages.at(0);
  ASSERT_EQ(page.images.size(), 24u);
  EXPECT_EQ(page.groups.at(0).conversionIndices.size(), 24u);
  EXPECT_EQ(page.images[0].info.data_type, 3);
  EXPECT_EQ(page.images[0].channelCodes, std::vector<int32_t>{218});
  EXPECT_EQ(page.images[0].info.bytes_for_next_pixel, 1);
  EXPECT_EQ(page.images[12].info.data_type, 2);
  EXPECT_EQ(page.images[12].channelCodes, std::vector<int32_t>{51});
  EXPECT_EQ(page.images[12].info.bytes_for_next_pixel, 4);
  EXPECT_EQ(page.conversions[13].params.at(0).values, page.conversions[1].params.at(0).values);

  ASSERT_EQ(controller_.OutputBands(chart.Page()), 0u);
  const fakebp::BandCopy& band = fake_.Log().bands.at(0);
  ASSERT_EQ(band.bitmaps.size(), 24u);
  EXPECT_EQ(band.bitmaps[0].p_bits, chart.tiff.whmsTiff.data.get());
  EXPECT_EQ(band.bitmaps[0].bytes_for_next_line, 3900);
  EXPECT_EQ(band.bitmaps[12].p_bits, chart.tiff.colorTiff.data.get());
  EXPECT_EQ(band.bitmaps[13].p_bits - band.bitmaps[12].p_bits, 1064 * 4);
  EXPECT_EQ(band.bitmaps[1].p_bits - band.bitmaps[0].p_bits, 1064);
}

TEST_F(ControllerTest, FluorescentChartAddsItsTwoGroups) {
  Chart chart;
  chart.chart.fluorescentFlag = 1;
  controller_.SetFluorescentPlaneCount(2);
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(controller_.StartPage(chart.Page()), 0u);
  const fakebp::PageCopy& page = fake_.Log().pages.at(0);
  ASSERT_EQ(page.images.size(), 36u);
  EXPECT_EQ(page.groups.at(0).conversionIndices.size(), 36u);
  const struct {
    size_t slot;
    int32_t code;
    int32_t dataType;
    int32_t bpp;
  } slots[] = {{0, 51, 2, 4}, {12, 228, 3, 1}, {35, 227, 3, 1}};
  for (const auto& s : slots) {
    EXPECT_EQ(page.images[s.slot].channelCodes, std::vector<int32_t>{s.code}) << s.slot;
    EXPECT_EQ(page.images[s.slot].info.data_type, s.dataType) << s.slot;
    EXPECT_EQ(page.images[s.slot].info.bytes_for_next_pixel, s.bpp) << s.slot;
  }
  ASSERT_EQ(controller_.OutputBands(chart.Page()), 0u);
  const fakebp::BandCopy& band = fake_.Log().bands.at(1);
  EXPECT_EQ(band.bitmaps.at(12).p_bits, chart.tiff.fyTiff.data.get() + 8 * 3900);
  EXPECT_EQ(band.bitmaps.at(24).p_bits, chart.tiff.fpTiff.data.get() + 8 * 3900);
  EXPECT_EQ(band.bitmaps.at(25).p_bits - band.bitmaps.at(24).p_bits, 1064);
}

TEST_F(ControllerTest, RefusedPagesMakeNoPipelineCall) {
  const struct {
    const char* what;
    int32_t channels;
    int32_t layers;
    bool fluorescent;
    uint32_t code;
    const char* stderrText;
  } cases[] = {
      {"fluorescent on two layers", 4, 2, true, kCtlNotSupported, "Fluorescent plate with multi layer is not supported yet.\n"},
      {"no channel", 0, 1, false, kCtlStartPage, ""},
      {"21 channels", 21, 1, false, kCtlStartPage, ""},
      {"no layer", 4, 0, false, kCtlStartPage, ""},
      {"4 layers", 4, 4, false, kCtlStartPage, ""},
  };
  ASSERT_EQ(Open(), 0u);
  for (const auto& c : cases) {
    Chart chart;
    chart.mode.channelCount = c.channels;
    chart.mode.layerCount = c.layers;
    chart.chart.fluorescentFlag = c.fluorescent ? 1 : 0;
    uint32_t code = 0;
    EXPECT_EQ(charttest::StderrOf([&] { code = controller_.StartPage(chart.Page()); }), c.stderrText) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
  EXPECT_EQ(fake_.Count("TROV_StartPage"), 0);
}

TEST_F(ControllerTest, BandsCoverTheCanvasInEightRows) {
  Chart chart;
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(controller_.OutputBands(chart.Page()), 0u);
  const std::vector<fakebp::BandCopy>& bands = fake_.Log().bands;
  ASSERT_EQ(bands.size(), 13u);
  const uint8_t* canvas = chart.tiff.colorTiff.data.get();
  const int64_t stride = 3900 * 4;
  for (size_t k = 0; k < bands.size(); ++k) {
    const int32_t top = static_cast<int32_t>(k * 8);
    const int32_t bottom = std::min(top + 8, 100);
    ASSERT_EQ(bands[k].areas.size(), 12u);
    ASSERT_EQ(bands[k].bitmaps.size(), 12u);
    for (int32_t j = 0; j < 12; ++j) {
      const AreaInfo& area = bands[k].areas[static_cast<size_t>(j)];
      EXPECT_EQ(area.band_rect.top, top);
      EXPECT_EQ(area.band_rect.bottom, bottom);
      EXPECT_EQ(area.clip_rect.left, -1);
      const BandBmpInfo& bmp = bands[k].bitmaps[static_cast<size_t>(j)];
      EXPECT_EQ(bmp.area_info_index, j);
      EXPECT_EQ(bmp.bytes_for_next_line, stride);
      // Above the patch zone (0.65 inch = 234 rows) every slot but the last starts its row at 0
      // within the slot's own pointer, which points at the slot's column.
      const int64_t column = j == 0 ? 0 : j == 11 ? 3883 : static_cast<int64_t>((j - 1) * 0.7833 * 360) + 1064;
      EXPECT_EQ(bmp.p_bits - canvas, top * stride + column * 4) << k << " " << j;
    }
    EXPECT_EQ(bands[k].areas[0].band_rect.right, 3900);
    EXPECT_EQ(bands[k].areas[5].band_rect.left, 0);
    EXPECT_EQ(bands[k].areas[5].band_rect.right, 1);
    EXPECT_EQ(bands[k].areas[11].band_rect.left, 3883);
  }
}

TEST_F(ControllerTest, ThePatchZoneStartsAtTheTopOffset) {
  Chart chart;
  for (TiffImage* image : {&chart.tiff.colorTiff, &chart.tiff.whmsTiff, &chart.tiff.fyTiff, &chart.tiff.fpTiff}) {
    *image = Canvas(3900, 300, image == &chart.tiff.colorTiff ? 4 : 1);
  }
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(controller_.OutputBands(chart.Page()), 0u);
  const std::vector<fakebp::BandCopy>& bands = fake_.Log().bands;
  ASSERT_EQ(bands.size(), 38u);
  const auto rect = [&](size_t band, size_t slot) { return bands[band].areas[slot].band_rect; };
  EXPECT_EQ(rect(29, 0).right, 3900); // rows 232-239: labels
  EXPECT_EQ(rect(29, 3).right, 1);
  EXPECT_EQ(rect(30, 0).right, 1064); // rows 240-247: patches
  EXPECT_EQ(rect(30, 1).left, 1064);
  EXPECT_EQ(rect(30, 1).right, 1345);
  EXPECT_EQ(rect(30, 10).right, 3883);
  EXPECT_EQ(rect(33, 3).left, rect(30, 3).left); // row 264 = 300 - 36: still patches
  EXPECT_EQ(rect(34, 3).right, 1);               // row 272 > 300 - 32
}

TEST_F(ControllerTest, CanvasesThatCannotHoldTheBandsAreRefused) {
  const struct {
    const char* what;
    void (*spoil)(Chart&);
  } cases[] = {
      {"colour canvas of 3 samples", [](Chart& c) { c.tiff.colorTiff = Canvas(3900, 100, 3); }},
      {"colour canvas narrower", [](Chart& c) { c.tiff.colorTiff = Canvas(3800, 100, 4); }},
      {"colour canvas without pixels", [](Chart& c) { c.tiff.colorTiff.data.reset(); }},
      {"colour canvas of 16 bits", [](Chart& c) { c.tiff.colorTiff.bitsPerSample = 16; }},
      {"white canvas missing", [](Chart& c) {
         c.mode.whiteFlag = 1;
         c.mode.whiteLayers[0] = 1;
         c.chart.chartId = kChartIdWhMs;
         c.tiff.whmsTiff = TiffImage{};
       }},
      {"white canvas shorter", [](Chart& c) {
         c.mode.whiteFlag = 1;
         c.mode.whiteLayers[0] = 1;
         c.chart.chartId = kChartIdWhMs;
         c.tiff.whmsTiff = Canvas(3900, 99, 1);
       }},
      {"fluorescent canvas of 4 samples", [](Chart& c) {
         c.chart.fluorescentFlag = 1;
         c.tiff.fyTiff = Canvas(3900, 100, 4);
       }},
      {"patches past the canvas", [](Chart& c) { c.idf.push_back(1); }},
  };
  ASSERT_EQ(Open(), 0u);
  for (const auto& c : cases) {
    Chart chart;
    c.spoil(chart);
    PageRequest page = chart.Page();
    EXPECT_EQ(controller_.OutputBands(page), kCtlNotSupported) << c.what;
  }
  EXPECT_EQ(fake_.Count("TROV_BandOut"), 0);
}

TEST_F(ControllerTest, AFailedBandStopsTheBands) {
  Chart chart;
  ASSERT_EQ(Open("fail.TROV_BandOut=0x0D000000"), 0u);
  EXPECT_EQ(controller_.OutputBands(chart.Page()), kCtlEndPage);
  EXPECT_EQ(fake_.Count("TROV_BandOut"), 1);
}

TEST(InkClassTest, LayersAndTheirClasses) {
  ModeInts mode = ColorMode();
  mode.layerCount = 3;
  mode.whiteFlag = 1;
  mode.whiteLayers[0] = 1;
  mode.metallicFlag = 1;
  mode.metallicLayers[0] = 3;
  EXPECT_EQ(IDovricController::InkClassOfLayer(mode, 0, 2), 218);
  EXPECT_EQ(IDovricController::InkClassOfLayer(mode, 1, 2), 51);
  EXPECT_EQ(IDovricController::InkClassOfLayer(mode, 2, 2), 219);
  EXPECT_TRUE(IDovricController::HasColorLayer(mode, 3, 2));
  EXPECT_FALSE(IDovricController::HasColorLayer(mode, 1, 2));
  mode.metallicLayers[0] = -1;
  mode.metallicLayers[1] = 3; // the list ends at its first negative entry
  EXPECT_EQ(IDovricController::InkClassOfLayer(mode, 2, 2), 51);
  mode.layerCount = 1; // one layer prints colour on any chart but WhMs
  EXPECT_EQ(IDovricController::InkClassOfLayer(mode, 0, 2), 51);
  EXPECT_EQ(IDovricController::InkClassOfLayer(mode, 0, kChartIdWhMs), 218);
  EXPECT_EQ(IDovricController::ChannelCount(51), 4);
  EXPECT_EQ(IDovricController::ChannelCount(218), 1);
}

} // namespace

namespace {

// The real module binds: every export chartgen needs is there (what it answers depends on the
// stages built so far, so only the binding is checked here).
TEST(ControllerBindingTest, TheRealPipelineModuleBinds) {
  chartgen::PipelineBinding binding;
  binding.module = platform::Library::Open(BANDPIPE64_PATH);
  ASSERT_TRUE(binding.module.IsLoaded()) << binding.module.Error();
  EXPECT_TRUE(chartgen::BindPipeline(binding));
  EXPECT_NE(binding.prvSetValue, nullptr);
  EXPECT_NE(binding.prvGetIdfData2, nullptr);
}

} // namespace
