// Pages of the sample printer through the library's exports with the fake dotscreen64: spool type
// 7 and 6 deliver the page of the raster-line mode as raster lines that read back line by line,
// and a page of the pass-image mode (value 1645 = 4) is woven by the real passweave64 into a
// stream that decodes.
#include <gtest/gtest.h>

#include "RasterLineDecoder.h"
#include "RasterLineStage.h"
#include "SampleRoadFixture.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline::test {
namespace {

constexpr int32_t kPageLines = 64;

class RasterMainRoad : public SampleRoadFixture {
protected:
  void SetUp() override { UseSampleSet(FakeHalftone()); }
  void Open(int32_t spoolType, int32_t mode) {
    OpenJob(spoolType, mode);
    inks_ = Ints(rasterid::kModeInks);
    ASSERT_EQ(inks_, Ints(paramid::IDS32_H_OUT_INKSET_ALL));
  }
  // Two bands of 32 lines and the page end.
  void RunPage(int32_t resolution = 720) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, kPageLines, resolution, resolution).Conversion(0, {100}, 0);
    testkit::Page page = b.Build();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
    Bands(100, kPageLines, 32);
    ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
  }
  // The bytes of the blocks of one line's size.
  std::vector<uint8_t> Lines(size_t lineSize) const {
    std::vector<uint8_t> out;
    for (const auto& block : spool_.Blocks())
      if (block.bytes.size() == lineSize) out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    return out;
  }
  std::vector<int32_t> inks_;
};

TEST_F(RasterMainRoad, PlainLinesOfSpoolType7CoverThePage) {
  Open(7, samples::kRasterLinePrintMode);
  Set(rasterid::kPageHeight, kPageLines);
  RunPage();
  int32_t lineSize = 0;
  ASSERT_EQ(ReadStageInt(&Instance().Store(), rasterid::kLineSize, &lineSize), TROV_OK);
  ASSERT_EQ(lineSize % 4, 0);
  int32_t bits = 0;
  ASSERT_EQ(ReadStageInt(&Instance().Store(), paramid::IDS32_H_PRT_BIT_P_COLOR, &bits), TROV_OK);
  EXPECT_EQ(lineSize, ((100 * bits + 7) / 8 + 3) / 4 * 4);
  // Every line of the page, once per delivered ink, and nothing else of that size.
  const std::vector<uint8_t> lines = Lines(size_t(lineSize));
  EXPECT_EQ(lines.size(), size_t(kPageLines) * inks_.size() * size_t(lineSize));
  size_t inked = 0;
  for (uint8_t b : lines) inked += b != 0;
  EXPECT_GT(inked, 0u);
}

TEST_F(RasterMainRoad, TaggedRecordsOfSpoolType6DecodeLineByLine) {
  Open(6, samples::kRasterLinePrintMode);
  RunPage();
  int32_t bits = 0;
  ASSERT_EQ(ReadStageInt(&Instance().Store(), paramid::IDS32_H_PRT_BIT_P_COLOR, &bits), TROV_OK);
  const DecodedRecords d = DecodeRasterRecords(RecordBlocks(), bits, 100);
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.lines.size(), size_t(kPageLines) * inks_.size());
  size_t planes = 0;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    EXPECT_EQ(d.lines[i].channel, 20 + int32_t(i % inks_.size())) << i;
    planes += d.lines[i].tags.size();
  }
  EXPECT_GT(planes, 0u);
}

TEST_F(RasterMainRoad, TwoPassImagesWeaveIntoADecodableStream) {
  OpenJob(1, samples::kPassImagePrintMode);
  EXPECT_EQ(Ints(paramid::kLayerCount), std::vector<int32_t>{4});
  // The fake halftones at the image's resolution: a 600 dpi page, a 2 x 2 cell whose four
  // passes the four heads print.
  Set(paramid::kPageSetupValue2341, 100);
  RunPage(600);
  EXPECT_GT(RasterBlocks(DecodeWeave()), 0u);
}

} // namespace
} // namespace pipeline::test
