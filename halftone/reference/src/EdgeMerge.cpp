#include "halftone_reference/EdgeMerge.h"

namespace halftone::reference {
namespace {

// bitsPerPixel 2 or 1; pixelsPerByte 4 or 8.
void MergeEdgeBytes(uint8_t* out, uint8_t savedFirst, int32_t x0, int32_t n, int32_t bitsPerPixel) {
  const int32_t pixelsPerByte = 8 / bitsPerPixel;
  if (x0 % pixelsPerByte != 0) {
    const uint8_t inside = static_cast<uint8_t>(0xFF >> (bitsPerPixel * (x0 % pixelsPerByte)));
    uint8_t& first = out[x0 / pixelsPerByte];
    first = static_cast<uint8_t>((savedFirst & ~inside) | (first & inside));
  }
  const int32_t end = x0 + n;
  if (end % pixelsPerByte != 0) {
    const uint8_t kept = static_cast<uint8_t>((0xFF00 >> (bitsPerPixel * (end % pixelsPerByte))) & 0xFF);
    uint8_t& last = out[end / pixelsPerByte];
    last = static_cast<uint8_t>(last & kept);
  }
}

} // namespace

void MergeEdgeBytes2(uint8_t* out, uint8_t savedFirst, int32_t x0, int32_t n) {
  MergeEdgeBytes(out, savedFirst, x0, n, 2);
}

void MergeEdgeBytes1(uint8_t* out, uint8_t savedFirst, int32_t x0, int32_t n) {
  MergeEdgeBytes(out, savedFirst, x0, n, 1);
}

} // namespace halftone::reference
