// The sample printer's stacked print mode (value 1610 = 2) on the real modules: chartgen's Rough
// chart goes through the stacked job controller, dotscreen64's dual-engine controller (a base
// that converts colour and two layers that halftone its ink lines) and passweave64's nozzle rows
// per ink and layer, to a ".prn" that decodes between the same command groups as the one-layer
// mode's; each layer replays into the one-layer mode's chart (its cyan dot for dot). A page of the same
// mode with a colour-conversion channel image keeps each layer's dots where that image selects
// the conversion.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <algorithm>
#include <cstdint>
#include <map>

#include "TrovApi.h"
#include "TrovErrors.h"
#include "platform/Library.h"
#include "ChartTestSupport.h"
#include "platform/Process.h"
#include "testkit/PageBuilder.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"
#include "testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testkit::RasterCommand;
using testkit::RasterCommandKind;

constexpr int32_t kStackedDpi = 720;
constexpr double kPaperWidth = 25;
constexpr size_t kCanvasHeight = 900;
// The sample's command groups ahead of the raster (0, 2, 3, 4, 14) and after it (7, 8, 9, 10) at
// 720 x 720 dpi; both modes send the same.
constexpr size_t kHeadBytes = 9 + 9 + 9 + 7 + 13;
constexpr size_t kTailBytes = 9 + 6 + 6 + 6;
constexpr std::array<uint8_t, 4> kStackedInkCodes = {1, 2, 3, 0}; // C, M, Y, K as passweave64 prints them
constexpr int kLayers = 2;
constexpr int32_t kStackedMode = 6; // the sample set's stacked print mode

std::vector<uint8_t> RunMode(const testkit::TempDir& dir, int mode) {
  const std::string output = "mode" + std::to_string(mode) + ".prn";
  const platform::ProcessOutcome run = platform::RunProgram(
      CHARTGEN_PATH,
      {"/S", "chartgen.ini", "/M", std::to_string(mode), "/N", "Rough", "/W", "25", "/L", "0", "/I", "25", "/O", output},
      dir.Path());
  EXPECT_EQ(run.status, platform::ProcessStatus::Exited);
  EXPECT_EQ(run.exitCode, 0) << "mode " << mode;
  return run.exitCode == 0 ? testkit::ReadFileBytes(dir.File(output)) : std::vector<uint8_t>{};
}

std::vector<RasterCommand> Decode(const std::vector<uint8_t>& prn) {
  if (prn.size() <= kHeadBytes + kTailBytes) {
    ADD_FAILURE() << "no raster between the command groups";
    return {};
  }
  const std::span<const uint8_t> raster(prn.data() + kHeadBytes, prn.size() - kHeadBytes - kTailBytes);
  testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
  EXPECT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  return std::move(decoded.commands);
}

// The commands that print layer l: within one pass (up to the next feed) the nozzle rows of
// layer 0 print each ink first, those of layer 1 after them.
std::vector<RasterCommand> LayerCommands(const std::vector<RasterCommand>& commands, int layer, size_t& blocks) {
  std::vector<RasterCommand> out;
  std::map<uint8_t, int> seen;
  blocks = 0;
  for (const RasterCommand& c : commands) {
    if (c.kind == RasterCommandKind::kVerticalFeed) seen.clear();
    if (c.kind == RasterCommandKind::kRasterData && seen[c.block.ink]++ != layer) continue;
    blocks += c.kind == RasterCommandKind::kRasterData;
    out.push_back(c);
  }
  return out;
}

std::vector<testkit::RasterPlane> Replay(const std::vector<RasterCommand>& commands) {
  testkit::RasterReplaySetup setup;
  setup.columnUnit = setup.positionUnit = 20; // 14400ths of an inch: one 720 dpi dot
  for (size_t i = 0; i < kStackedInkCodes.size(); ++i) setup.routes.push_back({kStackedInkCodes[i], -1, i, 0, 2});
  setup.planeCount = kStackedInkCodes.size();
  setup.planeWidth = static_cast<size_t>(kPaperWidth * kStackedDpi) + 64;
  setup.planeHeight = kCanvasHeight + 64;
  const testkit::RasterReplayResult replay = testkit::ReplayRasterStream(commands, setup);
  EXPECT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error) << " at " << replay.errorOffset << ", row "
                           << replay.row << ", column " << replay.column;
  return replay.planes;
}

// Through a plain pointer: test code builds unoptimised, and this runs over every dot of the page.
size_t Dots(const testkit::RasterPlane& plane) {
  size_t n = 0;
  const uint8_t* dots = plane.dots.data();
  for (size_t i = 0, end = plane.dots.size(); i < end; ++i) n += dots[i] != 0;
  return n;
}

// The sample set with the built modules beside it, as the README's main job has it.
class StackedModeRoad : public testing::Test {
protected:
  void SetUp() override {
    charttest::CopySampleSet(dir_.Path());
    const std::pair<const char*, const char*> modules[] = {{BANDPIPE64_PATH, "bandpipe64.so"},
                                                           {DOTSCREEN64_PATH, "dotscreen64.so"},
                                                           {PASSWEAVE64_PATH, "passweave64.so"},
                                                           {INKMETER_PATH, "libinkmeter.so"}};
    for (const auto& [from, to] : modules) fs::copy_file(from, dir_.File(to));
  }
  testkit::TempDir dir_;
};

// A plane's row as a plain pointer: test code builds unoptimised, and these loops run over every
// dot of the page.
const uint8_t* RowOf(const testkit::RasterPlane& plane, size_t y) { return plane.dots.data() + y * plane.width; }

// The rows and columns of a plane that hold dots.
struct Box {
  size_t top = SIZE_MAX, bottom = 0, left = SIZE_MAX, right = 0;
};
Box BoxOf(const testkit::RasterPlane& plane) {
  Box b;
  for (size_t y = 0; y < plane.height; ++y) {
    const uint8_t* row = RowOf(plane, y);
    for (size_t x = 0; x < plane.width; ++x)
      if (row[x] != 0) {
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
        b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
      }
  }
  return b;
}
size_t DotsOutside(const testkit::RasterPlane& plane, const Box& box) {
  size_t n = 0;
  for (size_t y = 0; y < plane.height; ++y) {
    const uint8_t* row = RowOf(plane, y);
    for (size_t x = 0; x < plane.width; ++x)
      n += row[x] != 0 && (y < box.top || y >= box.bottom || x < box.left || x >= box.right);
  }
  return n;
}

TEST_F(StackedModeRoad, EachLayerOfTheStackedRoughChartPrintsAsTheOneLayerMode) {
  const std::vector<uint8_t> plain = RunMode(dir_, 1);
  const std::vector<uint8_t> stacked = RunMode(dir_, kStackedMode);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(stacked.empty());
  ASSERT_GT(stacked.size(), kHeadBytes + kTailBytes);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + kHeadBytes, stacked.begin())) << "job and page groups";
  EXPECT_TRUE(std::equal(plain.end() - kTailBytes, plain.end(), stacked.end() - kTailBytes)) << "end groups";

  const std::vector<RasterCommand> one = Decode(plain);
  const std::vector<RasterCommand> both = Decode(stacked);
  size_t oneBlocks = 0;
  const std::vector<testkit::RasterPlane> expected = Replay(LayerCommands(one, 0, oneBlocks));
  ASSERT_EQ(expected.size(), kStackedInkCodes.size());
  ASSERT_GT(Dots(expected[0]), 0u) << "the chart's cyan patches";
  ASSERT_GT(Dots(expected[3]), 0u) << "the chart's black labels";
  size_t allBlocks = 0;
  for (const RasterCommand& c : both) allBlocks += c.kind == RasterCommandKind::kRasterData;
  EXPECT_EQ(allBlocks, kLayers * oneBlocks);
  std::vector<std::vector<testkit::RasterPlane>> layers;
  for (int layer = 0; layer < kLayers; ++layer) {
    SCOPED_TRACE(testing::Message() << "layer " << layer);
    size_t blocks = 0;
    layers.push_back(Replay(LayerCommands(both, layer, blocks)));
    EXPECT_EQ(blocks, oneBlocks);
    const std::vector<testkit::RasterPlane>& planes = layers.back();
    ASSERT_EQ(planes.size(), expected.size());
    // The patches' cyan tints and the labels' grey black go through the base's 8-bit ink levels
    // first, so their dots may fall elsewhere, but as many of them and where the one-layer mode
    // prints.
    for (size_t i = 0; i < planes.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "ink " << int(kStackedInkCodes[i]));
      const size_t dots = Dots(planes[i]), want = Dots(expected[i]);
      EXPECT_LE(std::max(dots, want) - std::min(dots, want), want / 100);
      const Box box = BoxOf(expected[i]);
      EXPECT_EQ(DotsOutside(planes[i], box), 0u);
    }
  }
  EXPECT_EQ(layers[0][3].dots, layers[1][3].dots) << "both layers screen the same ink levels alike";
}

// What bandpipe64 spools, kept in memory (1: the block is taken).
extern "C" int32_t CollectSpool(void* user, const void* data, uint32_t size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(user);
  const auto* from = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), from, from + size);
  return 1;
}

// A 1-inch CMYK page of full cyan, in one 64-line band, through the library in the stacked mode;
// with ccc, a colour-conversion channel image whose left half holds the value that selects the
// conversion and whose right half another one.
std::vector<uint8_t> PrintCyanPage(const std::string& dir, bool ccc) {
  constexpr int32_t kWidth = 720, kRows = 64, kSelect = 7;
  platform::Library library = platform::Library::Open(dir + "/bandpipe64.so");
  EXPECT_TRUE(library.IsLoaded()) << library.Error();
  if (!library.IsLoaded()) return {};
  auto create = library.FindAs<decltype(&TROV_CreateInstance)>("TROV_CreateInstance");
  auto setValue = library.FindAs<decltype(&TROV_SetValue)>("TROV_SetValue");
  auto startJob = library.FindAs<decltype(&TROV_StartJob)>("TROV_StartJob");
  auto startPage = library.FindAs<decltype(&TROV_StartPage)>("TROV_StartPage");
  auto bandOut = library.FindAs<decltype(&TROV_BandOut2)>("TROV_BandOut2");
  auto endPage = library.FindAs<decltype(&TROV_EndPage)>("TROV_EndPage");
  auto endJob = library.FindAs<decltype(&TROV_EndJob)>("TROV_EndJob");
  auto remove = library.FindAs<decltype(&TROV_DeleteInstance)>("TROV_DeleteInstance");
  std::vector<uint8_t> bytes;
  TROV_HANDLE handle = nullptr;
  const std::string settings = dir + "/bandpipe64.ini";
  EXPECT_EQ(create(&handle, settings.c_str(), reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&CollectSpool), &bytes), TROV_OK);
  if (handle == nullptr) {
    ADD_FAILURE() << "no instance";
    return {};
  }
  const int32_t mode = kStackedMode;
  EXPECT_EQ(setValue(handle, 102, &mode, 1), TROV_OK) << "print mode";
  EXPECT_EQ(startJob(handle), TROV_OK);

  testkit::PageBuilder b;
  b.Paper(0, kWidth, kRows + 16).Image(2, {51}, kWidth, kRows, 720, 720, 4);
  if (ccc) b.Image(4, {17}, kWidth, kRows, 720, 720, 1);
  b.Conversion(0, {100}, 4).OutGroup({100}, {0});
  if (ccc) b.ColorConvertChannel(1, {0}, {kSelect});
  testkit::Page page = b.Build();
  EXPECT_EQ(startPage(handle, &page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data()),
            TROV_OK);
  std::vector<TROV_RECT> rects(static_cast<size_t>(page.ImageCount()), TROV_RECT{0, 0, kWidth, kRows});
  testkit::Band band = testkit::MakeBand(rects, 4, 4);
  for (size_t i = 0; i < band.pixels[0]->size(); i += 4) (*band.pixels[0])[i] = 255; // C of C, M, Y, K
  if (ccc) {
    // One byte per pixel: the selecting value on the left half.
    std::vector<uint8_t>& selector = *band.pixels[1];
    std::fill(selector.begin(), selector.end(), 0);
    for (int32_t y = 0; y < kRows; ++y)
      std::fill_n(selector.begin() + y * kWidth, kWidth / 2, static_cast<uint8_t>(kSelect));
    band.bitmaps2[1].bytes_for_next_line = kWidth;
    for (uint8_t*& channel : *band.channels[1]) channel = selector.data();
  }
  EXPECT_EQ(bandOut(handle, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(), 1), TROV_OK);
  EXPECT_EQ(endPage(handle, 1), TROV_OK);
  EXPECT_EQ(endJob(handle), TROV_OK);
  EXPECT_EQ(remove(handle), TROV_OK);
  return bytes;
}

size_t DotsIn(const testkit::RasterPlane& plane, size_t left, size_t right) {
  size_t n = 0;
  for (size_t y = 0; y < plane.height; ++y) {
    const uint8_t* row = RowOf(plane, y);
    for (size_t x = left; x < right && x < plane.width; ++x) n += row[x] != 0;
  }
  return n;
}

TEST_F(StackedModeRoad, AColourConversionChannelImageMasksEveryLayer) {
  const std::vector<uint8_t> open = PrintCyanPage(dir_.Path(), false);
  const std::vector<uint8_t> masked = PrintCyanPage(dir_.Path(), true);
  const std::vector<RasterCommand> openCommands = Decode(open);
  const std::vector<RasterCommand> maskedCommands = Decode(masked);
  for (int layer = 0; layer < kLayers; ++layer) {
    SCOPED_TRACE(testing::Message() << "layer " << layer);
    size_t blocks = 0;
    const std::vector<testkit::RasterPlane> whole = Replay(LayerCommands(openCommands, layer, blocks));
    EXPECT_GT(blocks, 0u);
    const std::vector<testkit::RasterPlane> half = Replay(LayerCommands(maskedCommands, layer, blocks));
    EXPECT_GT(blocks, 0u);
    ASSERT_EQ(whole.size(), kStackedInkCodes.size());
    ASSERT_EQ(half.size(), kStackedInkCodes.size());
    const testkit::RasterPlane& cyan = whole[0];
    EXPECT_GT(DotsIn(cyan, 0, 360), 0u);
    EXPECT_GT(DotsIn(cyan, 360, 720), 0u);
    EXPECT_EQ(DotsIn(half[0], 0, 360), DotsIn(cyan, 0, 360)) << "the selected half prints as without the mask";
    EXPECT_EQ(DotsIn(half[0], 360, cyan.width), 0u) << "the other half prints nothing";
    for (size_t i = 1; i < kStackedInkCodes.size(); ++i) EXPECT_EQ(Dots(half[i]), 0u) << "ink " << int(kStackedInkCodes[i]);
  }
}

} // namespace
