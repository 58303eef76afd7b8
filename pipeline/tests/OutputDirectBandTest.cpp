// Halftone-direct input handed to the microweave stage: each band's channel rows become one
// band result that is counted and woven like a halftoned band.
#include "DotCountFixture.h"

namespace pipeline::test {
namespace {

class OutputDirectBandTest : public DotCountFixture {
protected:
  void SetUp() override {
    BuildDotCountStore(2);
    Page();
    SetInt(outid::kOutputMode, 1); // commands and dot counts
  }
};

TEST_F(OutputDirectBandTest, ChannelRowsAreWovenAndCounted) {
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK) << log_.LastError();
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
  // Four channel planes of 8 lines x 25 bytes; planes 0-2 hold one pixel of value 1, 2, 3.
  constexpr int32_t kLines = 8, kBytes = 25;
  std::vector<uint8_t> planes(4 * kLines * kBytes, 0);
  for (int32_t c = 0; c < 3; ++c) planes[static_cast<size_t>(c * kLines * kBytes)] = static_cast<uint8_t>(0x40 * (c + 1));
  std::vector<uint8_t*> rows{&planes[0], &planes[kLines * kBytes], &planes[2 * kLines * kBytes],
                             &planes[3 * kLines * kBytes]};
  BandBmpInfo2 bitmap{rows.data(), kBytes, 0};
  AreaInfo area{{0, 16, kBytes, 16 + kLines}, {-1, -1, -1, -1}};
  std::vector<int32_t> channels{200, 201, 202, 203};
  IMAGE_INFO image{720, 720, kBytes, 64, 8, 4, channels.data(), 1};
  weave_.Reset();
  ASSERT_EQ(s->OutputDirectBand(1, &area, 0, &bitmap, 1, &image, 0), TROV_OK) << log_.LastError();
  const auto weaves = weave_.CallsOf("MWIF_DoMicroWeave");
  ASSERT_EQ(weaves.size(), 1u);
  EXPECT_EQ(weaves[0].args[0], 16);           // startLine: the band top
  EXPECT_EQ(weaves[0].args[1], kLines);        // the band's lines
  EXPECT_EQ(weaves[0].args[2], 4 * kBytes);    // image width x channels
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  // 0x40: one pixel of value 1; 0x80: one of value 2; 0xC0: one of value 3.
  EXPECT_EQ(Counts(), (std::vector<uint64_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(OutputDirectBandTest, MissingPartsAreRefused) {
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  std::vector<uint8_t> plane(16, 0);
  uint8_t* rows[1] = {plane.data()};
  BandBmpInfo2 bitmap{rows, 4, 0};
  AreaInfo area{{0, 0, 4, 4}, {-1, -1, -1, -1}};
  int32_t code = 200;
  IMAGE_INFO image{720, 720, 4, 4, 8, 1, &code, 1};
  EXPECT_EQ(s->OutputDirectBand(0, &area, 0, &bitmap, 1, &image, 0), TROV_ERR_PARAM);
  EXPECT_EQ(s->OutputDirectBand(1, nullptr, 0, &bitmap, 1, &image, 0), TROV_ERR_PARAM);
  EXPECT_EQ(s->OutputDirectBand(1, &area, 0, nullptr, 1, &image, 0), TROV_ERR_PARAM);
  EXPECT_EQ(s->OutputDirectBand(1, &area, 0, &bitmap, 0, &image, 0), TROV_ERR_PARAM);
  EXPECT_EQ(s->OutputDirectBand(1, &area, 0, &bitmap, 1, nullptr, 0), TROV_ERR_PARAM);
  image.data_ch_num = 21;
  EXPECT_EQ(s->OutputDirectBand(1, &area, 0, &bitmap, 1, &image, 0), TROV_ERR_PARAM_OUTRANGE);
}

} // namespace
} // namespace pipeline::test
