#pragma once
// Turns one piece of image lines into a compressed block: an 8-byte piece header, the length
// tables of its channel groups, then every plane line coded by the line codec.
#include <cstddef>
#include <cstdint>

#include "ImageSlice.h"
#include "TrovErrors.h"

namespace htm2 {

class ImageEncoder {
public:
  // The ink flag makes pieces of one-byte ink channels carry mode 3 instead of 2.
  explicit ImageEncoder(bool inkFlag = false) : inkFlag_(inkFlag) {}

  // The most bytes Encode can write for the piece (0 for a piece it refuses).
  static int64_t MaxEncodedSize(const ImageSlice& piece);

  // Encodes the piece into out (capacity bytes) and sets *outSize. 0, TROV_ERR_PARAM for a null
  // output, an empty piece, an unencodable format code or a capacity below MaxEncodedSize,
  // TROV_ERR_MEMORY when scratch memory runs out, TROV_ERR_INTERNAL when the block would not fit
  // a 32-bit size.
  TrovResult Encode(const ImageSlice& piece, uint8_t* out, size_t capacity, int32_t mode, int32_t* outSize) const;

private:
  bool inkFlag_;
};

} // namespace htm2
