#include "PreparedLut3.h"

namespace halftone {

namespace {

constexpr int32_t kGridCount3 = 64;
constexpr int32_t kInputDimension3 = 3;
constexpr uint32_t kLastGridCoordinate3 = 63 * 256;
constexpr int32_t kPairCurveLimit = 65536;
constexpr int32_t kLargestInkValue32 = 255 * 32;
constexpr uint32_t kLastGridPosition16 = 63u << 16; // 16.16 positions of a 16-bit LUT

} // namespace

int32_t CheckPreparedLut3(const PreparedLut* lut, int32_t inkCount) {
  if (lut == nullptr || lut->denseLut == nullptr || inkCount < 1 || inkCount > 32) {
    return kPreparedLutRefused;
  }
  if (lut->inputDimension != kInputDimension3 || lut->denseGridCount != kGridCount3) {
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
    if (coordinate > kLastGridCoordinate3) {
      return kPreparedLutRefused;
    }
  }
  for (int32_t position : lut->doubleGammaCurve) {
    if (position < 0 || position >= kPairCurveLimit) {
      return kPreparedLutRefused;
    }
  }
  const int32_t* inverse = lut->inverseDoubleGammaCurve;
  if (inverse[0] < 0 || inverse[kInverseDoubleGammaCurveSize - 1] != inverse[kInverseDoubleGammaCurveSize - 2]) {
    return kPreparedLutRefused;
  }
  for (int32_t i = 1; i < kInverseDoubleGammaCurveSize; ++i) {
    if (inverse[i] < inverse[i - 1] || inverse[i] > kLargestInkValue32) {
      return kPreparedLutRefused;
    }
  }
  return kPreparedLutOk;
}

} // namespace halftone
