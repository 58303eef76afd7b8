#include "PreparedLut.h"

namespace halftone {

namespace {

constexpr int32_t kKernelGridCount = 32;
constexpr int32_t kKernelInputDimension = 4;
constexpr uint32_t kLastGridCoordinate = 31 * 256;
constexpr int32_t kPairCurveLimit = 65536;
constexpr uint32_t kLastGridPosition16 = 31u << 16; // 16.16 positions of a 16-bit LUT

} // namespace

int32_t CheckPreparedLut(const PreparedLut* lut, int32_t inkCount) {
  if (lut == nullptr || lut->denseLut == nullptr || inkCount < 1 || inkCount > 32) {
    return kPreparedLutRefused;
  }
  if (lut->inputDimension != kKernelInputDimension || lut->denseGridCount != kKernelGridCount) {
    return kPreparedLutRefused;
  }
  if (lut->elementSize == 2) {
    // 16-bit inks two to a word, positions in 16.16: the kernels read no pair curve.
    if (lut->wordsPerPoint != (inkCount + 1) / 2) {
      return kPreparedLutRefused;
    }
    for (uint32_t position : lut->preTable) {
      if (position > kLastGridPosition16) {
        return kPreparedLutRefused;
      }
    }
    return kPreparedLutOk;
  }
  if (lut->elementSize != 1 || lut->wordsPerPoint != (inkCount + 3) / 4) {
    return kPreparedLutRefused;
  }
  for (uint32_t coordinate : lut->preTable) {
    if (coordinate > kLastGridCoordinate) {
      return kPreparedLutRefused;
    }
  }
  for (int32_t position : lut->doubleGammaCurve) {
    if (position < 0 || position >= kPairCurveLimit) {
      return kPreparedLutRefused;
    }
  }
  return kPreparedLutOk;
}

} // namespace halftone
