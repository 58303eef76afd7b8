// The layer builder's band side: the derived bitmaps and the masks, 255 wherever the mask's
// source image has any non-zero channel byte.
#include <algorithm>
#include <new>

#include "MultiLayerBuilder.h"

namespace pipeline {

namespace {

// An inverted rectangle counts as empty, so the sizes computed from it never become negative.
int32_t Height(const TROV_RECT& r) { return std::max(r.bottom - r.top, 0); }
int32_t Width(const TROV_RECT& r) { return std::max(r.right - r.left, 0); }

} // namespace

TrovResult MultiLayerBuilder::BandOut(int32_t areaNum, const AreaInfo* areas, int32_t* bitmapNum,
                                      BandBmpInfo2** bitmaps) {
  // Comes before the argument check, so a page left alone accepts any band arguments and keeps its
  // own bitmaps.
  if (mode_ == 0) return TROV_OK;
  if (areas == nullptr || areaNum < 1 || bitmapNum == nullptr || bitmaps == nullptr || *bitmaps == nullptr)
    return TROV_ERR_PARAM;
  // Both are read before the outputs are overwritten, as the same two arguments carry the caller's
  // table in and the derived one out.
  const int32_t callers = *bitmapNum;
  const BandBmpInfo2* in = *bitmaps;
  // The caller's images come first, as many as the map names; the masks follow them.
  const auto taken = static_cast<int32_t>(imageMap_.size());
  if (TrovResult r = layers_.ReserveBand(taken + layerCount_); r != TROV_OK) return r;
  try {
    callerAreas_.assign(areas, areas + areaNum);
    sourceAreas_.assign(static_cast<size_t>(taken), -1);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // The derived band has a single area, the caller's first, so its bitmaps all use area index 0.
  // The caller's own index is kept in sourceAreas_, because ComputeMask needs the real extent of
  // each source.
  layers_.area = areas[0];
  for (int32_t j = 0; j < taken; ++j) {
    const int32_t source = imageMap_[static_cast<size_t>(j)];
    if (source < 0 || source >= callers) return TROV_ERR_INTERNAL;
    const BandBmpInfo2& from = in[source];
    BandBmpInfo2& to = layers_.bitmaps[static_cast<size_t>(j)];
    to.bytes_for_next_line = from.bytes_for_next_line;
    to.area_info_index = 0;
    sourceAreas_[static_cast<size_t>(j)] = from.area_info_index;
    auto& planes = layers_.planes[static_cast<size_t>(j)];
    planes.fill(nullptr);
    const int32_t channels = std::clamp(layers_.images[static_cast<size_t>(j)].data_ch_num, 0, TROV_INK_NUM_MAX);
    if (from.pp_bits == nullptr) {
      to.pp_bits = nullptr;
    } else {
      // Only the channel pointers are copied, not the pixels, so the caller's band buffers must
      // stay valid while the derived bitmaps are used.
      std::copy_n(from.pp_bits, channels, planes.begin());
      to.pp_bits = planes.data();
    }
  }
  const int32_t rows = Height(areas[0].band_rect);
  const int32_t width = Width(areas[0].band_rect);
  for (int32_t m = 0; m < layerCount_; ++m) {
    const int32_t image = taken + m;
    // The mask's lines are its image's width, or the band's where a band is wider.
    const int32_t stride = std::max({layers_.images[static_cast<size_t>(image)].image_size_x,
                                     layers_.images[0].image_size_x, width, 1});
    std::vector<uint8_t>& buffer = maskBuffers_[static_cast<size_t>(m)];
    try {
      // The zero fill is needed because ComputeMask ORs into the buffer and may leave rows or
      // columns untouched; those then count as having no colour.
      buffer.assign(static_cast<size_t>(rows) * static_cast<size_t>(stride), 0);
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    BandBmpInfo2& to = layers_.bitmaps[static_cast<size_t>(image)];
    layers_.planes[static_cast<size_t>(image)].fill(nullptr);
    // Taken after the assign, which may move the buffer.
    layers_.planes[static_cast<size_t>(image)][0] = buffer.data();
    to.pp_bits = layers_.planes[static_cast<size_t>(image)].data();
    to.bytes_for_next_line = stride;
    to.area_info_index = 0;
    // Runs after the loop over the taken bitmaps, because it reads its source from the derived
    // table.
    ComputeMask(m, rows, width, stride);
  }
  *bitmapNum = taken + layerCount_;
  *bitmaps = layers_.bitmaps.data();
  return TROV_OK;
}

// Works row by row in two passes: the channel bytes of a pixel are ORed together, then anything
// non-zero becomes 255. Channel bytes 0, 16, 0, 3 give 19 and so 255. If the source has no bitmap
// the mask stays 0 throughout.
void MultiLayerBuilder::ComputeMask(int32_t mask, int32_t rows, int32_t width, int32_t stride) {
  const int32_t source = maskSources_[static_cast<size_t>(mask)];
  if (source < 0 || static_cast<size_t>(source) >= imageMap_.size()) return;
  const BandBmpInfo2& bitmap = layers_.bitmaps[static_cast<size_t>(source)];
  if (bitmap.pp_bits == nullptr) return;
  // The source's pixels reach only as far as the caller's area of its bitmap.
  const int32_t area = sourceAreas_[static_cast<size_t>(source)];
  // Limits reading to the source's own area: in a band 1000 wide with a source area of 600,
  // columns 600 to 999 keep 0.
  if (area >= 0 && static_cast<size_t>(area) < callerAreas_.size()) {
    rows = std::min(rows, Height(callerAreas_[static_cast<size_t>(area)].band_rect));
    width = std::min(width, Width(callerAreas_[static_cast<size_t>(area)].band_rect));
  }
  const IMAGE_INFO& image = layers_.images[static_cast<size_t>(source)];
  const int32_t channels = std::clamp(image.data_ch_num, 0, TROV_INK_NUM_MAX);
  // The 64-bit steps keep the offset products below from overflowing 32 bits on large bands.
  const int64_t pixel = image.bytes_for_next_pixel;
  const int64_t line = bitmap.bytes_for_next_line;
  uint8_t* out = maskBuffers_[static_cast<size_t>(mask)].data();
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = out + static_cast<int64_t>(y) * stride;
    for (int32_t c = 0; c < channels; ++c) {
      const uint8_t* plane = bitmap.pp_bits[c];
      // A channel without a plane adds nothing; the remaining channels still decide the mask.
      if (plane == nullptr) continue;
      const uint8_t* p = plane + y * line;
      // The pixel step serves interleaved and planar data alike: with a step of 4, x = 3 reads
      // byte 12 of the channel's plane, with a step of 1 byte 3.
      for (int32_t x = 0; x < width; ++x) row[x] |= p[x * pixel];
    }
    for (int32_t x = 0; x < width; ++x) row[x] = row[x] != 0 ? 255 : 0;
  }
}

TrovResult MultiLayerBuilder::GetBandRecords(LayerBandView* view) const {
  if (view == nullptr) return TROV_ERR_PARAM;
  // Before any band has been built, or in mode 0, the view is reset, so derived is false and the
  // caller's own records apply.
  if (mode_ == 0 || layers_.bitmaps.empty()) {
    *view = {};
    return TROV_OK;
  }
  *view = {&layers_.area, static_cast<int32_t>(layers_.bitmaps.size()), layers_.bitmaps.data(), true};
  return TROV_OK;
}

} // namespace pipeline
