#pragma once
// A run of image lines in memory (the pointer is borrowed) with the format code that gives the
// element size of its pixels.
#include <cstdint>

namespace htm2 {

// The format codes that name a pixel layout.
inline constexpr int32_t kFormatCmyk = 0;
inline constexpr int32_t kFormatRgb = 1;
inline constexpr int32_t kFormatOneChannel = 2;
inline constexpr int32_t kFormatInkBase = 100;      // 100 + N: N one-byte ink channels
inline constexpr int32_t kFormatInkLastEncodable = 199;
inline constexpr int32_t kFormatWideBase = 200;     // 200 + N: N-byte elements, not encodable

// The element size in bytes of a format code; throws LogicError for the codes 6-100.
int32_t ElementSizeOf(int32_t formatCode);
// True for the codes the image encoder can code: 0, 1, 2 and 101-199.
bool IsEncodableFormat(int32_t formatCode);

class ImageSlice {
public:
  virtual ~ImageSlice() = default;

  // Sets the format code and its element size; throws LogicError for the codes 6-100.
  void SetFormat(int32_t formatCode);
  // Lines first .. first + count - 1; throws RuntimeError when they are not all in this slice.
  ImageSlice Slice(int32_t first, int32_t count) const;
  // width x element size x lines, in 64 bits.
  int64_t ComputePackedBytes() const;

  int32_t lines = 0;
  int32_t width = 0;       // pixels
  int32_t packedBytes = 0; // width x element size x lines
  int32_t stride = 0;      // bytes from one line to the next
  int32_t elementSize = 0; // bytes per pixel
  int32_t format = 0;
  const uint8_t* data = nullptr;
};

} // namespace htm2
