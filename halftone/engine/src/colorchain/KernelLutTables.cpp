// Default dense positions, grid table and pre-table of the dense kernel LUT.
#include <cstring>

#include "KernelLut.h"

namespace halftone {
namespace {

// Supplies the positions of the dense grid and turns position lists into lookup tables indexed by
// input level. Both table builders first require a strict rise from 0 to full scale, then
// interpolate between neighbouring positions into fixed-point coordinates. Positions handed in by
// the caller are copied unchecked, so a bad list is first refused when a table is built from it.
constexpr int32_t kDefault3D32[32] = {0,   8,   17,  26,  35,  44,  53,  62,  71,  80,  89,  98,  107, 116, 125, 134,
                                      143, 152, 161, 170, 179, 188, 197, 206, 215, 224, 233, 239, 244, 248, 252, 255};
constexpr int32_t kDefault3D64[64] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,  71,  75,  79,  83,  88,  92,
    96,  100, 105, 109, 113, 117, 122, 126, 130, 134, 139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185,
    190, 194, 198, 202, 207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};
// The steps widen from 4 near zero to 10 at the top, while the 3-D lists narrow towards 255.
constexpr int32_t kDefault4D32[32] = {0,   4,   9,   15,  21,  28,  36,  44,  53,  61,  70,  78,  87,  95,  104, 112,
                                      121, 129, 138, 146, 155, 164, 173, 182, 191, 200, 209, 218, 227, 236, 245, 255};

int32_t FullScale(int32_t elementSize) { return elementSize == 2 ? kFullScale16 : kFullScale8; }

// Positions that neither divide by zero nor leave levels uncovered.
bool RisesToFullScale(const int32_t* p, int32_t count, int32_t elementSize) {
  // The count is tested before p[count - 1] is read.
  if (p == nullptr || count < 2 || p[0] != 0 || p[count - 1] != FullScale(elementSize)) return false;
  for (int32_t i = 1; i < count; ++i) {
    if (p[i] <= p[i - 1]) return false;
  }
  return true;
}

void CopyScaled(int32_t out[], const int32_t* table, int32_t n, int32_t factor) {
  for (int32_t i = 0; i < n; ++i) out[i] = table[i] * factor;
}

} // namespace

int32_t DefaultGridPositions(int32_t out[], int32_t n, const int32_t* given, int32_t dimension, int32_t elementSize) {
  if (out == nullptr) return 1;
  // Scaling by 256 takes the last default, 255, to 65280, the 16-bit full scale.
  const int32_t factor = elementSize == 2 ? 256 : 1;
  if (dimension == 1) {
    if (n != 256) return 1;
    // One axis takes the plain levels 0..255, whatever the element size or given list.
    for (int32_t i = 0; i < 256; ++i) out[i] = i;
    return 0;
  }
  if (dimension != 3 && dimension != 4) return 1;
  if (given != nullptr) {
    if (n < 1 || n > 256) return 1;
    std::memcpy(out, given, sizeof(int32_t) * static_cast<size_t>(n));
    return 0;
  }
  if (dimension == 3 && n == 32) return CopyScaled(out, kDefault3D32, 32, factor), 0;
  if (dimension == 3 && n == 64) return CopyScaled(out, kDefault3D64, 64, factor), 0;
  if (dimension == 4 && n == 32) return CopyScaled(out, kDefault4D32, 32, factor), 0;
  return 1;
}

int32_t BuildGridCoordinateTable(int32_t out[], int32_t elementSize, int32_t gridCount, const int32_t* positions) {
  if (out == nullptr || positions == nullptr) return 1;
  if (gridCount > kMaxSourceGrid || !RisesToFullScale(positions, gridCount, elementSize)) return 1;
  const int32_t shift = elementSize == 2 ? 16 : 7;
  const int32_t step = elementSize == 2 ? 256 : 1;
  for (int32_t i = 0; i + 1 < gridCount; ++i) {
    const int64_t p0 = positions[i];
    const int64_t d = positions[i + 1] - p0;
    // Levels of the interval on the step grid: the first multiple of step at or past p0.
    for (int64_t level = (p0 + step - 1) / step * step; level < positions[i + 1]; level += step) {
      // Rounded to nearest: level 17 between positions 0 and 51 gives (25 + 2176) / 51 = 43 of
      // 128. The 16-bit shift needs the 64-bit type.
      const int64_t value = (static_cast<int64_t>(i) << shift) + (d / 2 + ((level - p0) << shift)) / d;
      out[level / step] = static_cast<int32_t>(value);
    }
  }
  // The loop stops short of full scale, so the last grid point is set here; entry 256 repeats it
  // for readers that look one entry ahead.
  out[255] = (gridCount - 1) << shift;
  out[256] = out[255];
  return 0;
}

int32_t BuildPreTable(uint32_t out[], const int32_t* positions, int32_t elementSize, int32_t n) {
  if (out == nullptr || !RisesToFullScale(positions, n, elementSize)) return 1;
  const int32_t shift = elementSize == 2 ? 16 : 8;
  int32_t b = 0;
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t v = elementSize == 2 ? static_cast<int64_t>(i) << 8 : i;
    // b only moves forward because v rises with i. The last position equals the largest v, so the
    // scan ends by there.
    while (positions[b] < v) {
      if (++b == n) return 1;
    }
    if (positions[b] == v) {
      out[i] = static_cast<uint32_t>(b) << shift;
      continue;
    }
    const int64_t span = positions[b] - positions[b - 1];
    // Measured back from the upper position, so truncation rounds the coordinate up: level 10
    // between positions 8 and 17 (b = 2) gives 512 - 199 = 313. Here b is at least 1, since level
    // 0 matches position 0.
    out[i] = static_cast<uint32_t>((static_cast<int64_t>(b) << shift) - ((positions[b] - v) << shift) / span);
  }
  return 0;
}

} // namespace halftone
