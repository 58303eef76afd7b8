// Ink-direct tones on the command-language (spool type 5) controller over the stacked stage:
// the band the caller hands in is only read, and two images whose band bitmaps share one buffer
// (as a chart hands its C, Wh, C images) are each toned once.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Ct3Fixture.h"
#include "Ct3JobController.h"
#include "SlutPackageMerge.h"
#include "StackedHalftoneStage.h"

namespace pipeline::test {
namespace {

constexpr int32_t kWidth = 100, kRows = 32, kInks = 4;

class StackedCt3Tone : public Ct3Fixture {
protected:
  void SetUp() override {
    BuildCt3Store([this](testkit::PagePmiValues& v) {
      v.halftoneInInks = {200, 201, 202, 203};
      v.sourceColorInks = {200, 201, 202};
      v.extraInks = {200, 201};
      pmi_.Declare(PmiDeclaration::Int32(paramid::kInkLimitPercent, "INK_LIMIT", 150))
          .Declare(EmptyArray(paramid::kHtWorkTable1662, "HT_WORK_1662", kParamUint8Array))
          .Declare(EmptyArray(paramid::kHtWorkTable1663, "HT_WORK_1663"))
          .Declare(EmptyArray(paramid::kHtWorkTable1664, "HT_WORK_1664", kParamUint8Array))
          .Declare(PmiDeclaration::Int32(paramid::kMaxTotalInk, "MAX_TOTAL", 9))
          .Declare(EmptyArray(paramid::kLayerTypes, "LAYER_TYPES"))
          .Declare(PmiDeclaration::Int32(820, "CURVE_B", 30))
          .Declare(PmiDeclaration::Int32(846, "CURVE_A", 0))
          .Declare(EmptyArray(kMergedSlutValue, "SLUT_MERGED", kParamUint8Array));
    });
    SetPath(paramid::kHalftoneModulePath, STACKED_DOTSCREEN_FAKE_PATH);
    SetInt(paramid::kStackedSubInstances, 1);
    SetInt(paramid::kControllerVariant, 1); // spot colour mode: several images on a page
    const std::vector<int32_t> types = {1, 1};
    ASSERT_EQ(store_.SetValue(paramid::kLayerTypes, types.data(), 2, false), TROV_OK);
  }
};

TEST_F(StackedCt3Tone, TwoImagesOnOneBufferAreTonedOnceEachAndTheCallersBandStays) {
  const std::vector<int32_t> inks = {200, 201, 202, 203};
  testkit::PageBuilder b;
  b.Paper(0, kWidth, 100)
      .Image(3, inks, kWidth, 64)
      .Image(3, inks, kWidth, 64)
      .Conversion(0, inks, 0)
      .Conversion(1, inks, 0);
  testkit::Page page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  auto c = std::make_unique<Ct3JobController>(OutputStageFactory{});
  c->SetParamStore(&store_);
  c->SetLogger(&log_);
  c->SetPageRecords(&set_);
  set_.SetSpoolType(5);
  ASSERT_EQ(c->Initialize(5, reinterpret_cast<void (*)()>(&testkit::RecordingSpool::Plain), &spool_), TROV_OK)
      << log_.LastError();
  ASSERT_EQ(c->StartJob(), TROV_OK) << log_.LastError();
  ASSERT_EQ(c->StartPage(&set_), TROV_OK) << log_.LastError();
  auto* stage = dynamic_cast<StackedHalftoneStage*>(c->Halftone());
  ASSERT_NE(stage, nullptr);
  ASSERT_NE(stage->ToneBuilder(), nullptr) << "the page's tone tables";

  // One pixel buffer; the second image's bitmap points at the first one's planes. Its area is
  // the left half, so the merged image shows the second image there and the first elsewhere.
  testkit::Band band = testkit::MakeBand({{0, 0, kWidth, kRows}, {0, 0, kWidth / 2, kRows}}, kInks, kInks);
  std::mt19937 random(17);
  for (uint8_t& v : *band.pixels[0]) v = static_cast<uint8_t>(random());
  *band.channels[1] = *band.channels[0];
  band.bitmaps2[1].bytes_for_next_line = band.bitmaps2[0].bytes_for_next_line;
  const std::vector<uint8_t> callers = *band.pixels[0];

  // Each image toned once from the caller's pixels.
  std::vector<uint8_t> toned = callers;
  IMAGE_INFO record = page.images[0];
  ASSERT_EQ(stage->ApplyInkDirectTone(toned.data(), record, kWidth * kInks, kRows), TROV_OK);
  ASSERT_NE(toned, callers) << "the tables change these pixels";
  std::vector<uint8_t> twice = toned;
  ASSERT_EQ(stage->ApplyInkDirectTone(twice.data(), record, kWidth * kInks, kRows), TROV_OK);
  ASSERT_NE(twice, toned) << "a second toning shows";

  ASSERT_EQ(Band(*c, band), TROV_OK) << log_.LastError();
  EXPECT_EQ(*band.pixels[0], callers) << "the caller's band is only read";
  ASSERT_EQ(c->EndPage(0), TROV_OK) << log_.LastError();
  ASSERT_EQ(c->EndJob(), TROV_OK) << log_.LastError();
  ASSERT_EQ(c->Terminate(), TROV_OK) << log_.LastError();
  const testkit::DecodedStream d = Decoded();
  ASSERT_TRUE(d.ok) << d.error;
  // The merged chunk: each pixel's inks at its first four bytes (the spot bytes stay 0); the
  // left half from the second image, the right half from the first, both toned once.
  ASSERT_EQ(d.chunks.size(), 1u);
  const size_t step = static_cast<size_t>(d.chunks[0].channels);
  ASSERT_GE(step, static_cast<size_t>(kInks));
  ASSERT_EQ(d.chunks[0].pixels.size(), step * kWidth * kRows);
  std::vector<uint8_t> got;
  for (size_t p = 0; p < d.chunks[0].pixels.size(); p += step)
    got.insert(got.end(), d.chunks[0].pixels.begin() + static_cast<std::ptrdiff_t>(p),
               d.chunks[0].pixels.begin() + static_cast<std::ptrdiff_t>(p + kInks));
  EXPECT_TRUE(got == toned) << "each image toned once";
}

} // namespace
} // namespace pipeline::test
