// The spool-type-5 output stage: page geometry values, the command templates, the band images as
// packets (merged into 6-byte pixels or sent as they are) between the command groups.
#include <gtest/gtest.h>

#include <numeric>

#include "Ct3Fixture.h"
#include "Htm2Exception.h"

namespace pipeline::test {
namespace {

class Ct3Stage : public Ct3Fixture {
protected:
  void SetUp() override { BuildCt3Store(); }
  // A stage through its page start (value 836 as given).
  std::unique_ptr<Ct3OutputStage> Started(int32_t merge) {
    SetInt(ct3::kImageMerge, merge);
    Page();
    auto s = MakeCt3();
    EXPECT_EQ(InitCt3(*s), TROV_OK) << log_.LastError();
    EXPECT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
    return s;
  }
  // A band of the given areas, bytesPerPixel per pixel, byte value = 7x + 3y + channel + 1.
  static testkit::Band Filled(const std::vector<TROV_RECT>& rects, int32_t bytesPerPixel) {
    testkit::Band band = testkit::MakeBand(rects, 1, bytesPerPixel);
    for (size_t i = 0; i < rects.size(); ++i) {
      auto& px = *band.pixels[i];
      const int32_t stride = band.bitmaps2[i].bytes_for_next_line;
      for (size_t k = 0; k < px.size(); ++k)
        px[k] = static_cast<uint8_t>((k % static_cast<size_t>(stride)) / static_cast<size_t>(bytesPerPixel) * 7 +
                                     k / static_cast<size_t>(stride) * 3 + k % static_cast<size_t>(bytesPerPixel) + 1 +
                                     i * 40);
    }
    return band;
  }
  static IMAGE_INFO Image(int32_t type, int32_t channels, const int32_t* codes, int32_t pixelBytes, int32_t width = 100) {
    return IMAGE_INFO{720, 720, width, 64, type, channels, const_cast<int32_t*>(codes), pixelBytes};
  }
  TrovResult Out(Ct3OutputStage& s, testkit::Band& band, const std::vector<IMAGE_INFO>& images) {
    return s.OutputPageImage(band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                             static_cast<int32_t>(images.size()), images.data());
  }
};

const int32_t kCmyk[] = {51};
const int32_t kInk100[] = {100};
const int32_t kInk227[] = {227};
const int32_t kInk228[] = {228};

TEST_F(Ct3Stage, OneCmykImageWithMergeLeavesAsOneSixBytePixelImage) {
  auto s = Started(1);
  testkit::Band band = Filled({{0, 0, 20, 10}}, 4);
  ASSERT_EQ(Out(*s, band, {Image(2, 1, kCmyk, 4, 20)}), TROV_OK);
  EXPECT_TRUE(s->Sender()->Builder().InkFlag());
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  const testkit::DecodedStream d = Decoded();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.chunks.size(), 1u);
  EXPECT_EQ(d.chunks[0].w, 20);
  EXPECT_EQ(d.chunks[0].h, 10);
  EXPECT_EQ(d.chunks[0].pieces[0].modeByte, 3); // ink pixels, merged
  const std::vector<uint8_t> got = Pixels(d, 6);
  std::vector<uint8_t> want;
  for (size_t p = 0; p < 200; ++p) {
    want.insert(want.end(), band.pixels[0]->begin() + static_cast<std::ptrdiff_t>(4 * p),
                band.pixels[0]->begin() + static_cast<std::ptrdiff_t>(4 * p + 4));
    want.insert(want.end(), {0, 0});
  }
  EXPECT_EQ(got, want);
  // Group 4 opened the page and groups 7, 8 close it around the packets.
  EXPECT_EQ(SentGroups(), (std::vector<int32_t>{0, 2, 3, 4, 7, 8}));
}

TEST_F(Ct3Stage, InkPlanesGoToBytesFourAndFiveAndLargerAreasAreCutToAreaZero) {
  auto s = Started(1);
  // Area 1 and 2 are larger than area 0: the merged image stays area 0's 8 x 4.
  testkit::Band band = Filled({{0, 0, 8, 4}, {0, 0, 30, 9}, {0, 0, 12, 6}}, 1);
  band.bitmaps2[0].bytes_for_next_line = 32;
  band.pixels[0]->resize(32 * 4);
  // Area 0's bitmap carries CMYK pixels.
  testkit::Band cmyk = Filled({{0, 0, 8, 4}}, 4);
  band.bitmaps2[0] = cmyk.bitmaps2[0];
  ASSERT_EQ(Out(*s, band, {Image(2, 1, kCmyk, 4, 8), Image(3, 1, kInk227, 1, 30), Image(3, 1, kInk228, 1, 12)}),
            TROV_OK);
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  const testkit::DecodedStream d = Decoded();
  ASSERT_TRUE(d.ok) << d.error;
  const std::vector<uint8_t> got = Pixels(d, 6);
  ASSERT_EQ(got.size(), 8u * 4u * 6u);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const uint8_t* p = got.data() + (y * 8 + x) * 6;
      EXPECT_EQ(p[0], (*cmyk.pixels[0])[static_cast<size_t>(y * 32 + x * 4)]);
      EXPECT_EQ(p[4], (*band.pixels[1])[static_cast<size_t>(y * 30 + x)]);
      EXPECT_EQ(p[5], (*band.pixels[2])[static_cast<size_t>(y * 12 + x)]);
    }
}

TEST_F(Ct3Stage, UnmergedImagesAndRefusals) {
  struct Case {
    const char* name;
    int32_t merge;
    std::vector<IMAGE_INFO> images;
    int32_t areas;
    TrovResult result;
    int32_t modeByte; // of the first piece, when sent
  } cases[] = {
      {"ink-direct code 100 unmerged", 0, {Image(3, 1, kInk100, 1, 16)}, 1, TROV_OK, 2},
      {"ink-direct code 100 alone, merge asked", 1, {Image(3, 1, kInk100, 1, 16)}, 1, TROV_OK, 2},
      {"CMYK unmerged", 0, {Image(2, 1, kCmyk, 4, 16)}, 1, TROV_OK, 0},
      {"two images unmerged", 0, {Image(2, 1, kCmyk, 4, 16), Image(3, 1, kInk100, 1, 16)}, 2,
       TROV_ERR_PARAM_OUTRANGE, -1},
      {"one channel of code 227 unmerged", 0, {Image(3, 1, kInk227, 1, 16)}, 1, TROV_ERR_PARAM_OUTRANGE, -1},
      {"16-bit kind", 0, {Image(4, 1, kCmyk, 4, 16)}, 1, TROV_ERR_PARAM, -1},
      // Format 100 is no pixel format: the sender's exception ends at the stage as a code.
      {"ink-direct without channels", 0, {Image(3, 0, kInk100, 1, 16)}, 1, TROV_ERR_PARAM, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spool_.Reset();
    auto s = Started(c.merge);
    std::vector<TROV_RECT> rects(static_cast<size_t>(c.areas), TROV_RECT{0, 0, 16, 4});
    testkit::Band band = Filled(rects, 4);
    EXPECT_EQ(Out(*s, band, c.images), c.result);
    ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
    const testkit::DecodedStream d = Decoded();
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.chunks.size(), c.modeByte >= 0 ? 1u : 0u);
    if (c.modeByte >= 0) {
      EXPECT_EQ(d.chunks[0].pieces[0].modeByte, c.modeByte);
    }
  }
  auto s = Started(0);
  testkit::Band band = Filled({{0, 0, 16, 4}}, 4);
  EXPECT_EQ(s->OutputPageImage(1, band.areas.data(), 0, band.bitmaps2.data(), 1, nullptr), TROV_ERR_PARAM);
}

// Builds its own store per case: the first case declares no value 529.
class Ct3Geometry : public Ct3Stage {
protected:
  void SetUp() override {}
};

TEST_F(Ct3Geometry, PageGeometryValues) {
  BuildCt3Store([&](testkit::PagePmiValues& v) {
    // 515 and 528 only; 530 declared apart, 529 not at all: it counts as 71.
    v.margins = {71, 71};
    pmi_.Declare(PmiDeclaration::Int32(paramid::kPaperMargin530, "MARGIN_530", 71));
  });
  ASSERT_FALSE(StageHasValue(&store_, paramid::kPaperMargin529));
  for (int32_t bidirectional : {1, 0}) {
    SCOPED_TRACE(bidirectional);
    SetInt(paramid::kBidirectional, bidirectional);
    auto s = Started(0);
    EXPECT_EQ(Ints(ct3::kPrintableWidth), std::vector<int32_t>{7058});
    EXPECT_EQ(Ints(ct3::kPrintableHeight), std::vector<int32_t>{10000 - 71 - 71});
    EXPECT_EQ(Ints(ct3::kUnidirectional), std::vector<int32_t>{bidirectional == 0 ? 1 : 0});
    EXPECT_EQ(Ints(526), std::vector<int32_t>{set_.images[0].image_res_x});
  }
}

TEST_F(Ct3Stage, TemplatesArePatchedFromTheirEnd) {
  SetInt(outid::kAreaDivisorX, 0x1234);
  SetInt(outid::kAreaUnitsX, 0x01020304);
  SetInt(outid::kAreaUnitsY, 0x0A0B0C0D);
  struct Case {
    size_t length;
    bool patched;
  } cases[] = {{20, true}, {14, true}, {13, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> tpl(c.length);
    std::iota(tpl.begin(), tpl.end(), uint8_t{0x40});
    SetBytes(ct3::kTemplateImage, tpl);
    SetBytes(ct3::kTemplatePage, {9, 8, 7});
    auto s = Started(0);
    const std::vector<int32_t> got = Ints(ct3::kPageImageCommand);
    if (!c.patched) {
      // A template without room for the fields counts as absent.
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(Ints(ct3::kPageCommand).empty());
      continue;
    }
    std::vector<int32_t> want(tpl.begin(), tpl.end());
    const size_t n = c.length;
    const int32_t fields[][2] = {{static_cast<int32_t>(n - 14), 0x12}, {static_cast<int32_t>(n - 13), 0x34},
                                 {static_cast<int32_t>(n - 10), 1},    {static_cast<int32_t>(n - 9), 2},
                                 {static_cast<int32_t>(n - 8), 3},     {static_cast<int32_t>(n - 7), 4},
                                 {static_cast<int32_t>(n - 4), 0x0A},  {static_cast<int32_t>(n - 3), 0x0B},
                                 {static_cast<int32_t>(n - 2), 0x0C},  {static_cast<int32_t>(n - 1), 0x0D}};
    for (const auto& f : fields) want[static_cast<size_t>(f[0])] = f[1];
    EXPECT_EQ(got, want);
    EXPECT_EQ(Ints(ct3::kPageCommand), (std::vector<int32_t>{9, 8, 7}));
  }
}

TEST_F(Ct3Stage, BandsOfAPageFlushAtPageEndAndTerminateSendsGroupTen) {
  auto s = Started(0);
  // 100 lines in two bands: one 64-line chunk goes out at once, the rest at page end.
  testkit::Band first = Filled({{0, 0, 16, 50}}, 4);
  testkit::Band second = Filled({{0, 50, 16, 100}}, 4);
  ASSERT_EQ(Out(*s, first, {Image(2, 1, kCmyk, 4, 16)}), TROV_OK);
  ASSERT_EQ(Out(*s, second, {Image(2, 1, kCmyk, 4, 16)}), TROV_OK);
  EXPECT_EQ(s->Sender()->PendingLines(), 36);
  ASSERT_EQ(s->EndPage(0, 0), TROV_OK);
  EXPECT_EQ(s->Sender()->PendingLines(), 0);
  ASSERT_EQ(s->EndJob(), TROV_OK);
  ASSERT_EQ(s->Terminate(), TROV_OK);
  EXPECT_EQ(SentGroups(), (std::vector<int32_t>{0, 2, 3, 4, 6, 7, 8, 9, 10}));
  const testkit::DecodedStream d = Decoded();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.chunks.size(), 2u);
  EXPECT_EQ(d.chunks[0].h, 64);
  EXPECT_EQ(d.chunks[1].y, 64);
  EXPECT_EQ(d.chunks[1].h, 36);
  std::vector<uint8_t> want(*first.pixels[0]);
  want.insert(want.end(), second.pixels[0]->begin(), second.pixels[0]->end());
  EXPECT_EQ(Pixels(d, 4), want);
}

TEST_F(Ct3Stage, WithoutAStoreOrPageObjectTheSlotsAnswerInternal) {
  Ct3OutputStage bare;
  int32_t count = 0;
  const ParamEntry* entry = nullptr;
  EXPECT_EQ(bare.SetValue(777, &count, 1), TROV_ERR_INTERNAL);
  EXPECT_EQ(bare.GetValueCount(777, &count), TROV_ERR_INTERNAL);
  EXPECT_EQ(bare.GetValuePointer(777, &entry), TROV_ERR_INTERNAL);
  EXPECT_EQ(bare.EndPage(1, 0), TROV_ERR_INTERNAL);
  bare.SetParamStore(&store_);
  EXPECT_EQ(bare.GetValuePointer(777, nullptr), TROV_ERR_PARAM);
  EXPECT_EQ(bare.GetValuePointer(777, &entry), TROV_OK);
  EXPECT_NE(entry, nullptr);
}

} // namespace
} // namespace pipeline::test
