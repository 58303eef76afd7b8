#include "halftone_reference/BandBuffer.h"

namespace halftone::reference {

int32_t BandStride(int32_t width, int32_t sampleSize) {
  const int32_t step = sampleSize == 2 ? 4 : 8;
  return (width + step) / step * step;
}

} // namespace halftone::reference
