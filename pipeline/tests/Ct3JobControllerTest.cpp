// The spool-type-5 controller over the fake dotscreen64 and the real command-language stage: the
// page checks of RXL/T3, the plane interleaving, and a page whose bands decode from the stream.
#include <gtest/gtest.h>

#include "Ct3Fixture.h"
#include "Ct3JobController.h"

namespace pipeline::test {
namespace {

class Ct3Controller : public Ct3Fixture {
protected:
  void SetUp() override {
    BuildCt3Store([](testkit::PagePmiValues& v) {
      v.halftoneInInks = {200, 201, 202, 203};
      v.sourceColorInks = {200, 201, 202};
    });
  }
  std::unique_ptr<Ct3JobController> Make() {
    fake_.SetSetting("stepRows", 2);
    fake_.SetSetting("followOffset", 1);
    auto c = std::make_unique<Ct3JobController>(OutputStageFactory{});
    c->SetParamStore(&store_);
    c->SetLogger(&log_);
    c->SetPageRecords(&set_);
    return c;
  }
  void Ready(Ct3JobController& c) {
    set_.SetSpoolType(5);
    ASSERT_EQ(c.Initialize(5, reinterpret_cast<void (*)()>(&testkit::RecordingSpool::Plain), &spool_), TROV_OK)
        << log_.LastError();
    ASSERT_EQ(c.StartJob(), TROV_OK) << log_.LastError();
  }
};

TEST_F(Ct3Controller, PageChecksOfTheCommandLanguage) {
  struct Case {
    const char* name;
    int32_t spot;
    testkit::PageBuilder page;
    TrovResult result;
    const char* message;
  };
  auto two = [](int32_t t0, std::vector<int32_t> c0, int32_t t1, std::vector<int32_t> c1) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100)
        .Image(t0, c0, 100, 64)
        .Image(t1, c1, 100, 64)
        .Conversion(0, {200, 201, 202, 203}, 0)
        .Conversion(1, {200, 201, 202, 203}, 0);
    return b;
  };
  auto one = [](int32_t t, std::vector<int32_t> c) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(t, c, 100, 64, 720, 720, static_cast<int32_t>(c.size())).Conversion(0, {200, 201, 202, 203}, 0);
    return b;
  };
  std::vector<Case> cases = {
      {"two CMYK images, spot colour mode", 1, two(2, {51}, 2, {51}), TROV_ERR_PARAM_OUTRANGE,
       "multiple CMYK or RGB image is not spupport for RXL/T3"},
      {"RGB and ink direct without spot colour", 0, two(1, {50}, 3, {200, 201, 202, 203}), TROV_ERR_PARAM_OUTRANGE,
       "multiple image is not spupport for RXL/T3(no spot color mode)"},
      {"one ink of INKSET_COLOR(src), spot colour mode", 1, one(3, {201}), TROV_OK, ""},
      {"one ink of INKSET_COLOR(src), no spot colour", 0, one(3, {201}), TROV_ERR_PARAM_OUTRANGE,
       "p_image_info->data_ch_num is not spupport for RXL/T3"},
      {"two inks, spot colour mode", 1, one(3, {200, 201}), TROV_ERR_PARAM_OUTRANGE,
       "p_image_info->data_ch_num is not spupport for RXL/T3"},
      {"one ink outside INKSET_COLOR(src), spot colour mode", 1, one(3, {203}), TROV_ERR_PARAM_OUTRANGE,
       "p_image_info->p_data_ch_code is not spupport for RXL/T3 spot color"},
      {"all inks of INKSET_ALL(src)", 0, one(3, {200, 201, 202, 203}), TROV_OK, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInt(ct3::kImageMerge, c.spot);
    testkit::Page page = c.page.Build();
    ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
    auto controller = Make();
    log_.ClearLastError();
    EXPECT_EQ(controller->CheckPage(set_), c.result);
    EXPECT_EQ(log_.LastError(), c.message);
    EXPECT_EQ(controller->SpotColourMode(), c.spot != 0);
  }
}

TEST_F(Ct3Controller, InterleavesPlanesIntoPixelsOfTheReferenceInks) {
  // Three planes of 4 pixels x 2 rows, 5 bytes apart per row.
  std::vector<uint8_t> planes[3];
  for (int32_t k = 0; k < 3; ++k) {
    planes[k].resize(10);
    for (int32_t i = 0; i < 10; ++i) planes[k][static_cast<size_t>(i)] = static_cast<uint8_t>(10 * (k + 1) + i);
  }
  uint8_t* pointers[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const BandBmpInfo2 bitmap{pointers, 5, 0};
  // 16-bit samples: the 2 bytes of plane k at x lie at 2x.
  struct Case {
    const char* name;
    int32_t type;
    std::vector<int32_t> codes;
    int32_t pixelBytes;
    bool built;
    int32_t outChannels;
    std::vector<uint8_t> firstRow;
  } cases[] = {
      {"RGB planes", 1, {50, 50, 50}, 1, true, 3, {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33}},
      {"ink direct onto INKSET_ALL(ht in)", 3, {202, 200}, 1, true, 4, {20, 0, 10, 0, 21, 0, 11, 0, 22, 0, 12, 0, 23, 0, 13, 0}},
      {"16-bit ink direct in place", -3, {200, 201}, 2, false, 2, {}},
      {"16-bit ink direct moved", -3, {201}, 2, false, 1, {}},
      {"16-bit ink direct reordered", -3, {201, 200}, 2, true, 4,
       {20, 21, 10, 11, 0, 0, 0, 0, 22, 23, 12, 13, 0, 0, 0, 0}},
      {"16-bit RGB stays for the dither", -1, {50, 50, 50}, 2, false, 3, {}},
  };
  testkit::Page page = OneImagePage().Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  auto c = Make();
  ASSERT_EQ(c->CheckPage(set_), TROV_OK);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IMAGE_INFO image{720, 720, 4, 2, k.type, static_cast<int32_t>(k.codes.size()), const_cast<int32_t*>(k.codes.data()),
                     k.pixelBytes};
    std::vector<uint8_t> out;
    bool built = false;
    ASSERT_EQ(c->InterleavePlanes(bitmap, image, 5, 2, k.type == -3 ? 2 : 4, out, &built), TROV_OK);
    EXPECT_EQ(built, k.built);
    if (!built) continue;
    EXPECT_EQ(image.data_ch_num, k.outChannels);
    ASSERT_GE(out.size(), k.firstRow.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(k.firstRow.size())),
              k.firstRow);
  }
}

// Planes that are the channels of one interleaved image give its rows without their padding,
// also into a buffer that holds an earlier band's bytes.
TEST_F(Ct3Controller, InterleavesTheChannelsOfOneImageAsItsRows) {
  // 4 pixels of 3 channels a row, rows 14 bytes apart, 2 rows.
  std::vector<uint8_t> image(28);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
  uint8_t* pointers[3] = {image.data(), image.data() + 1, image.data() + 2};
  const BandBmpInfo2 bitmap{pointers, 14, 0};
  const int32_t codes[3] = {50, 50, 50};
  testkit::Page page = OneImagePage().Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  auto c = Make();
  ASSERT_EQ(c->CheckPage(set_), TROV_OK);
  IMAGE_INFO info{720, 720, 4, 2, 1, 3, const_cast<int32_t*>(codes), 3};
  std::vector<uint8_t> out(24, 0xEE);
  bool built = false;
  ASSERT_EQ(c->InterleavePlanes(bitmap, info, 14, 2, 4, out, &built), TROV_OK);
  ASSERT_TRUE(built);
  std::vector<uint8_t> rows(image.begin(), image.begin() + 12);
  rows.insert(rows.end(), image.begin() + 14, image.begin() + 26);
  EXPECT_EQ(out, rows);
}

TEST_F(Ct3Controller, APageOfTwoBandsLeavesAsPacketsThatDecodeToItsPixels) {
  for (int32_t merge : {0, 1}) {
    SCOPED_TRACE(merge);
    spool_.Reset();
    SetInt(ct3::kImageMerge, merge);
    // The merged page is encoded on 8 workers: the stream does not depend on it.
    SetInt(paramid::kHtThreadNum, merge != 0 ? 8 : 1);
    testkit::Page page = OneImagePage().Build();
    ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
    auto c = Make();
    Ready(*c);
    ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
    EXPECT_EQ(static_cast<Ct3OutputStage*>(c->Output())->Sender()->Builder().ThreadCount(), merge != 0 ? 8 : 1);
    std::vector<uint8_t> want;
    for (int32_t top : {0, 32}) {
      testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}}, 4, 4);
      auto& px = *band.pixels[0];
      for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13 + static_cast<size_t>(top));
      for (size_t p = 0; p < px.size(); p += 4) {
        want.insert(want.end(), px.begin() + static_cast<std::ptrdiff_t>(p), px.begin() + static_cast<std::ptrdiff_t>(p + 4));
        if (merge != 0) want.insert(want.end(), {0, 0});
      }
      ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
    }
    ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
    ASSERT_EQ(c->EndJob(), TROV_OK) << log_.LastError();
    ASSERT_EQ(c->Terminate(), TROV_OK) << log_.LastError();
    EXPECT_EQ(SentGroups(), (std::vector<int32_t>{0, 2, 3, 4, 6, 7, 8, 9, 10}));
    const testkit::DecodedStream d = Decoded();
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.chunks.size(), 1u);
    EXPECT_EQ(d.chunks[0].w, 100);
    EXPECT_EQ(d.chunks[0].h, 64);
    EXPECT_EQ(Pixels(d, merge != 0 ? 6 : 4), want);
  }
}

// With dot counts asked for (value 1295 = 1) the band is halftoned for the count as well; the
// packets are the same.
TEST_F(Ct3Controller, DotCountingHalftonesTheBandsBesideThePackets) {
  SetInt(outid::kOutputMode, 1);
  testkit::Page page = OneImagePage().Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  auto c = Make();
  Ready(*c);
  ASSERT_TRUE(c->Output()->DotCountingEnabled());
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  std::vector<uint8_t> want;
  for (int32_t top : {0, 32}) {
    testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}}, 4, 4);
    auto& px = *band.pixels[0];
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 5 + 1);
    want.insert(want.end(), px.begin(), px.end());
    ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
  }
  ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
  const auto& counts = static_cast<const OutputStageBase*>(c->Output())->PageDotCounts();
  EXPECT_FALSE(counts.empty());
  ASSERT_EQ(c->EndJob(), TROV_OK) << log_.LastError();
  ASSERT_EQ(c->Terminate(), TROV_OK) << log_.LastError();
  const testkit::DecodedStream d = Decoded();
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(Pixels(d, 4), want);
}

TEST_F(Ct3Controller, WithoutAnOutputStageTheFlowRefuses) {
  auto c = Make();
  EXPECT_EQ(c->FlushPage(), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(c->EndJob(), TROV_OK);
  EXPECT_EQ(c->StartPage(nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
}

} // namespace
} // namespace pipeline::test
