// White multi-layer pages through the job controller over the fake dotscreen64: the page runs on
// the builder's derived records (three conversions where the caller gave two) and each band on
// the derived bitmaps; an unknown type is refused, and a later page without value 1102 runs on
// its own records again.
#include <gtest/gtest.h>

#include "StageFixture.h"
#include "TrovParamIds.h"

namespace pipeline::test {
namespace {

using testkit::PmiDeclaration;

class JobControllerLayers : public StageFixture {
protected:
  void SetUp() override {
    StageFixture::SetUp();
    BuildStageStore([this](testkit::PagePmiValues& v) {
      v.printerInks = {200, 201, 202, 203, 218};
      v.sourceInks = v.printerInks;
      v.halftoneOutInks = v.printerInks;
      v.supportInkCodes.push_back(218);
      v.dataChCodes.push_back(218);
      v.headSplit = 2;
      PmiDeclaration layer = PmiDeclaration::Int32Array(paramid::kMultiLayerPage, "MULTI_LAYER", {});
      layer.allowEmpty = 1;
      pmi_.Declare(layer);
    });
  }
  // White ink-direct image and conversion in group 0, CMYK in group 1.
  testkit::Page WhiteColourPage() {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100)
        .Image(3, {218}, 100, 64, 720, 720, 1)
        .Image(2, {51}, 100, 64, 720, 720, 4)
        .Conversion(0, {218}, 0)
        .Conversion(1, {100}, 0);
    b.OutGroup({218}, {0}).OutGroup({200, 201, 202, 203}, {1});
    return b.Build();
  }
  void SetLayerType(const std::vector<int32_t>& type) {
    ASSERT_EQ(store_.SetValue(paramid::kMultiLayerPage, type.empty() ? nullptr : type.data(),
                              static_cast<int32_t>(type.size()), false),
              TROV_OK);
  }
  // Runs one page of two bands; the halftone instances the page started.
  size_t RunPage(JobController& c, testkit::Page& page) {
    ResetFake();
    EXPECT_EQ(SetPage(page), TROV_OK) << set_.Message();
    EXPECT_EQ(c.StartPage(&set_), TROV_OK) << log_.LastError();
    const size_t instances = fake_.CallsOf("HTIF_Initialize").size();
    for (int32_t top : {0, 32}) {
      testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}, {0, top, 100, top + 32}}, 4, 4);
      for (auto& pixels : band.pixels) std::fill(pixels->begin(), pixels->end(), uint8_t{0x11});
      EXPECT_EQ(Band(c, band), TROV_OK) << log_.LastError() << set_.Message();
    }
    EXPECT_EQ(c.EndPage(0), TROV_OK) << log_.LastError();
    return instances;
  }
};

TEST_F(JobControllerLayers, WhiteColourPageRunsOnTheDerivedRecordsAndAPlainPageAfterItOnItsOwn) {
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = WhiteColourPage();
  SetLayerType({});
  const size_t plain = RunPage(*c, page);
  ASSERT_GT(plain, 0u);
  SetLayerType({1});
  const size_t layered = RunPage(*c, page);
  EXPECT_EQ(layered * 2, plain * 3); // conversions 0 and 1 of the white, 2 of the colour
  EXPECT_GT(out_->bands.size(), 0u);
  SetLayerType({});
  EXPECT_EQ(RunPage(*c, page), plain);
  EXPECT_EQ(c->EndJob(), TROV_OK);
}

TEST_F(JobControllerLayers, UnknownLayerTypeIsRefused) {
  auto c = MakeController();
  Ready(*c);
  testkit::Page page = WhiteColourPage();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  SetLayerType({3});
  EXPECT_EQ(c->StartPage(&set_), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_NE(log_.LastError().find("multi-layer page type 3 is not supported\n"), std::string::npos)
      << log_.LastError();
}

} // namespace
} // namespace pipeline::test
