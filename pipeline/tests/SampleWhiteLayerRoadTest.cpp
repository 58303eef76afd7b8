// A white multi-layer page of the sample printer's mode 5 through the exports, with the real
// passweave64 and the fake dotscreen64: the layer builder derives the page (a white group
// printing the full and the shared white, a colour group printing the shared white and CMYK, the
// mask choosing between them), and the bytes the spool function receives decode.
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
  // White ink-direct image in group 0, CMYK in group 1; both conversions name every ink (the fake
  // dotscreen64 reports the first conversion's inks as the module's ink order).
  static testkit::Page WhiteColourPage() {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100)
        .Image(3, {samples::kWhiteInkCode}, 100, 64, 720, 720, 1)
        .Image(2, {51}, 100, 64, 720, 720, 4)
        .Conversion(0, {100}, 0)
        .Conversion(1, {100}, 0);
    b.OutGroup({samples::kWhiteInkCode}, {0}).OutGroup({101}, {1});
    return b.Build();
  }
};

TEST_F(SampleWhiteLayerRoad, ModeFivePageCompletesAndItsStreamDecodes) {
  ASSERT_EQ(CreateLibrary(1), TROV_OK) << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(SelectPrintMode(samples::kWhiteLayerPrintMode), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  testkit::Page page = WhiteColourPage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
  for (int32_t top : {0, 32}) {
    testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}, {0, top, 100, top + 32}}, 4, 4);
    // Colour on the left half only: the mask is 255 there and 0 on the right.
    for (auto& pixels : band.pixels)
      for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = (i % 400) < 200 ? 0x40 : 0;
    ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                            top == 32),
              TROV_OK)
        << Details();
  }
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();

  // The job and page groups stand around passweave64's raster commands, which decode.
  const testkit::RasterStreamDecodeResult decoded = DecodeWeave();
  ASSERT_TRUE(decoded.Ok());
  std::set<uint8_t> inks;
  for (const auto& c : decoded.commands)
    if (c.kind == RasterCommandKind::kRasterData) inks.insert(c.block.ink);
  EXPECT_FALSE(inks.empty());
  // The mask (derived image 2), band by band: 255 under the colour of the left half, 0 beside it.
  const std::string mask = TraceFile("WML_CCC_P1_IMG2.raw");
  ASSERT_EQ(mask.size(), 64u * 100u);
  for (size_t row = 0; row < 64; ++row) {
    EXPECT_EQ(mask.substr(row * 100, 50), std::string(50, '\xFF')) << row;
    EXPECT_EQ(mask.substr(row * 100 + 50, 50), std::string(50, '\0')) << row;
  }
  // The parameter log holds the derived page and both bands.
  const std::string log = TraceFile("WML_PARAM.log");
  EXPECT_NE(log.find("[TROV_StartPage]"), std::string::npos);
  EXPECT_NE(log.find("[TROV_BandOut2]"), std::string::npos);
}

} // namespace
} // namespace pipeline::test
