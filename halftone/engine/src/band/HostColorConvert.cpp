// One colour's conversion for the job queries: the single-point interpolator over class 0's
// dense kernel LUT, with neutral corner and output curves, so the blend is linear in the LUT's
// own values, as the separation kernels blend them.
#include "ColorChainCurves.h"
#include "HostHalftone.h"
#include "KernelLut.h"

namespace halftone {
namespace {

constexpr int32_t kNeutralGamma = 100;
constexpr int32_t kRgbGrid = 64;
constexpr int32_t kCmykGrid = 32;

// The neutral curves every query blends with: the same for every call, so built once (a query
// per colour rebuilt the inverse curve's walk of 8,160 steps each time).
struct NeutralCurves {
  int32_t c[kDoubleGammaCurveSize];
  int32_t v[kInverseDoubleGammaCurveSize];
  bool built;
};

const NeutralCurves& Neutral() {
  static const NeutralCurves curves = [] {
    NeutralCurves n{};
    n.built = DoubleGammaCurve(n.c, kNeutralGamma, kNeutralGamma) == 0 &&
              InverseDoubleGammaCurve(n.v, kNeutralGamma, kNeutralGamma) == 0;
    return n;
  }();
  return curves;
}

template <int D>
int32_t Convert(const SeparationKernelSet* set, uint8_t* out, const uint8_t* colour, int32_t count,
                int32_t outputInks, const InkSet* inkSet) {
  if (set == nullptr || out == nullptr || colour == nullptr || count != 1) return 1;
  const NeutralCurves& neutral = Neutral();
  if (!neutral.built) return 1;
  const int32_t* c = neutral.c;
  const int32_t* v = neutral.v;
  const PreparedLut* lut = set->luts[0];
  const int32_t grid = D == 3 ? kRgbGrid : kCmykGrid;
  if (lut == nullptr || lut->denseLut == nullptr || lut->elementSize != 1 || lut->inputDimension != D ||
      lut->denseGridCount != grid)
    return 1;
  // A grid point's words read as bytes hold its values in the packed order {0, 2, 1, 3}; the
  // interpolator writes its results in that order again, which gives the plain order back.
  const int32_t values = lut->wordsPerPoint * 4;
  if (values < 1 || values > kMaxLutOutputs || outputInks < 1 || outputInks > values) return 1;
  // The pre-table's dense coordinates (8 fraction bits) as the interpolator's 7.
  int32_t t[kGridTableSize];
  for (int32_t i = 0; i < kPreTableSize; ++i) t[i] = static_cast<int32_t>(lut->preTable[i] >> 1);
  t[kPreTableSize] = t[kPreTableSize - 1];
  uint32_t level[D];
  for (int i = 0; i < D; ++i) level[i] = colour[i];
  uint8_t result[kMaxLutOutputs];
  const auto* bytes = reinterpret_cast<const uint8_t*>(lut->denseLut);
  if constexpr (D == 3)
    InterpolatePoint3(result, level, c, v, bytes, grid, values, t);
  else
    InterpolatePoint4(result, level, c, v, bytes, grid, values, t, inkSet);
  for (int32_t k = 0; k < outputInks; ++k) out[k] = result[k];
  return 0;
}

} // namespace

int32_t ConvertColorValues3(const SeparationKernelSet* set, uint8_t* out, const uint8_t colour[3], int32_t count,
                            int32_t outputInks) {
  return Convert<3>(set, out, colour, count, outputInks, nullptr);
}

int32_t ConvertColorValues4(const SeparationKernelSet* set, uint8_t* out, const uint8_t colour[4], int32_t count,
                            int32_t outputInks, const InkSet* inkSet) {
  if (inkSet == nullptr) return 1;
  return Convert<4>(set, out, colour, count, outputInks, inkSet);
}

} // namespace halftone
