#include <cstddef>

#include "halftone_reference/BandBuffer.h"

namespace halftone::reference {
namespace {

// Index of the first sample of plane row (plane, row); the attribute plane is plane N.
size_t RowStart(const BandBuffer& band, int32_t plane, int32_t row) {
  return static_cast<size_t>(2 * plane + row) * static_cast<size_t>(band.stride);
}

// The row the accessors hand out, or -1 when there is none.
int32_t AccessibleRow(const BandBuffer* band, int32_t plane, int32_t row, int32_t sampleSize) {
  if (band == nullptr || plane < 0 || plane >= band->planeCount || row < 0 || row > 1 ||
      band->sampleSize != sampleSize) {
    return -1;
  }
  const int32_t used = band->rowsIdentical ? 0 : row;
  return band->rowValid[plane][used] == 1 ? used : -1;
}

} // namespace

int32_t BandStride(int32_t width, int32_t sampleSize) {
  const int32_t step = sampleSize == 2 ? 4 : 8;
  return (width + step) / step * step;
}

std::unique_ptr<BandBuffer> CreateBandBuffer(int32_t planeCount, int32_t width, int32_t sampleSize,
                                             bool hasAttributePlane) {
  if (width < 1 || planeCount < 1 || planeCount > kMaxPlanes || (sampleSize != 1 && sampleSize != 2)) {
    return nullptr;
  }
  auto band = std::make_unique<BandBuffer>();
  band->planeCount = planeCount;
  band->stride = BandStride(width, sampleSize);
  band->sampleSize = sampleSize;
  band->hasAttributePlane = hasAttributePlane;
  const size_t samples = RowStart(*band, planeCount + (hasAttributePlane ? 1 : 0), 0);
  if (sampleSize == 2) {
    band->samples16.assign(samples, 0);
  } else {
    band->samples8.assign(samples, 0);
  }
  for (int32_t p = 0; p < planeCount; ++p) {
    band->rowValid[p][0] = 1;
    band->rowValid[p][1] = 1;
  }
  return band;
}

uint8_t* GetPlane8(BandBuffer* band, int32_t plane, int32_t row) {
  const int32_t used = AccessibleRow(band, plane, row, 1);
  return used < 0 ? nullptr : band->samples8.data() + RowStart(*band, plane, used);
}

uint16_t* GetPlane16(BandBuffer* band, int32_t plane, int32_t row) {
  const int32_t used = AccessibleRow(band, plane, row, 2);
  return used < 0 ? nullptr : band->samples16.data() + RowStart(*band, plane, used);
}

uint16_t* GetAttributePlane(BandBuffer* band, int32_t row) {
  if (band == nullptr || !band->hasAttributePlane || band->sampleSize != 2 || row < 0 || row > 1) {
    return nullptr;
  }
  const int32_t used = band->rowsIdentical ? 0 : row;
  return band->samples16.data() + RowStart(*band, band->planeCount, used);
}

bool SetRowValidFlags(BandBuffer* band, const void* const* rows, int32_t rowCount) {
  if (band == nullptr || rows == nullptr || (rowCount != 1 && rowCount != 2)) {
    return false;
  }
  for (int32_t p = 0; p < band->planeCount; ++p) {
    for (int32_t r = 0; r < 2; ++r) {
      const bool given = r < rowCount && rows[r * band->planeCount + p] != nullptr;
      band->rowValid[p][r] = given ? 1 : 0;
    }
  }
  return true;
}

} // namespace halftone::reference
