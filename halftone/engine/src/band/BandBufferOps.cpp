#include "BandBufferOps.h"

#include <cstring>
#include <limits>

namespace halftone {

int64_t BandStrideFor(int64_t width, int32_t sampleSize) {
  if (width < 1 || width > std::numeric_limits<int32_t>::max() - 8) return -1;
  if (sampleSize == 1) return (width + 8) / 8 * 8;
  if (sampleSize == 2) return (width + 4) / 4 * 4;
  return -1;
}

namespace {

int64_t PlaneBytes(const BandBuffer& band) {
  return 2 * static_cast<int64_t>(band.planeCount) * band.stride * band.sampleSize;
}

int64_t AttributeBytes(const BandBuffer& band) {
  return band.hasAttributes ? 2 * static_cast<int64_t>(band.stride) * band.sampleSize : 0;
}

} // namespace

BandBuffer* CreateBandBuffer(int32_t planeCount, int64_t width, int32_t sampleSize, int32_t hasAttributes,
                             const int32_t* blank, int32_t ink10Index, int32_t imageNormalize, EnginePool* pool) {
  if (planeCount < 1 || planeCount > kMaxPlanes || (hasAttributes != 0 && hasAttributes != 1)) return nullptr;
  const int64_t stride = BandStrideFor(width, sampleSize);
  if (stride < 0) return nullptr;
  // Plane memory is sized in 64 bits from the caller's width; a band the pool cannot hold in
  // one block is no band at all, refused here although the block is made later.
  const int64_t planeBytes = 2 * static_cast<int64_t>(planeCount) * stride * sampleSize;
  const int64_t attributeBytes = hasAttributes ? 2 * stride * sampleSize : 0;
  const int64_t total = planeBytes + attributeBytes;
  if (total > std::numeric_limits<uint32_t>::max() - kPoolBlockHeaderSize) return nullptr;
  auto* band = PoolAllocRecord<BandBuffer>(pool);
  if (band == nullptr) return nullptr;
  band->planeCount = planeCount;
  band->stride = static_cast<int32_t>(stride);
  band->sampleSize = sampleSize;
  band->planes = nullptr;
  band->attributes = nullptr;
  band->hasAttributes = hasAttributes;
  band->pool = pool;
  band->spanStart = 0;
  band->spanEnd = 0;
  band->rowsIdentical = 0;
  for (int32_t p = 0; p < kMaxPlanes; ++p) {
    band->rowValid[p][0] = band->rowValid[p][1] = p < planeCount ? 1 : 0;
    band->planeBlank[p] = blank != nullptr ? blank[p] : 0;
  }
  band->ink10Index = ink10Index;
  band->imageNormalize = imageNormalize;
  return band;
}

int32_t EnsureBandPlanes(BandBuffer* band) {
  if (band == nullptr) return 1;
  if (band->planes != nullptr) return 0;
  // The planes are a block of their own, from 64 KiB on mapped by the allocation callback: made
  // at job start, its pages would never be touched by an instance that runs no band. A failure
  // here is the first band's (its run's code): before it, nothing had read or written a plane.
  const int64_t planeBytes = PlaneBytes(*band);
  auto* data = static_cast<uint8_t*>(PoolAlloc(band->pool, static_cast<uint32_t>(planeBytes + AttributeBytes(*band))));
  if (data == nullptr) return 1;
  band->planes = data;
  band->attributes = band->hasAttributes ? data + planeBytes : nullptr;
  return 0;
}

namespace {

// Sample offset of attribute row `row`, or -1.
int64_t AttributeRowStart(const BandBuffer* band, int32_t row, int32_t sampleSize) {
  if (band == nullptr || band->attributes == nullptr || band->sampleSize != sampleSize || (row != 0 && row != 1))
    return -1;
  return band->rowsIdentical == 1 ? 0 : static_cast<int64_t>(row) * band->stride;
}

} // namespace

uint16_t* GetAttributePlane(const BandBuffer* band, int32_t row) {
  const int64_t start = AttributeRowStart(band, row, 2);
  return start < 0 ? nullptr : static_cast<uint16_t*>(band->attributes) + start;
}

uint8_t* GetAttributePlane8(const BandBuffer* band, int32_t row) {
  const int64_t start = AttributeRowStart(band, row, 1);
  return start < 0 ? nullptr : static_cast<uint8_t*>(band->attributes) + start;
}

int32_t SetRowValidFlags(BandBuffer* band, const void* const* rows, int32_t rowCount) {
  if (band == nullptr || rows == nullptr || (rowCount != 1 && rowCount != 2)) return 1;
  const int32_t n = band->planeCount;
  for (int32_t r = 0; r < rowCount; ++r)
    for (int32_t p = 0; p < n; ++p) band->rowValid[p][r] = rows[r * n + p] != nullptr ? 1 : 0;
  if (rowCount == 1)
    for (int32_t p = 0; p < n; ++p) band->rowValid[p][1] = 0;
  return 0;
}

} // namespace halftone
