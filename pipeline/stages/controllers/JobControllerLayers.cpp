// The job controller's white multi-layer hooks: at page start the layer builder of value 1102
// derives the records the page runs on; per band it replaces the bitmaps, and the image table
// follows the page's records, so halftoning sees the derived images beside the derived bitmaps.
#include <algorithm>
#include <new>

#include "CPRTInfoSet.h"
#include "JobController.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {
constexpr char kLayerTypeRefused[] = "multi-layer page type %d is not supported\n";
} // namespace

TrovResult JobController::StartLayerPage(CPRTInfoSet*& records) {
  // A page without the value runs as it is; a builder of an earlier page must not act on it.
  if (!StageHasValue(store_, paramid::kMultiLayerPage)) {
    multiLayer_.Reset();
    return TROV_OK;
  }
  int32_t type = 0;
  ReadStageInt(store_, paramid::kMultiLayerPage, &type);
  if (TrovResult r = multiLayer_.Create(type, log_); r != TROV_OK) {
    if (r == TROV_ERR_PARAM_NOT_SUPPORT) Report(kLayerTypeRefused, type);
    return r;
  }
  BASE_INFO* base = &records->base;
  int32_t imageNum = records->imageNum;
  IMAGE_INFO* images = records->images.data();
  int32_t convNum = records->convNum;
  TROV_CONVERT_INFO* convs = records->convs.data();
  if (TrovResult r = multiLayer_.StartPage(&base, &imageNum, &images, &convNum, &convs, records, store_);
      r != TROV_OK)
    return r;
  if (CPRTInfoSet* layered = multiLayer_.GetPageRecordSet(); layered != nullptr) records = layered;
  return TROV_OK;
}

TrovResult JobController::LayerBand(int32_t areaNum, int32_t* bitmapNum, BandBmpInfo2** bitmaps, int32_t* imageNum,
                                    int32_t* convNum) {
  if (!multiLayer_.HasBuilder() || records_ == nullptr) return TROV_OK;
  multiLayer_.ReplaceBandImages();
  // The image table is rebuilt from the page's records, 16-bit images as their 8-bit copies.
  const int32_t n = std::max(records_->imageNum, 0);
  try {
    imageTable_.assign(records_->images.begin(), records_->images.begin() + n);
    imageCodes_.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    IMAGE_INFO& image = imageTable_[static_cast<size_t>(i)];
    auto& codes = imageCodes_[static_cast<size_t>(i)];
    const int32_t channels = std::clamp(image.data_ch_num, 0, kStageInkMax);
    if (image.p_data_ch_code != nullptr) std::copy_n(image.p_data_ch_code, channels, codes.begin());
    image.p_data_ch_code = codes.data();
    if (image.data_type >= -4 && image.data_type <= -1) {
      image.data_type = -image.data_type;
      image.bytes_for_next_pixel = image.data_ch_num;
    }
  }
  *imageNum = n;
  *convNum = records_->convNum;
  return multiLayer_.BandOut(areaNum, areas_.data(), bitmapNum, bitmaps);
}

} // namespace pipeline
