// Pages of the sample printer's output modes on the real modules of the sample set (dotscreen64,
// passweave64, libinkmeter): the command language (spool type 5), raster lines (7 and 6),
// geometric edges, pass images (value 1645 = 4), colour edges (1101) and white multi-layer pages
// (1102, layer modes 2 and 4). Each page completes and its output decodes. A page repeated in
// repeat mode prints twice; flat tints spread their dots over rows and columns alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "RasterLineDecoder.h"
#include "RasterLineStage.h"
#include "SampleRoadFixture.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "testkit/PacketStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"
#include "testkit/SampleWhiteInk.h"

namespace pipeline::test {
namespace {

constexpr int32_t kWidth = 100;
constexpr int32_t kLines = 64;

class SampleRealRoad : public SampleRoadFixture {
protected:
  void SetUp() override { UseSampleSet(RealModules()); }
  // A CMYK page of kLines lines at the resolution given, in bands of 16 lines of a ramp.
  // cyanOnly: every channel but cyan 0.
  void PrintPage(int32_t resolution = 720, int32_t lines = kLines, bool cyanOnly = false) {
    PageOut(resolution, lines, cyanOnly);
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
  }
  // The page of PrintPage, or, with a tint, a page of that cyan level alone.
  // colourReproduction: the conversion's (4 reproduces colours, as the stacked layers' rows do).
  void PageOut(int32_t resolution = 720, int32_t lines = kLines, bool cyanOnly = false, int32_t width = kWidth,
               int32_t tint = -1, int32_t colourReproduction = 0) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, width, lines, resolution, resolution).Conversion(0, {100}, colourReproduction);
    testkit::Page page = b.Build();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
    Bands(width, lines, 16, [cyanOnly, tint](testkit::Band& band, int32_t top) {
      auto& px = *band.pixels[0];
      for (size_t i = 0; i < px.size(); ++i)
        px[i] = tint >= 0                 ? static_cast<uint8_t>(i % 4 == 0 ? tint : 0)
                : cyanOnly && i % 4 != 0 ? 0
                                         : static_cast<uint8_t>(i / 4 * 3 + size_t(top) + i % 4 * 40);
    });
    ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  }
  // The ink codes of the nozzle rows whose raster blocks received set bits.
  std::set<uint8_t> InkedRows() {
    std::set<uint8_t> inked;
    for (const auto& c : DecodeWeave().commands)
      if (c.kind == testkit::RasterCommandKind::kRasterData &&
          std::any_of(c.block.lines.begin(), c.block.lines.end(), [](uint8_t b) { return b != 0; }))
        inked.insert(c.block.ink);
    return inked;
  }
  int32_t Bits() {
    int32_t bits = 0;
    EXPECT_EQ(ReadStageInt(&Instance().Store(), paramid::IDS32_H_PRT_BIT_P_COLOR, &bits), TROV_OK);
    return bits;
  }
  // The spool-type-6 records decoded; every line once per delivered ink on channels 20-23.
  size_t InkedRecordLines(int32_t pixels) {
    const DecodedRecords d = DecodeRasterRecords(RecordBlocks(), Bits(), pixels);
    EXPECT_TRUE(d.error.empty()) << d.error;
    size_t planes = 0;
    for (size_t i = 0; i < d.lines.size(); ++i) {
      EXPECT_EQ(d.lines[i].channel, 20 + int32_t(i % 4)) << i;
      planes += d.lines[i].tags.size();
    }
    EXPECT_GT(planes, 0u);
    return d.lines.size();
  }
};

TEST_F(SampleRealRoad, CommandLanguagePageLeavesAsDecodablePackets) {
  OpenJob(5, samples::kCommandLanguagePrintMode);
  PrintPage();
  const testkit::DecodedStream decoded = testkit::DecodePacketStream(Between({0, 2, 3, 4}, kTailGroups));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  size_t lines = 0;
  for (const auto& chunk : decoded.chunks) {
    EXPECT_EQ(chunk.w, kWidth);
    EXPECT_EQ(chunk.pixels.size(), size_t(chunk.h) * size_t(chunk.w) * size_t(chunk.channels));
    lines += size_t(chunk.h);
  }
  EXPECT_EQ(lines, size_t(kLines));
}

TEST_F(SampleRealRoad, RasterLinesOfSpoolType7CoverThePage) {
  OpenJob(7, samples::kRasterLinePrintMode);
  Set(rasterid::kPageHeight, kLines);
  PrintPage();
  int32_t lineSize = 0;
  ASSERT_EQ(ReadStageInt(&Instance().Store(), rasterid::kLineSize, &lineSize), TROV_OK);
  EXPECT_EQ(lineSize, ((kWidth * Bits() + 7) / 8 + 3) / 4 * 4);
  size_t lines = 0, inked = 0;
  for (const auto& block : spool_.Blocks())
    if (block.bytes.size() == size_t(lineSize)) {
      ++lines;
      for (uint8_t b : block.bytes) inked += b != 0;
    }
  EXPECT_EQ(lines, size_t(kLines) * 4);
  EXPECT_GT(inked, 0u);
}

TEST_F(SampleRealRoad, RasterRecordsOfSpoolType6DecodeLineByLine) {
  OpenJob(6, samples::kRasterLinePrintMode);
  PrintPage();
  EXPECT_EQ(InkedRecordLines(kWidth), size_t(kLines) * 4);
}

// 65 rows at 360 dpi, processed at 360 and merged 2 x 2 to the 720 dpi print: 130 rows.
TEST_F(SampleRealRoad, GeometricEdgePageDecodesLineByLine) {
  OpenJob(6, samples::kRasterLinePrintMode);
  PrintPage(360, 65);
  EXPECT_EQ(InkedRecordLines(2 * kWidth), 130u * 4);
}

TEST_F(SampleRealRoad, PassImagePageWeavesIntoADecodableStream) {
  OpenJob(1, samples::kPassImagePrintMode);
  PrintPage(600);
  EXPECT_GT(RasterBlocks(DecodeWeave()), 0u);
}

// Each head's nozzle rows print their own ink's planes: a cyan page inks cyan rows only, as on
// the plain mode.
TEST_F(SampleRealRoad, APassImageCyanPageInksOnlyTheCyanRows) {
  for (const int32_t mode : {1, samples::kPassImagePrintMode}) {
    SCOPED_TRACE(mode);
    spool_.Reset();
    OpenJob(1, mode);
    PrintPage(mode == 1 ? 720 : 600, kLines, true);
    EXPECT_EQ(InkedRows(), std::set<uint8_t>{1});
    DeleteLibrary();
  }
}

// The sample printer repeats pages (value 288): a page printed in repeat mode, then again after
// TROV_DoRepeat, reaches the stream twice, dot for dot, with the repeat commands around it.
TEST_F(SampleRealRoad, APageRepeatedInRepeatModeIsInTheStreamTwice) {
  OpenJob(1, 1);
  ASSERT_EQ(TROV_StartRepeatMode(handle_), TROV_OK) << Details();
  PageOut();
  ASSERT_EQ(TROV_DoRepeat(handle_), TROV_OK) << Details();
  PageOut();
  ASSERT_EQ(TROV_EndRepeatMode(handle_), TROV_OK) << Details();
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();

  // Every group of the command resource, each as a byte string of its own.
  constexpr int32_t kGroups[] = {0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  std::vector<std::vector<uint8_t>> named;
  for (int32_t g : kGroups) named.push_back(GroupBytes({g}));
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder(named).Decode(spool_.Bytes());
  ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  // The groups in the order they came, and each copy's raster blocks.
  std::vector<int32_t> groups;
  std::vector<std::vector<testkit::RasterDataBlock>> copies(1);
  for (const auto& c : decoded.commands) {
    if (c.kind == testkit::RasterCommandKind::kNamed) {
      groups.push_back(kGroups[c.value]);
      if (kGroups[c.value] == 12) copies.emplace_back();
    } else if (c.kind == testkit::RasterCommandKind::kRasterData) {
      copies.back().push_back(c.block);
    }
  }
  ASSERT_EQ(copies.size(), 2u) << "one repeat";
  ASSERT_FALSE(copies[0].empty());
  ASSERT_EQ(copies[1].size(), copies[0].size());
  for (size_t i = 0; i < copies[0].size(); ++i) {
    EXPECT_EQ(copies[1][i].ink, copies[0][i].ink) << "block " << i;
    EXPECT_EQ(copies[1][i].lines, copies[0][i].lines) << "block " << i;
  }
  const auto at = [&](int32_t group) { return std::find(groups.begin(), groups.end(), group) - groups.begin(); };
  EXPECT_LT(at(11), at(12));
  EXPECT_LT(at(12), at(13));
  EXPECT_EQ(std::count(groups.begin(), groups.end(), 12), 1);
}

// The sample's threshold matrix spreads a flat tint's dots over both axes: at 2, 10 and 50 % of
// cyan no row and no column of a page of four matrix tiles holds more than a small multiple of
// its share of the dots. (The recursive order's lightest levels put their dots on every eighth
// row and column, some six times their share at 2 %; an order that follows the columns first
// fills whole columns, fifty times their share.)
TEST_F(SampleRealRoad, FlatTintsSpreadTheirDotsOverRowsAndColumnsAlike) {
  constexpr int32_t kSide = 128;
  constexpr double kSmallFactor = 8;
  for (const int32_t percent : {2, 10, 50}) {
    SCOPED_TRACE(testing::Message() << percent << " % cyan");
    spool_.Reset();
    OpenJob(1, 1);
    PageOut(720, kSide, true, kSide, (255 * percent + 50) / 100);
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
    testkit::RasterReplaySetup setup;
    setup.columnUnit = setup.positionUnit = 20; // 14400ths of an inch: one 720 dpi dot
    setup.routes.push_back({1, -1, 0, 0, 2});    // the cyan nozzle row
    setup.planeWidth = setup.planeHeight = kSide + 64; // a dot off the page would show
    testkit::RasterStreamDecodeResult decoded = DecodeWeave();
    std::vector<testkit::RasterCommand> commands;
    for (auto& c : decoded.commands)
      if (c.kind != testkit::RasterCommandKind::kRasterData || c.block.ink == 1) commands.push_back(std::move(c));
    const testkit::RasterReplayResult replay = testkit::ReplayRasterStream(commands, setup);
    ASSERT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error) << " at " << replay.errorOffset;
    const testkit::RasterPlane& cyan = replay.planes.at(0);
    std::vector<size_t> rows(cyan.height, 0), columns(cyan.width, 0);
    size_t dots = 0;
    for (size_t y = 0; y < cyan.height; ++y)
      for (size_t x = 0; x < cyan.width; ++x)
        if (cyan.At(y, x) != 0) {
          ++rows[y];
          ++columns[x];
          ++dots;
        }
    ASSERT_GT(dots, 0u);
    const double share = static_cast<double>(dots) / kSide;
    const size_t busiestRow = *std::max_element(rows.begin(), rows.end());
    const size_t busiestColumn = *std::max_element(columns.begin(), columns.end());
    EXPECT_LE(busiestRow, kSmallFactor * share) << dots << " dots";
    EXPECT_LE(busiestColumn, kSmallFactor * share) << dots << " dots";
    DeleteLibrary();
  }
}

TEST_F(SampleRealRoad, ColourEdgePageDecodesAsThePlainPage) {
  size_t blocks[2] = {};
  for (int32_t edge : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "value 1101 = " << edge);
    spool_.Reset();
    OpenJob(1, edge != 0 ? samples::kRasterLinePrintMode : 1);
    PrintPage();
    blocks[edge] = RasterBlocks(DecodeWeave());
    DeleteLibrary();
  }
  EXPECT_GT(blocks[0], 0u);
  EXPECT_EQ(blocks[1], blocks[0]);
}

// The stacked mode with colour edges (value 1101): the detector holds each band's last rows back
// and the page end sends them before the stacked stage's own flush, so the page weaves into as
// many blocks, and as many set bytes, as without the detector.
TEST_F(SampleRealRoad, StackedColourEdgePageDecodesAsThePlainPage) {
  struct Woven {
    size_t blocks = 0, inkedBytes = 0;
  } woven[2];
  for (int32_t edge : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "value 1101 = " << edge);
    spool_.Reset();
    OpenJob(1, samples::kStackedPrintMode);
    Set(paramid::kColorEdgeOn, edge);
    PageOut(720, kLines, false, kWidth, -1, 4);
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
    for (const auto& c : DecodeWeave().commands)
      if (c.kind == testkit::RasterCommandKind::kRasterData) {
        ++woven[edge].blocks;
        woven[edge].inkedBytes += size_t(std::count_if(c.block.lines.begin(), c.block.lines.end(), [](uint8_t v) { return v != 0; }));
      }
    DeleteLibrary();
  }
  EXPECT_GT(woven[0].inkedBytes, 0u);
  EXPECT_EQ(woven[1].blocks, woven[0].blocks);
  EXPECT_EQ(woven[1].inkedBytes, woven[0].inkedBytes);
}

// The sample store names an image-dump folder (value 299), but without diagnostics the log took
// none: no dump may land in the current folder.
TEST_F(SampleRealRoad, APageWithoutADumpFolderLeavesNothingInTheCurrentFolder) {
  OpenJob(1, 1);
  ASSERT_TRUE(StageHasValue(&Instance().Store(), paramid::kImageDumpFolder));
  const testkit::TempDir folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  PrintPage();
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// White multi-layer pages (value 1102) of the white modes, whose halftone rows take the engine's
// ink set with white beside C M Y K: the engine starts, every band halftones, the weave takes
// each out-group as one of its layers (a nozzle row per ink and layer) and its stream decodes
// between the command groups. The white row (code 17) is inked exactly when the white image is.
class SampleRealWhiteRoad : public SampleRealRoad {
protected:
  // Nozzle rows (the raster blocks' ink bytes) that received set bits.
  // stackedLayers above 0: value 1610 asks for that many stacked layers (the stacked controller).
  std::set<uint8_t> PrintLayerPage(int32_t mode, testkit::Page page, bool whiteInked, int32_t stackedLayers) {
    OpenJob(1, mode);
    if (stackedLayers > 0) {
      EXPECT_EQ(Instance().Store().SetValue(paramid::kStackedSubInstances, &stackedLayers, 1, false), TROV_OK);
    }
    EXPECT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
    EXPECT_EQ(Instance().Controller()->StackCount(), stackedLayers);
    LayerBands(whiteInked);
    EXPECT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    EXPECT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
    return InkedRows();
  }
  void ExpectRows(int32_t mode, testkit::Page (*page)()) {
    for (bool white : {true, false}) {
      SCOPED_TRACE(testing::Message() << "white image inked: " << white);
      spool_.Reset();
      std::set<uint8_t> rows = {0, 1, 2, 3};
      if (white) rows.insert(testkit::kSampleWhiteInk);
      EXPECT_EQ(PrintLayerPage(mode, page(), white, 0), rows);
      DeleteLibrary();
    }
  }
};

TEST_F(SampleRealWhiteRoad, WhiteUnderColourPageWeavesBothLayers) {
  ExpectRows(samples::kWhiteLayerPrintMode, &SampleRoadFixture::WhiteUnderColourPage);
}

TEST_F(SampleRealWhiteRoad, ColourWhiteColourPageWeavesAllThreeLayers) {
  ExpectRows(samples::kWhiteSandwichPrintMode, &SampleRoadFixture::ColourWhiteColourPage);
}

// The same pages halftoned in two stacked layers each (value 1610 = 2): the stacked controller
// derives the layer page too, its stream decodes and every ink's rows print, white included.
TEST_F(SampleRealWhiteRoad, StackedWhitePagesWeaveEveryLayer) {
  for (const int32_t mode : {samples::kWhiteLayerPrintMode, samples::kWhiteSandwichPrintMode}) {
    SCOPED_TRACE(mode);
    spool_.Reset();
    testkit::Page page = mode == samples::kWhiteLayerPrintMode ? WhiteUnderColourPage() : ColourWhiteColourPage();
    EXPECT_EQ(PrintLayerPage(mode, std::move(page), true, 2), (std::set<uint8_t>{0, 1, 2, 3, testkit::kSampleWhiteInk}));
    DeleteLibrary();
  }
}

// A blank white image (all zeros) puts no white dot anywhere, the white rows of every layer
// included, whether the page runs on the standard controller (value 1610 absent) or on the
// stacked one in one or two layers.
TEST_F(SampleRealWhiteRoad, ABlankWhiteImagePrintsNoWhiteInAnyLayering) {
  for (const int32_t mode : {samples::kWhiteLayerPrintMode, samples::kWhiteSandwichPrintMode}) {
    for (const int32_t stacked : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", value 1610 " << stacked);
      spool_.Reset();
      testkit::Page page = mode == samples::kWhiteLayerPrintMode ? WhiteUnderColourPage() : ColourWhiteColourPage();
      EXPECT_EQ(PrintLayerPage(mode, std::move(page), false, stacked), (std::set<uint8_t>{0, 1, 2, 3}));
      DeleteLibrary();
    }
  }
}

} // namespace
} // namespace pipeline::test
