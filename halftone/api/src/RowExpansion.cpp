// The controller's horizontal maps and the row expansion that reads through them.
#include <algorithm>
#include <cstring>

#include "HalftoneController.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

struct RowMapTables {
  std::vector<int32_t> byteOffset, pixelIndex;
};

// The samples of `lanes` neighbouring channels of a pixel, written or read together; kLanes
// fixes the count where it is known so that one-sample rows and four-channel pixels each get a
// loop of their own (0: the count is `laneCount`).
template <int32_t kLanes>
void ExpandLanes(const RowMaps& maps, uint8_t* d, const uint8_t* src, int32_t laneCount, int32_t left, int32_t right,
                 int32_t width, int32_t step, int32_t bpp, int32_t xOffset, uint8_t fill, int64_t from, int64_t to) {
  const int32_t lanes = kLanes > 0 ? kLanes : laneCount;
  const auto copyPixel = [&](uint8_t* target, const uint8_t* source) {
    if constexpr (kLanes > 0) {
      std::memcpy(target, source, kLanes);
    } else {
      for (int32_t j = 0; j < lanes; ++j) target[j] = source[j];
    }
  };
  const int64_t g = maps.scale;
  const int64_t a = std::max<int64_t>(left * g / 100, 0);
  const int64_t b = std::max<int64_t>(right * g / 100, a);
  const int64_t end = std::max<int64_t>(width * g / 100, b);
  const int64_t first = std::max<int64_t>(from, 0);
  const int64_t last = std::min<int64_t>(maps.hSizeMax, to);
  const std::span<const int32_t> map = bpp < 2 ? maps.pixelIndex : maps.byteOffset;
  const int64_t mapped = static_cast<int64_t>(map.size());
  const int64_t i0 = static_cast<int64_t>(left - xOffset) * g / 100; // the source pixel of a
  uint8_t fills[kMaxExpandLanes];
  std::memset(fills, fill, sizeof fills);
  // The samples of destination pixel k, for the repeat past the width.
  const auto pixelAt = [&](int64_t k, uint8_t* value) {
    const int64_t i = i0 + (k - a);
    if (k < a || k >= b || i < 0 || i >= mapped)
      copyPixel(value, fills);
    else
      copyPixel(value, src + map[i]);
  };
  const auto fillRange = [&](int64_t k, int64_t stop, const uint8_t* value) {
    for (k = std::max(k, first), stop = std::min(stop, last); k < stop; ++k) copyPixel(d + k * step, value);
  };
  // The fill, as one block where the pixels' samples follow each other.
  const auto fillBlank = [&](int64_t k, int64_t stop) {
    k = std::max(k, first);
    stop = std::min(stop, last);
    if (step == lanes && k < stop)
      std::memset(d + k * step, fill, static_cast<size_t>((stop - k) * lanes));
    else
      fillRange(k, stop, fills);
  };
  fillBlank(0, a);
  int64_t k = std::max(a, first);
  const int64_t stop = std::min(b, last);
  if (g == 100 && k < stop) {
    // At 100 % the maps are the identity (pixel i at byte i x bpp): copy without reading them,
    // whole pixels as one block where the row holds every byte of them.
    const int64_t stride = bpp < 2 ? 1 : bpp;
    int64_t i = i0 + (k - a);
    for (; k < stop && i < 0; ++k, ++i) copyPixel(d + k * step, fills);
    const int64_t run = std::max<int64_t>(std::min(stop - k, mapped - i), 0);
    const uint8_t* source = src + i * stride;
    uint8_t* target = d + k * step;
    if (step == lanes && stride == lanes) {
      std::memcpy(target, source, static_cast<size_t>(run * lanes));
    } else {
      for (int64_t n = 0; n < run; ++n) copyPixel(target + n * step, source + n * stride);
    }
    k += run;
  }
  if (k < stop) {
    // Inside the clip: the fill before the source's first pixel and past its last, and between
    // them the mapped pixels, read without a range check per pixel.
    int64_t i = i0 + (k - a);
    for (; k < stop && i < 0; ++k, ++i) copyPixel(d + k * step, fills);
    const int64_t run = std::max<int64_t>(std::min(stop - k, mapped - i), 0);
    if (run > 0) {
      const int32_t* index = map.data() + i;
      uint8_t* target = d + k * step;
      if (kLanes == 1 && step == 1) {
        for (int64_t n = 0; n < run; ++n) target[n] = src[index[n]];
      } else {
        for (int64_t n = 0; n < run; ++n) copyPixel(target + n * step, src + index[n]);
      }
    }
    for (k += run; k < stop; ++k) copyPixel(d + k * step, fills);
  }
  fillBlank(b, end);
  // Past the width the row repeats its last pixel, read only where the row goes on past it.
  if (end > 0 && end < maps.hSizeMax && std::max(end, first) < last) {
    uint8_t repeated[kMaxExpandLanes];
    pixelAt(end - 1, repeated);
    fillRange(end, maps.hSizeMax, repeated);
  }
}

} // namespace

TrovResult PlanRowMaps(RowMaps& maps, int32_t scale, int32_t width, int32_t bytesPerPixel, int32_t hSizeMax) {
  if (scale < 1 || width < 0) return TROV_ERR_PARAM;
  maps.scale = scale;
  maps.hSizeMax = hSizeMax;
  maps.width = width;
  maps.bytesPerPixel = bytesPerPixel;
  return TROV_OK;
}

TrovResult ReadyRowMaps(RowMaps& maps) {
  const int32_t scale = maps.scale, width = maps.width, bytesPerPixel = maps.bytesPerPixel;
  if (maps.tables != nullptr && maps.tableScale == scale && maps.tableWidth == width &&
      maps.tableBytesPerPixel == bytesPerPixel)
    return TROV_OK;
  if (scale < 1 || width < 0) return TROV_ERR_PARAM;
  const int64_t n = scale < 100 ? (static_cast<int64_t>(scale) * width + 99) / 100 : static_cast<int64_t>(scale) * width / 100;
  TableKey key("row maps");
  key.Add(scale).Add(width).Add(bytesPerPixel);
  SharedTableCache::Table found = SharedTableCache::Process().Find(key.Bytes(), [&]() -> SharedTableCache::Table {
    auto tables = std::make_shared<RowMapTables>();
    tables->byteOffset.assign(static_cast<size_t>(n), 0);
    tables->pixelIndex.assign(static_cast<size_t>(n), 0);
    for (int64_t i = 0; i < n; ++i) {
      tables->pixelIndex[i] = static_cast<int32_t>(i * 100 / scale);
      tables->byteOffset[i] = static_cast<int32_t>(static_cast<int64_t>(tables->pixelIndex[i]) * bytesPerPixel);
    }
    return std::shared_ptr<const RowMapTables>(std::move(tables));
  });
  if (found == nullptr) return TROV_ERR_MEMORY;
  const auto* tables = static_cast<const RowMapTables*>(found.get());
  maps.byteOffset = tables->byteOffset;
  maps.pixelIndex = tables->pixelIndex;
  maps.tables = std::move(found);
  maps.tableScale = scale;
  maps.tableWidth = width;
  maps.tableBytesPerPixel = bytesPerPixel;
  return TROV_OK;
}

TrovResult BuildRowMaps(RowMaps& maps, int32_t scale, int32_t width, int32_t bytesPerPixel, int32_t hSizeMax) {
  if (const TrovResult r = PlanRowMaps(maps, scale, width, bytesPerPixel, hSizeMax); r != TROV_OK) return r;
  return ReadyRowMaps(maps);
}

TrovResult ExpandRow8(const RowMaps& maps, uint8_t* d, const uint8_t* src, int32_t left, int32_t right, int32_t width,
                      int32_t step, int32_t bpp, int32_t xOffset, uint8_t fill, int64_t from, int64_t to) {
  if (d == nullptr || src == nullptr || step < 1) return TROV_ERR_PARAM;
  ExpandLanes<1>(maps, d, src, 1, left, right, width, step, bpp, xOffset, fill, from, to);
  return TROV_OK;
}

TrovResult ExpandPixelRow8(const RowMaps& maps, uint8_t* d, const uint8_t* src, int32_t lanes, int32_t left,
                           int32_t right, int32_t width, int32_t step, int32_t bpp, int32_t xOffset, uint8_t fill,
                           int64_t from, int64_t to) {
  if (d == nullptr || src == nullptr || step < 1 || lanes < 1 || lanes > step || lanes > kMaxExpandLanes)
    return TROV_ERR_PARAM;
  if (lanes == 1)
    ExpandLanes<1>(maps, d, src, 1, left, right, width, step, bpp, xOffset, fill, from, to);
  else if (lanes == 4)
    ExpandLanes<4>(maps, d, src, 4, left, right, width, step, bpp, xOffset, fill, from, to);
  else
    ExpandLanes<0>(maps, d, src, lanes, left, right, width, step, bpp, xOffset, fill, from, to);
  return TROV_OK;
}

} // namespace halftone
