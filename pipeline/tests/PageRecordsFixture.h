#pragma once
// A page record set over a parameter store built from a print-mode file that declares every value
// the page checks read (testkit's page declarations), with a valid one-image CMYK page to change.
#include <functional>

#include "CPRTInfoSet.h"
#include "PmiStoreFixture.h"
#include "testkit/PageBuilder.h"
#include "testkit/PagePmi.h"

namespace pipeline::test {

class PageRecordsFixture : public PmiStoreFixture {
protected:
  void SetUp() override {
    PmiStoreFixture::SetUp();
    values_.declarePrinterResX = false; // the fixture's modes set it
  }
  // Builds the store with the page declarations, changed by tweak first.
  void BuildStore(const std::function<void(testkit::PagePmiValues&)>& tweak = {}) {
    Base();
    if (tweak) tweak(values_);
    testkit::DeclarePageParameters(pmi_, values_);
    pmi_.SetValue(1, pmi::kColorReproductionId, {0, 4}).SetValue(2, pmi::kColorReproductionId, {0, 4});
    ASSERT_EQ(Create(), TROV_OK) << store_.Message();
    set_.SetParamStore(&store_);
  }
  static testkit::PageBuilder OneImagePage() {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
    return b;
  }
  TrovResult SetPage(testkit::Page& page) {
    return set_.SetPageInfo(&page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data());
  }
  TrovResult SetBand(testkit::Band& band, AreaInfo** areas = nullptr, BandBmpInfo2** bitmaps = nullptr) {
    AreaInfo* a = band.areas.data();
    BandBmpInfo2* b = band.bitmaps2.data();
    const TrovResult result = set_.SetBandInfo(band.AreaCount(), &a, band.BitmapCount(), &b);
    if (areas != nullptr) *areas = a;
    if (bitmaps != nullptr) *bitmaps = b;
    return result;
  }

  testkit::PagePmiValues values_;
  CPRTInfoSet set_;
};

} // namespace pipeline::test
