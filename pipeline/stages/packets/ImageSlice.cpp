/*
 * Maps a format code to bytes per pixel and cuts line ranges out of an image without copying
 * pixels. A slice points into its parent's memory, so that memory must outlive it. Sizes are
 * multiplied in 64 bits and only then narrowed.
 */
#include "ImageSlice.h"

#include <limits>

#include "Htm2Exception.h"

namespace htm2 {

int32_t ElementSizeOf(int32_t formatCode) {
  switch (formatCode) {
  case kFormatCmyk:
  case kFormatRgb:
    return 4;
  case kFormatOneChannel:
    return 1;
  case 3:
  case 4:
    return 8;
  case 5:
    return 2;
  default:
    break;
  }
  // The wide range is tested first because its codes also exceed the ink base: 203 gives 3 here,
  // but would give 103 from the ink test.
  if (formatCode > kFormatWideBase) return formatCode - kFormatWideBase;
  if (formatCode > kFormatInkBase) return formatCode - kFormatInkBase;
  throw LogicError(kLogicErrorUnknownFormat, "unknown image format code " + std::to_string(formatCode));
}

bool IsEncodableFormat(int32_t formatCode) {
  return formatCode == kFormatCmyk || formatCode == kFormatRgb || formatCode == kFormatOneChannel ||
         (formatCode > kFormatInkBase && formatCode <= kFormatInkLastEncodable);
}

void ImageSlice::SetFormat(int32_t formatCode) {
  // The lookup can throw, so it runs before either field is written and a refused code leaves the
  // slice unchanged.
  elementSize = ElementSizeOf(formatCode);
  format = formatCode;
}

int64_t ImageSlice::ComputePackedBytes() const {
  return int64_t{width} * int64_t{elementSize} * int64_t{lines};
}

ImageSlice ImageSlice::Slice(int32_t first, int32_t count) const {
  if (first < 0 || count < 0 || int64_t{first} + count > lines)
    throw RuntimeError(kRuntimeErrorOutsideBand, "lines " + std::to_string(first) + "+" + std::to_string(count) +
                                                     " outside a slice of " + std::to_string(lines));
  ImageSlice part = *this;
  part.lines = count;
  if (data != nullptr) part.data = data + int64_t{first} * stride;
  const int64_t bytes = part.ComputePackedBytes();
  part.packedBytes = bytes > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                 : static_cast<int32_t>(bytes);
  return part;
}

} // namespace htm2
