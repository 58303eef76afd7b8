#include "PreparedLut.h"

#include "PreparedLut3.h"

namespace halftone {

namespace {

constexpr int32_t kPairCurveLimit = 65536;
constexpr int32_t kLargestInkValue32 = 255 * 32;

// The dense grid a family of kernels indexes: its input channels and points per axis.
struct DenseGridShape {
  int32_t inputDimension;
  int32_t gridCount;
};

constexpr DenseGridShape kCmykGrid{4, 32};
constexpr DenseGridShape kRgbGrid{3, 64};

// The checks both record shapes share: the grid, the words per point, the pre-table within the
// last grid coordinate and, for 8-bit values, the pair curve within its table.
int32_t CheckDenseLut(const PreparedLut* lut, int32_t inkCount, DenseGridShape shape) {
  if (lut == nullptr || lut->denseLut == nullptr || inkCount < 1 || inkCount > 32) {
    return kPreparedLutRefused;
  }
  if (lut->inputDimension != shape.inputDimension || lut->denseGridCount != shape.gridCount) {
    return kPreparedLutRefused;
  }
  const uint32_t lastNode = static_cast<uint32_t>(shape.gridCount - 1);
  if (lut->elementSize == 2) {
    // 16-bit inks two to a word, positions in 16.16: the kernels read no pair curve.
    if (lut->wordsPerPoint != (inkCount + 1) / 2) {
      return kPreparedLutRefused;
    }
    for (uint32_t position : lut->preTable) {
      if (position > lastNode << 16) {
        return kPreparedLutRefused;
      }
    }
    return kPreparedLutOk;
  }
  if (lut->elementSize != 1 || lut->wordsPerPoint != (inkCount + 3) / 4) {
    return kPreparedLutRefused;
  }
  for (uint32_t coordinate : lut->preTable) {
    if (coordinate > lastNode * 256) {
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

// Curve V of an 8-bit record: never falling, entry 256 repeating entry 255, at most 255 x 32.
bool InverseCurveSound(const PreparedLut* lut) {
  const int32_t* inverse = lut->inverseDoubleGammaCurve;
  if (inverse[0] < 0 || inverse[kInverseDoubleGammaCurveSize - 1] != inverse[kInverseDoubleGammaCurveSize - 2]) {
    return false;
  }
  for (int32_t i = 1; i < kInverseDoubleGammaCurveSize; ++i) {
    if (inverse[i] < inverse[i - 1] || inverse[i] > kLargestInkValue32) {
      return false;
    }
  }
  return true;
}

} // namespace

int32_t CheckPreparedLut(const PreparedLut* lut, int32_t inkCount) { return CheckDenseLut(lut, inkCount, kCmykGrid); }

int32_t CheckPreparedLut3(const PreparedLut* lut, int32_t inkCount) {
  const int32_t result = CheckDenseLut(lut, inkCount, kRgbGrid);
  if (result != kPreparedLutOk || lut->elementSize == 2) {
    return result;
  }
  return InverseCurveSound(lut) ? kPreparedLutOk : kPreparedLutRefused;
}

} // namespace halftone
