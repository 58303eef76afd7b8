// Page and band records of arbitrary content through SetPageInfo and SetBandInfo on a builder
// store: every page and band ends with a code, and nothing reads outside the caller's arrays.
#include <cstdint>

#include "CPRTInfoSet.h"
#include "PageRecordBytes.h"
#include "PageRecordStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pagebytes::PageStore store;
  if (!store.ready) return 0;
  testkit::Page page;
  testkit::Band band;
  pagebytes::Parse(data, size, page, band);
  pipeline::CPRTInfoSet set;
  set.SetParamStore(&store.store);
  set.SetSpoolType(static_cast<int32_t>(size % 9));
  if (set.SetPageInfo(&page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data()) !=
      TROV_OK)
    return 0;
  AreaInfo* areas = band.areas.empty() ? nullptr : band.areas.data();
  BandBmpInfo2* bitmaps = band.bitmaps2.empty() ? nullptr : band.bitmaps2.data();
  set.SetBandInfo(band.AreaCount(), &areas, band.BitmapCount(), &bitmaps);
  pipeline::CPRTInfoSet copy;
  copy.CopyFrom(set);
  copy.StorePageInfo(&page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data());
  return 0;
}
