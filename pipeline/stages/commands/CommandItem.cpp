#include "CommandItem.h"

#include <algorithm>
#include <cstring>

namespace pipeline {

int32_t FixedFormatWidth(int32_t format) {
  switch (format) {
    case 0: case 1: return 1;
    case 2: case 3: return 2;
    case 4: case 5: return 4;
    case 7: case 8: case kFormatDouble: return 8;
    default: return 0;
  }
}

int32_t WriteFixedNumber(uint8_t* out, int32_t format, int32_t byteOrder, int64_t integer, double real) {
  const int32_t width = FixedFormatWidth(format);
  if (width == 0 || out == nullptr) return width;
  uint64_t bits = static_cast<uint64_t>(integer);
  if (format == kFormatDouble) std::memcpy(&bits, &real, sizeof bits);
  for (int32_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  if (byteOrder == kByteOrderBigEndian) std::reverse(out, out + width);
  return width;
}

} // namespace pipeline
