// Pages of the sample printer's colour-edge mode (value 1101) and geometric edge pages of its
// raster-line mode through the exports, the library's controllers, the real passweave64 and the
// fake dotscreen64: each completes and its printer output decodes; the fake shows which
// controller halftoned which rows.
#include <gtest/gtest.h>

#include "RasterLineDecoder.h"
#include "SampleRoadFixture.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline::test {
namespace {

class EdgePagesRoad : public SampleRoadFixture {
protected:
  void SetUp() override { UseSampleSet(FakeHalftone(), kDiagGeoEdgeData | kDiagColorEdgeData); }
  int32_t Value(int32_t id) {
    int32_t v = -1, n = 1;
    Instance().Store().GetValues(id, &v, &n, false);
    return v;
  }
  size_t DecodedRecordLines() {
    int32_t bits = 0;
    EXPECT_EQ(ReadStageInt(&Instance().Store(), paramid::IDS32_H_PRT_BIT_P_COLOR, &bits), TROV_OK);
    const DecodedRecords d = DecodeRasterRecords(RecordBlocks(), bits, 200);
    EXPECT_TRUE(d.error.empty()) << d.error;
    return d.lines.size();
  }
};

TEST_F(EdgePagesRoad, ColourEdgePageCompletesAndDecodes) {
  size_t blocks[2] = {};
  for (int32_t edge : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "value 1101 = " << edge);
    spool_.Reset();
    OpenJob(1, edge != 0 ? samples::kRasterLinePrintMode : 1);
    EXPECT_EQ(Value(paramid::kColorEdgeOn), edge);
    testkit::Page page = OneImagePage();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details();
    Bands(100, 64, 16);
    ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
    blocks[edge] = RasterBlocks(DecodeWeave());
    EXPECT_GT(blocks[edge], 0u);
    DeleteLibrary();
  }
  // The rows held back one band reach the weave all the same, the last through the page flush.
  EXPECT_EQ(blocks[0], blocks[1]);
  EXPECT_FALSE(TraceFile("EGDCT_EDGE_IMG1.raw").empty());
}

TEST_F(EdgePagesRoad, GeometricPageCompletesAndDecodes) {
  OpenJob(6, samples::kRasterLinePrintMode);
  // 65 rows at 360 dpi, processed at 360 and merged 2 x 2 to the 720 dpi print: 130 rows.
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 65).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  page.images[0].image_res_x = page.images[0].image_res_y = 360;
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(Value(paramid::kGeoEdgeOn), 1);
  EXPECT_EQ(Value(paramid::kDefSpoolType), 6);
  Bands(100, 65, 16);
  // The page's bands went to the converting controller only.
  EXPECT_FALSE(halftone_->CallsOf("HTIF_DoConvertColor").empty());
  EXPECT_TRUE(halftone_->CallsOf("HTIF_DoHalftone").empty());
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  // The filtered page reached the wrapped controller in blocks of 64 rows (each slice is asked
  // until it has given all its lines).
  std::vector<std::pair<int64_t, int64_t>> blocks;
  for (const auto& call : halftone_->CallsOf("HTIF_DoHalftone")) {
    EXPECT_EQ(call.args[0], 200);
    const std::pair<int64_t, int64_t> block{call.args[2], call.args[1]};
    if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
  }
  EXPECT_EQ(blocks, (std::vector<std::pair<int64_t, int64_t>>{{0, 64}, {64, 64}, {128, 2}}));
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
  EXPECT_EQ(DecodedRecordLines(), 130u * 4u);
  EXPECT_FALSE(TraceFile("GEO_ORG_IMG.raw").empty());
  EXPECT_NE(TraceFile("GEO_EDGE_IMG.txt").find("width     = 200\n"), std::string::npos);
  // A later page without the switch is a plain page of the wrapped controller.
  spool_.Reset();
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  halftone_->Reset();
  halftone_->SetSetting("stepRows", 2);
  halftone_->SetSetting("followOffset", 1);
  Set(paramid::kGeoEdgeOn, 0);
  page.images[0].image_res_x = page.images[0].image_res_y = 720;
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(Value(paramid::kGeoEdgeOn), 0);
  Bands(100, 65, 16);
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  EXPECT_TRUE(halftone_->CallsOf("HTIF_DoConvertColor").empty());
  ASSERT_FALSE(halftone_->CallsOf("HTIF_DoHalftone").empty());
  EXPECT_EQ(halftone_->CallsOf("HTIF_DoHalftone").front().args[0], 100);
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
}

TEST_F(EdgePagesRoad, GeometricPageWithoutBlurValuesIsRefusedAtItsStart) {
  ASSERT_EQ(CreateLibrary(6), TROV_OK) << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(SelectPrintMode(samples::kRasterLinePrintMode), TROV_OK) << Details();
  for (int32_t id : {paramid::IDS32_E_GEOMETRIC_BLUR_SIZE, paramid::IDS32_E_GEOMETRIC_BLUR_SIGMA})
    ASSERT_EQ(Instance().Store().SetValue(id, nullptr, 0, false), TROV_OK) << id;
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  testkit::Page page = OneImagePage();
  page.images[0].image_res_x = page.images[0].image_res_y = 360;
  EXPECT_EQ(StartPage(page), TROV_ERR_INTERNAL);
  EXPECT_EQ(Details(), "PMI Resource error: NOT found IDS32_E_GEOMETRIC_BLUR_SIZE or IDS32_E_GEOMETRIC_BLUR_SIGMA\n");
}

} // namespace
} // namespace pipeline::test
