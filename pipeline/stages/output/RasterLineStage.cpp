/*
 * Gives the raster-line stages their shared access to the spooler, the page's first image and the
 * parameter store, turning a missing object or failed send into a result code, null or false.
 */
#include "RasterLineStage.h"

#include <climits>

#include "CPRTInfoSet.h"
#include "ParamStore.h"
#include "StageValues.h"

namespace pipeline {

TrovResult RasterLineStage::SendBlock(const void* data, size_t size) {
  if (spooler_ == nullptr) return TROV_ERR_INTERNAL;
  if (size == 0) return TROV_OK;
  // Send takes a 32-bit length, so a larger block is refused instead of being cut by the cast.
  if (size > UINT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  return spooler_->Send(data, static_cast<uint32_t>(size)) != 0 ? TROV_OK : TROV_ERR_SPOOL;
}

const IMAGE_INFO* RasterLineStage::FirstImage() const {
  if (records_ == nullptr || records_->images.empty()) return nullptr;
  const IMAGE_INFO& image = records_->images.front();
  return image.image_res_x > 0 && image.image_res_y > 0 ? &image : nullptr;
}

TrovResult RasterLineStage::StoreValue(int32_t id, const void* data, int32_t count) {
  return store_ != nullptr ? store_->SetValue(id, data, count, false) : TROV_ERR_INTERNAL;
}

bool RasterLineStage::ReadNonZero(int32_t id, int32_t* value) const {
  return ReadStageInt(store_, id, value) == TROV_OK && *value != 0;
}

} // namespace pipeline
