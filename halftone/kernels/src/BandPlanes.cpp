#include "BandPlanes.h"

#include "BandBuffer.h"

namespace halftone {

namespace {

// Sample index of the row's first sample, or -1 when the band has no such plane row.
int64_t PlaneRowStart(const BandBuffer* band, int32_t plane, int32_t row, int32_t sampleSize) {
  if (band == nullptr || band->planes == nullptr || band->sampleSize != sampleSize) {
    return -1;
  }
  if (plane < 0 || plane >= band->planeCount || plane >= kMaxPlanes || (row != 0 && row != 1)) {
    return -1;
  }
  const int32_t effectiveRow = band->rowsIdentical == 1 ? 0 : row;
  if (band->rowValid[plane][effectiveRow] != 1) {
    return -1;
  }
  return (2 * static_cast<int64_t>(plane) + effectiveRow) * band->stride;
}

} // namespace

uint8_t* GetPlane8(const BandBuffer* band, int32_t plane, int32_t row) {
  const int64_t start = PlaneRowStart(band, plane, row, 1);
  return start < 0 ? nullptr : static_cast<uint8_t*>(band->planes) + start;
}

uint16_t* GetPlane16(const BandBuffer* band, int32_t plane, int32_t row) {
  const int64_t start = PlaneRowStart(band, plane, row, 2);
  return start < 0 ? nullptr : static_cast<uint16_t*>(band->planes) + start;
}

} // namespace halftone
