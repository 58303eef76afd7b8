#pragma once
// Plain model of the band's level planes as the kernels see them: N planes of two rows, then an
// optional attribute plane of two rows, every row `stride` samples long.
#include <cstdint>
#include <memory>
#include <vector>

namespace halftone::reference {

inline constexpr int32_t kMaxPlanes = 32;

// Samples per row: always past the width, (width + 8) / 8 x 8 for 8-bit samples and
// (width + 4) / 4 x 4 for 16-bit samples.
int32_t BandStride(int32_t width, int32_t sampleSize);

struct BandBuffer {
  int32_t planeCount = 0;
  int32_t stride = 0;
  int32_t sampleSize = 1;
  bool hasAttributePlane = false;
  // One of the two holds the planes and then the attribute plane, by sample size.
  std::vector<uint8_t> samples8;
  std::vector<uint16_t> samples16;
  int32_t spanStart = 0;
  int32_t spanEnd = 0;
  bool rowsIdentical = false;
  int32_t rowValid[kMaxPlanes][2] = {};
};

// Null for a width below 1, a plane count outside 1..32 or a sample size other than 1 and 2.
std::unique_ptr<BandBuffer> CreateBandBuffer(int32_t planeCount, int32_t width, int32_t sampleSize,
                                             bool hasAttributePlane);

// The first sample of a plane row, or null when the band, plane, row or sample size does not
// fit or the row is not valid. Row 1 reads row 0 when the rows are identical.
uint8_t* GetPlane8(BandBuffer* band, int32_t plane, int32_t row);
uint16_t* GetPlane16(BandBuffer* band, int32_t plane, int32_t row);

// The attribute row of a 16-bit band; null without an attribute plane or for a row other than
// 0 and 1.
uint16_t* GetAttributePlane(BandBuffer* band, int32_t row);

// A plane row is valid when its input row pointer (rows[row * N + plane]) is not null; with one
// row, every row 1 becomes not valid. False for a null table or a row count other than 1 and 2.
bool SetRowValidFlags(BandBuffer* band, const void* const* rows, int32_t rowCount);

} // namespace halftone::reference
