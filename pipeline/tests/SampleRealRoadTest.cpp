// Pages of the sample printer's output modes on the real modules of the sample set (dotscreen64,
// passweave64, libinkmeter): the command language (spool type 5), raster lines (7 and 6),
// geometric edges, pass images (value 1645 = 2), colour edges (1101) and white multi-layer pages
// (1102, layer modes 2 and 4). Each page completes and its output decodes.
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
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, kWidth, lines, resolution, resolution).Conversion(0, {100}, 0);
    testkit::Page page = b.Build();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
    Bands(kWidth, lines, 16, [cyanOnly](testkit::Band& band, int32_t top) {
      auto& px = *band.pixels[0];
      for (size_t i = 0; i < px.size(); ++i)
        px[i] = cyanOnly && i % 4 != 0 ? 0 : static_cast<uint8_t>(i / 4 * 3 + size_t(top) + i % 4 * 40);
    });
    ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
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
  std::set<uint8_t> PrintLayerPage(int32_t mode, testkit::Page page, bool whiteInked) {
    OpenJob(1, mode);
    EXPECT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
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
      EXPECT_EQ(PrintLayerPage(mode, page(), white), rows);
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

} // namespace
} // namespace pipeline::test
