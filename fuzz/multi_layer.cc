// Page records that pass the page checks, through the white multi-layer builder's SetPage and,
// with a band whose bitmaps hold what their records promise, its BandOut. The first byte picks
// the layer type (1 or 2); the rest is the page and band of fuzz_page_records. Neither step may
// read or write outside the caller's arrays or the builder's own.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "CPRTInfoSet.h"
#include "MultiLayerBuilder.h"
#include "PageRecordBytes.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "resfile/PmiTags.h"
#include "testkit/PagePmi.h"
#include "testkit/PmiBuilder.h"

namespace {

constexpr int64_t kMaxBandBytes = int64_t{1} << 20;

// The store of fuzz_page_records with a white ink among the printer's inks, white images allowed
// and out-groups free of the head split, so that the layer pages pass the checks.
struct LayerStore {
  std::vector<uint8_t> image;
  pipeline::PrintModeResource resource;
  pipeline::ParamTable table;
  pipeline::ParamStore store{&table, &resource};
  bool ready = false;

  LayerStore() {
    testkit::PmiBuilder b("PMID", 7);
    b.PrintMode(1, 1, 0).SetValue(1, 770, {720}).SetValue(1, pmi::kColorReproductionId, {0, 4});
    b.Declare(testkit::PmiDeclaration::Int32(258, "PM_INDEX", 1))
        .Declare(testkit::PmiDeclaration::Int32(259, "PM_COUNT", 0))
        .Declare(testkit::PmiDeclaration::Int32(260, "ID_BOUND", 0))
        .Declare(testkit::PmiDeclaration::String(261, "SETTINGS_FOLDER", ""))
        .Declare(testkit::PmiDeclaration::String(262, "PMI_PATH", ""))
        .Declare(testkit::PmiDeclaration::Int32(289, "HT_THREAD_NUM", 1))
        .Declare(testkit::PmiDeclaration::Int32Array(1668, "MULTI_LAYER_LIST", {100}))
        .ValueIds({770});
    testkit::PagePmiValues values;
    values.imageMax = values.convMax = values.cccMax = values.areaMax = values.bandBmpMax = 60;
    values.printerInks = values.sourceInks = values.halftoneOutInks = {200, 201, 202, 203, 218};
    values.supportInkCodes.push_back(218);
    values.dataChCodes.push_back(218);
    values.dataTypes = {1, 2, 3, 4, -1, -2, -3, -4};
    values.outGroupCountFree = 1;
    testkit::DeclarePageParameters(b, values);
    image = b.Image();
    ready = resource.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), nullptr, 0) == TDFF_OK &&
            store.Initialize(nullptr, nullptr) == TROV_OK;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LayerStore store;
  if (!store.ready || size < 1) return 0;
  const int32_t type = 1 + (data[0] & 1);
  testkit::Page page;
  testkit::Band band;
  pagebytes::Parse(data + 1, size - 1, page, band);
  pipeline::CPRTInfoSet set;
  set.SetParamStore(&store.store);
  if (set.SetPageInfo(&page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data()) !=
      TROV_OK)
    return 0;
  AreaInfo* areas = band.areas.empty() ? nullptr : band.areas.data();
  BandBmpInfo2* bitmaps = band.bitmaps2.empty() ? nullptr : band.bitmaps2.data();
  const bool bandOk = set.SetBandInfo(band.AreaCount(), &areas, band.BitmapCount(), &bitmaps) == TROV_OK;

  pipeline::MultiLayerBuilder builder(type);
  BASE_INFO* base = &set.base;
  int32_t imageNum = set.imageNum;
  IMAGE_INFO* images = set.images.data();
  int32_t convNum = set.convNum;
  TROV_CONVERT_INFO* convs = set.convs.data();
  if (builder.SetPage(&base, &imageNum, &images, &convNum, &convs, &set, &store.store) != TROV_OK || !bandOk)
    return 0;

  // The caller's side of the band: each bitmap of an image gets planes into a buffer of its
  // area's lines at its stated line length and pixel step, interleaved.
  std::vector<BandBmpInfo2> table(bitmaps, bitmaps + set.bandBmpNum);
  std::vector<std::vector<uint8_t>> pixels(table.size());
  std::vector<std::vector<uint8_t*>> planes(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    BandBmpInfo2& bitmap = table[i];
    const int32_t a = bitmap.area_info_index;
    if (i >= static_cast<size_t>(set.imageNum) || a < 0 || a >= set.areaNum) return 0;
    const IMAGE_INFO& image = set.images[i];
    const TROV_RECT& r = set.areas[static_cast<size_t>(a)].band_rect;
    const int64_t rows = std::max(r.bottom - r.top, 0), width = std::max(r.right - r.left, 0);
    const int64_t pixel = std::max(image.bytes_for_next_pixel, 1);
    const int64_t line = std::max<int64_t>(bitmap.bytes_for_next_line, width * pixel);
    const int64_t bytes = rows * line + width * pixel + pagebytes::kBandChannels;
    if (line > kMaxBandBytes || bytes > kMaxBandBytes) return 0;
    pixels[i].assign(static_cast<size_t>(bytes), static_cast<uint8_t>(i * 37 + 1));
    planes[i].assign(pagebytes::kBandChannels, nullptr);
    for (int32_t c = 0; c < std::min(image.data_ch_num, pagebytes::kBandChannels); ++c)
      planes[i][static_cast<size_t>(c)] = pixels[i].data() + c;
    bitmap = {planes[i].data(), static_cast<int32_t>(line), a};
  }
  int32_t count = static_cast<int32_t>(table.size());
  BandBmpInfo2* out = table.data();
  if (builder.BandOut(set.areaNum, set.areas.data(), &count, &out) == TROV_OK && count > 0) {
    volatile int32_t sink = out[count - 1].bytes_for_next_line;
    (void)sink;
  }
  return 0;
}
