/*
 * Merges pass planes of 2-bit pixels into one raster with kx times the width and ky times the
 * lines. InterleavePasses inverts the PassOfCell table into one grid offset per pass, then ORs
 * each source pixel into its output byte through kMove. InterleavedSize uses the same LineBytes as
 * the merge, so the size a caller allocates matches the layout written.
 */
#include "InterleavePasses.h"

#include <array>

#include "PassOrder.h"
#include "TrovErrors.h"

namespace pipeline {

namespace {

constexpr int32_t kPixelsPerByte = 4;

// Entry (byte << 4) | (in << 2) | out: the byte's 2-bit pixel at slot `in`, moved to slot `out`.
constexpr std::array<uint8_t, 4096> MakeMoveTable() {
  // Slot 0 is the top pixel of a byte. For b = 0x1B, in = 3, out = 0 the index is 0x1BC and the
  // entry 0xC0: the low pixel, 3, moved to the top.
  std::array<uint8_t, 4096> t{};
  for (int b = 0; b < 256; ++b)
    for (int in = 0; in < 4; ++in)
      for (int out = 0; out < 4; ++out)
        t[static_cast<size_t>((b << 4) | (in << 2) | out)] =
            static_cast<uint8_t>(((b >> (6 - 2 * in)) & 3) << (6 - 2 * out));
  return t;
}

constexpr std::array<uint8_t, 4096> kMove = MakeMoveTable();

int64_t LineBytes(const PassRect& rect, int32_t kx) {
  const int64_t width = static_cast<int64_t>(rect.x1) - rect.x0;
  return (kx * width + kPixelsPerByte - 1) / kPixelsPerByte;
}

} // namespace

int64_t InterleavedSize(const PassRect& rect, int32_t kx, int32_t ky, int32_t inks) {
  const int64_t lines = static_cast<int64_t>(rect.y1) - rect.y0;
  if (lines <= 0 || rect.x1 <= rect.x0 || kx < 1 || ky < 1 || inks < 1) return 0;
  return LineBytes(rect, kx) * ky * lines * inks;
}

uint32_t InterleavePasses(int32_t n, const uint8_t* const* planes, const PassRect& rect, int32_t kx, int32_t ky,
                          int32_t inks, int32_t bitsPerPixel, int32_t lineStride, int64_t inkStride, uint8_t* out,
                          InterleavedRaster* result) {
  if (planes == nullptr || out == nullptr || result == nullptr || bitsPerPixel != 2 || inks < 1) return TROV_ERR_PARAM;
  // Limiting kx and ky to 4 keeps n within the kMaxPasses arrays. A 1 x 1 grid is refused by n <
  // 2, although PassOfCell has an answer for it.
  if (kx < 1 || ky < 1 || kx > kMaxPassPhases || ky > kMaxPassPhases || n != kx * ky || n < 2) return TROV_ERR_PARAM;
  // The pass of each cell, inverted: pass j sits at (x[j], y[j]).
  std::array<int32_t, kMaxPasses> xOffset{}, yOffset{};
  std::array<bool, kMaxPasses> seen{};
  for (int32_t y = 0; y < ky; ++y)
    for (int32_t x = 0; x < kx; ++x) {
      const int32_t pass = PassOfCell(kx, ky, x, y);
      if (pass < 0 || pass >= n) return TROV_ERR_PARAM;
      xOffset[static_cast<size_t>(pass)] = x;
      yOffset[static_cast<size_t>(pass)] = y;
      seen[static_cast<size_t>(pass)] = true;
    }
  // There are as many cells as passes, so a pass number used twice leaves another unseen and is
  // caught here.
  for (int32_t j = 0; j < n; ++j)
    if (!seen[static_cast<size_t>(j)] || planes[j] == nullptr) return TROV_ERR_PARAM;
  const int32_t width = rect.x1 - rect.x0;
  const int32_t lines = rect.y1 - rect.y0;
  const int64_t t = LineBytes(rect, kx);
  if (width <= 0 || lines <= 0 || lineStride < (width + kPixelsPerByte - 1) / kPixelsPerByte) return TROV_ERR_PARAM;
  const int64_t inkBytes = t * ky * lines;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t xj = xOffset[static_cast<size_t>(j)], yj = yOffset[static_cast<size_t>(j)];
    for (int32_t k = 0; k < inks; ++k)
      for (int32_t l = 0; l < lines; ++l) {
        const uint8_t* src = planes[j] + static_cast<int64_t>(l) * lineStride + k * inkStride;
        uint8_t* dst = out + k * inkBytes + (static_cast<int64_t>(l) * ky + yj) * t;
        for (int32_t m = 0; m < width; ++m) {
          // In a 2 x 2 grid pass 2 sits at (1, 1), so its pixel 5 lands at x = 11: from byte 1
          // slot 1 to byte 2 slot 3.
          const int64_t x = xj + static_cast<int64_t>(m) * kx;
          const uint8_t byte = src[m / kPixelsPerByte];
          // Different passes fill different slots of one byte, so a plain store would erase their
          // pixels.
          dst[x / kPixelsPerByte] |= kMove[static_cast<size_t>((byte << 4) | ((m % 4) << 2) | static_cast<int>(x % 4))];
        }
      }
  }
  result->rect = {rect.x0 * kx, rect.y0 * ky, rect.x1 * kx, rect.y1 * ky};
  result->lineBytes = static_cast<int32_t>(t);
  result->inkBytes = static_cast<int32_t>(inkBytes);
  return TROV_OK;
}

} // namespace pipeline
