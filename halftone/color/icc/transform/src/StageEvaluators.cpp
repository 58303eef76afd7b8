// One evaluator per stage type, on the 4.28 samples of a work record.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FixedMath.h"
#include "icc/transform/Interpolation.h"
#include "icc/transform/PcsConversions.h"
#include "icc/transform/StageEvaluation.h"

namespace icc {

namespace {

// Step 4 of the curve stages: the sign of a negative input comes back unless 0x100 asks not.
int32_t Resign(int32_t output, bool negative, uint32_t flags) {
  if (!negative) return output;
  if (output < 1) return 0;
  return (flags & kEvalNonNegative) ? output : -output;
}

int32_t Magnitude(int32_t v, bool* negative) {
  *negative = v < 0;
  return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

void CellsOf(const IccStageRecord& r, StageWork& w, const int32_t* in) {
  for (int32_t i = 0; i < r.inputs; ++i) {
    const int64_t v = in[i] < 0 ? 0 : in[i];
    int64_t u = (v + (1 << 11)) >> 12;
    if (u == 0xFFFF) u = 0x10000;
    const int64_t g = r.gridSizes[i];
    const int64_t t = u * (g - 1);
    int64_t index = t >> 16, fraction = t & 0xFFFF;
    if (index >= g - 1) index = g - 2, fraction = 0xFFFF;
    w.cellIndex[i] = int32_t(index);
    w.cellFraction[i] = int32_t(fraction);
  }
}

int64_t BaseOf(const IccStageRecord& r, const StageWork& w) {
  int64_t stride = r.outputs, base = 0;
  for (int32_t i = r.inputs - 1; i >= 0; --i) {
    base += int64_t(w.cellIndex[i]) * stride;
    stride *= r.gridSizes[i];
  }
  return base;
}

int32_t ShiftUp12(int64_t v) { return SaturateToI32(double(v) * 4096.0); }

} // namespace

void InterpolateClutLinear(const IccStageRecord& r, StageWork& w, const int32_t* in, int32_t* out) {
  CellsOf(r, w, in);
  const int64_t base = BaseOf(r, w);
  const int32_t corners = 1 << r.inputs;
  int64_t onStack[1 << kStackClutStageInputs];
  int64_t* c = r.inputs <= kStackClutStageInputs ? onStack : w.cornerValues;
  for (int32_t o = 0; o < r.outputs; ++o) {
    for (int32_t j = 0; j < corners; ++j) c[j] = r.values[base + w.cornerOffsets[j] + o];
    for (int32_t i = 0; i < r.inputs; ++i) {
      const int64_t f = w.cellFraction[i];
      for (int32_t j = 0; j < corners; j += 2 << i) {
        c[j] = (((f + 1) >> 1) * c[j + (1 << i)] + ((0x10000 - f) >> 1) * c[j] + 0x4000) >> 15;
      }
    }
    out[o] = ShiftUp12(c[0]);
  }
}

void InterpolateClutTetrahedral(const IccStageRecord& r, StageWork& w, const int32_t* in, int32_t* out) {
  CellsOf(r, w, in);
  const int64_t base = BaseOf(r, w);
  const int32_t fx = w.cellFraction[0], fy = w.cellFraction[1], fz = w.cellFraction[2];
  int c1, c2;
  int64_t w0, w1, w2, w3;
  // Strict comparisons: ties fall to the rows higher in the table.
  if (!(fx < fy) && !(fy < fz)) {
    c1 = 1, c2 = 3, w0 = (65536 - fx) >> 1, w1 = (fx - fy + 1) >> 1, w2 = (fy - fz + 1) >> 1, w3 = (fz + 1) >> 1;
  } else if (!(fx < fy) && !(fx < fz)) {
    c1 = 1, c2 = 5, w0 = (65536 - fx) >> 1, w1 = (fx - fz + 1) >> 1, w2 = (fz - fy + 1) >> 1, w3 = (fy + 1) >> 1;
  } else if (!(fx < fy)) {
    c1 = 4, c2 = 5, w0 = (65536 - fz) >> 1, w1 = (fz - fx + 1) >> 1, w2 = (fx - fy + 1) >> 1, w3 = (fy + 1) >> 1;
  } else if (!(fx < fz)) {
    c1 = 2, c2 = 3, w0 = (65536 - fy) >> 1, w1 = (fy - fx + 1) >> 1, w2 = (fx - fz + 1) >> 1, w3 = (fz + 1) >> 1;
  } else if (!(fy < fz)) {
    c1 = 2, c2 = 6, w0 = (65536 - fy) >> 1, w1 = (fy - fz + 1) >> 1, w2 = (fz - fx + 1) >> 1, w3 = (fx + 1) >> 1;
  } else {
    c1 = 4, c2 = 6, w0 = (65536 - fz) >> 1, w1 = (fz - fy + 1) >> 1, w2 = (fy - fx + 1) >> 1, w3 = (fx + 1) >> 1;
  }
  const int32_t* node = r.values + base;
  for (int32_t o = 0; o < r.outputs; ++o) {
    const int64_t sum = w0 * node[w.cornerOffsets[0] + o] + w1 * node[w.cornerOffsets[c1] + o] +
                        w2 * node[w.cornerOffsets[c2] + o] + w3 * node[w.cornerOffsets[7] + o];
    out[o] = ShiftUp12((sum + 0x4000) >> 15);
  }
}

void EvalClutStage(const IccStageRecord& r, StageWork& w) {
  const bool equalGrids = r.inputs == 4 && r.gridSizes[1] == r.gridSizes[0] && r.gridSizes[2] == r.gridSizes[0] &&
                          r.gridSizes[3] == r.gridSizes[0];
  // The fast path takes the grid as uniform with three outputs: only such CLUTs may use it.
  if (r.inputSpace == kIccSpaceCmyk && (r.outputSpace == kIccSpaceLab || r.outputSpace == kIccSpaceXyz) &&
      equalGrids && r.outputs == 3) {
    if (w.strides.strides[0] == 0) {
      DescribeClutStrides(2, GridDescriptor{kIccValueKind16In32, r.gridSizes[0], 16, r.values}, &w.strides);
    }
    uint32_t in[4];
    for (int i = 0; i < 4; ++i) {
      const int32_t v = w.input[i] >> 12;
      in[i] = uint32_t(v < 0 ? 0 : v > 0x10000 ? 0x10000 : v);
    }
    int32_t out[3];
    Interpolate4DFixed3(w.strides, in, out);
    for (int i = 0; i < 3; ++i) w.output[i] = ShiftUp12(out[i]);
    return;
  }
  if (r.inputSpace == kIccSpaceRgb && r.inputs == 3) {
    InterpolateClutTetrahedral(r, w, w.input, w.output);
  } else {
    InterpolateClutLinear(r, w, w.input, w.output);
  }
}

void EvalMatrixStage(const IccStageRecord& r, StageWork& w, uint32_t) {
  const int32_t s = r.inputSpace == kIccSpaceXyz && r.outputSpace == kIccSpaceRgb   ? 29
                    : r.inputSpace == kIccSpaceRgb && r.outputSpace == kIccSpaceXyz ? 27
                                                                                      : 28;
  const double scale = std::ldexp(1.0, s - 28);
  for (int32_t i = 0; i < r.rows; ++i) {
    double sum = 0;
    for (int32_t j = 0; j < r.cols; ++j) sum += double(w.input[j]) * w.rows[i][j];
    int64_t v = SaturateToI32(std::trunc(scale * sum + 0.5));
    if (w.offsets) v += SaturateToI32(std::trunc(w.offsets[i] * kOne428));
    w.output[i] = SaturateToI32(double(v));
  }
}

void EvalCurveTableStage(const IccStageRecord& r, StageWork& w, uint32_t flags) {
  for (int32_t i = 0; i < r.channels; ++i) {
    bool negative;
    const int64_t input = Magnitude(w.input[i], &negative);
    const int64_t n = r.entryCounts[i];
    const int32_t* e = r.tables[i];
    int64_t output;
    if (n == 0) {
      output = 0;
    } else if (n == 1) {
      output = int64_t(e[0]) << 12; // one entry: a constant
    } else if (n == 2) {
      output = SaturateToI32(std::trunc(e[1] * (double(input) / 65535.0)));
    } else {
      const bool versionTwoL = i == 0 && r.interpretation == 0 && r.inputSpace == kIccSpaceLab &&
                               r.majorVersion == 2 && n >= 256;
      // Every table spreads its n entries over n - 1 intervals (a TRC's curv table, its inverse
      // sampled at i / (m - 1), a lut's curves), so all read over n - 1, interpretation 2 too:
      // read over n, a 16-entry curv lands 2304 codes off its curve. Only version-2 L*, with 100
      // at 0xFF00, is stretched onto the last entry. The position is formed in 64 bits:
      // input / 4096 x n passes 2^31 for long tables.
      const int64_t d = versionTwoL ? (input / 4096) * n : (input / 4096) * (n - 1);
      int64_t k = d / 65535, weight = (d % 65535) / 2;
      if (k > n - 2) k = n - 2, weight = 0x8000;
      output = ((0x8000 - weight) * e[k] + weight * e[k + 1] + 4) >> 3;
    }
    w.output[i] = Resign(SaturateToI32(double(output)), negative, flags);
  }
}

void EvalPassThroughStage(const IccStageRecord& r, StageWork& w, uint32_t flags) {
  for (int32_t i = 0; i < r.channels; ++i) {
    bool negative;
    const int32_t v = Magnitude(w.input[i], &negative);
    w.output[i] = Resign(v, negative, flags);
  }
}

void EvaluateParametricCurve(IccCurveParams& p, int32_t channel, int32_t inBits, int32_t outBits,
                             const int32_t* in, int32_t* out) {
  double x = double(in[channel]) / (std::ldexp(1.0, inBits) - 1);
  x = std::clamp(x, 0.0, 1.0);
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  auto divide = [](double a, double b) { return b == 0 ? 0.0 : a / b; }; // c = 0 gives 0
  double y = 0;
  if (p.inverse) {
    if (p.g == 0) p.g = 1;
    if (p.a == 0) p.a = 1;
  }
  const double ig = p.inverse ? 1.0 / p.g : 0;
  switch (p.function) {
    case 0: y = p.inverse ? std::pow(x, ig) : std::pow(x, p.g); break;
    case 1: y = p.inverse ? (std::pow(x, ig) - p.b) / p.a : std::pow(clamp01(p.a * x + p.b), p.g); break;
    case 2:
      if (p.inverse) {
        y = (std::pow(clamp01(x - p.c), ig) - p.b) / p.a;
      } else {
        y = x >= -p.b / p.a ? std::pow(clamp01(p.a * x + p.b), p.g) + p.c : p.c;
      }
      break;
    case 3:
      if (p.inverse) {
        y = x >= std::pow(p.a * p.d + p.b, p.g) ? (std::pow(x, ig) - p.b) / p.a : divide(x, p.c);
      } else {
        y = x >= p.d ? std::pow(clamp01(p.a * x + p.b), p.g) : p.c * x;
      }
      break;
    case 4:
      if (p.inverse) {
        y = x >= std::pow(p.a * p.d + p.b, p.g) + p.e ? (std::pow(clamp01(x - p.e), ig) - p.b) / p.a
                                                       : divide(x - p.f, p.c);
      } else {
        y = x >= p.d ? std::pow(clamp01(p.a * x + p.b), p.g) + p.e : p.c * x + p.f;
      }
      break;
    default: y = 0;
  }
  if (y > 1) y = 1;
  out[channel] = SaturateToI32(std::trunc(y * (std::ldexp(1.0, outBits) - 1) + 0.5));
}

void EvalParametricStage(IccStageRecord& r, StageWork& w, uint32_t flags) {
  for (int32_t i = 0; i < r.channels; ++i) {
    bool negative;
    int32_t in[16] = {}, out[16] = {};
    in[0] = Magnitude(w.input[i], &negative);
    EvaluateParametricCurve(r.params[i], 0, 28, 28, in, out);
    w.output[i] = Resign(out[0], negative, flags);
  }
}

void EvalWhiteScaleStage(const IccStageRecord& r, StageWork& w) {
  auto factor = [](const IccFraction& f) { return f.denominator ? double(f.numerator) / f.denominator : 0.0; };
  w.output[0] = SaturateToI32(std::trunc(factor(r.factors[0]) * w.input[0]));
  w.output[1] = SaturateToI32(std::trunc(w.input[1] * factor(r.factors[1])));
  w.output[2] = SaturateToI32(std::trunc(w.input[2] * factor(r.factors[2])));
}

void EvalBlackPointStage(const IccStageRecord& r, StageWork& w) {
  const int32_t bits = r.inputSpace == kIccSpaceXyz ? 27 : 28;
  ScaleBlackPoint(r.source, r.destination, r.inputSpace, {bits, bits, w.input, w.output}, r.majorVersion);
}

void PcsToGray(int32_t space, StageWork& w, int32_t majorVersion) {
  if (space == kIccSpaceXyz) {
    w.input[0] = SaturateToI32(double(w.input[1]) * 2);
  } else if (space == kIccSpaceLab) {
    const double f = majorVersion == 2 ? 267390960.0622568 : double(kOne428);
    const double l = w.input[0] * 100.0 / f;
    w.input[0] = SaturateToI32(std::trunc(LabFInverse((l + 16) / 116) * kOne428));
  }
}

void GrayToPcs(int32_t space, StageWork& w, int32_t majorVersion) {
  const int32_t g = w.output[0];
  if (space == kIccSpaceXyz) {
    w.output[0] = SaturateToI32(std::trunc(g * kD50X)) >> 1;
    w.output[1] = g >> 1;
    w.output[2] = SaturateToI32(std::trunc(g * kD50Z)) >> 1;
  } else if (space == kIccSpaceLab) {
    const double f = majorVersion == 2 ? 267390960.0622568 : double(kOne428);
    w.output[1] = w.output[2] = SaturateToI32(std::trunc(f / 255 * 128 + 0.5));
  }
}

} // namespace icc
