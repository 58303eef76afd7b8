#pragma once
// The reverse of the pass split at 2 bits per pixel: N pass planes of one band are merged into one
// high-resolution raster, pixel m of line l of pass j landing at (xj + m x kx, l x ky + yj).
#include <cstdint>

#include "PassSplitter.h"

namespace pipeline {

struct InterleavedRaster {
  PassRect rect;
  int32_t lineBytes = 0;
  int32_t inkBytes = 0;
};

// Bytes `out` must hold for a merge of the rect's lines and width at kx x ky, inks planes.
int64_t InterleavedSize(const PassRect& rect, int32_t kx, int32_t ky, int32_t inks);

// planes[j]'s ink k line l lies at planes[j] + l x lineStride + k x inkStride. out must hold
// InterleavedSize bytes and is ORed into (the caller clears it). 0, or TROV_ERR_PARAM when no pass
// table fits (n, kx, ky), the depth is not 2 or an argument is missing.
uint32_t InterleavePasses(int32_t n, const uint8_t* const* planes, const PassRect& rect, int32_t kx, int32_t ky,
                          int32_t inks, int32_t bitsPerPixel, int32_t lineStride, int64_t inkStride, uint8_t* out,
                          InterleavedRaster* result);

} // namespace pipeline
