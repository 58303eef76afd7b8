// White multi-layer pages of the sample printer through the exports, with the real passweave64
// and the fake dotscreen64: the layer builder derives the page (mode 5's white under colour: a
// white group printing the full and the shared white, a colour group printing the shared white
// and CMYK, the mask choosing between them; mode 11's colour, white, colour: a mask per colour
// group), and the bytes the spool function receives decode.
#include <gtest/gtest.h>

#include <set>

#include "SampleRoadFixture.h"
#include "TrovParamIds.h"

namespace pipeline::test {
namespace {

using testkit::RasterCommandKind;

class SampleWhiteLayerRoad : public SampleRoadFixture {
protected:
  void SetUp() override { UseSampleSet(FakeHalftone(), kDiagWhiteMultiLayerParam | kDiagWhiteMultiLayerCcc); }

  // The page through the print mode given, colour on the left half only; the inks of the raster
  // commands between the groups, which decode.
  // stackedLayers above 0: value 1610 asks for that many stacked layers, so the page runs on the
  // stacked job controller.
  std::set<uint8_t> PrintLayerPage(int32_t mode, testkit::Page page, int32_t stackedLayers = 0) {
    std::set<uint8_t> inks;
    OpenJob(1, mode);
    if (stackedLayers > 0) {
      EXPECT_EQ(Instance().Store().SetValue(paramid::kStackedSubInstances, &stackedLayers, 1, false), TROV_OK);
    }
    EXPECT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
    EXPECT_EQ(Instance().Controller()->StackCount(), stackedLayers);
    LayerBands();
    EXPECT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    EXPECT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
    const testkit::RasterStreamDecodeResult decoded = DecodeWeave();
    for (const auto& c : decoded.commands)
      if (c.kind == RasterCommandKind::kRasterData) inks.insert(c.block.ink);
    return inks;
  }
  // A mask dump, band by band: 255 under the colour of the left half, 0 beside it.
  void ExpectLeftHalfMask(const std::string& dump) {
    const std::string mask = TraceFile(dump);
    ASSERT_EQ(mask.size(), 64u * 100u) << dump;
    for (size_t row = 0; row < 64; ++row) {
      EXPECT_EQ(mask.substr(row * 100, 50), std::string(50, '\xFF')) << dump << " row " << row;
      EXPECT_EQ(mask.substr(row * 100 + 50, 50), std::string(50, '\0')) << dump << " row " << row;
    }
  }
};

TEST_F(SampleWhiteLayerRoad, WhiteUnderColourPageCompletesAndItsStreamDecodes) {
  EXPECT_FALSE(PrintLayerPage(samples::kWhiteLayerPrintMode, WhiteUnderColourPage()).empty());
  // Layer mode 2: the mask is derived image 2.
  ExpectLeftHalfMask("WML_CCC_P1_IMG2.raw");
  // The parameter log holds the derived page and both bands.
  const std::string log = TraceFile("WML_PARAM.log");
  EXPECT_NE(log.find("[TROV_StartPage]"), std::string::npos);
  EXPECT_NE(log.find("[TROV_BandOut2]"), std::string::npos);
}

TEST_F(SampleWhiteLayerRoad, ColourWhiteColourPageCompletesAndItsStreamDecodes) {
  EXPECT_FALSE(PrintLayerPage(samples::kWhiteSandwichPrintMode, ColourWhiteColourPage()).empty());
  // Layer mode 4: a mask for each colour group, derived images 3 and 4.
  ExpectLeftHalfMask("WML_CCC_P1_IMG3.raw");
  ExpectLeftHalfMask("WML_CCC_P1_IMG4.raw");
}

// The same pages in two stacked layers (value 1610 = 2, the stacked job controller): the layer
// builder derives the page as for the standard controller, every derived conversion is
// converted, and the stream between the groups decodes. (The fake dotscreen64
// returns no stacked halftone lines, so no raster block is expected.)
TEST_F(SampleWhiteLayerRoad, StackedWhitePagesBuildTheirLayers) {
  struct Case {
    int32_t mode;
    testkit::Page (*page)();
    const char* mask;
  };
  for (const Case& c : {Case{samples::kWhiteLayerPrintMode, &SampleRoadFixture::WhiteUnderColourPage, "WML_CCC_P1_IMG2.raw"},
                        Case{samples::kWhiteSandwichPrintMode, &SampleRoadFixture::ColourWhiteColourPage,
                             "WML_CCC_P1_IMG3.raw"}}) {
    SCOPED_TRACE(c.mode);
    spool_.Reset();
    const size_t before = halftone_->CallsOf("HTIF_DoConvertColor").size();
    PrintLayerPage(c.mode, c.page(), 2);
    ExpectLeftHalfMask(c.mask);
    EXPECT_GT(halftone_->CallsOf("HTIF_DoConvertColor").size(), before);
    DeleteLibrary();
  }
}

} // namespace
} // namespace pipeline::test
