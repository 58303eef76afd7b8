#pragma once
// One template for every interpolating CLUT kernel (multilinear, one-input lookup, tetrahedral):
// the depths and channel counts are template arguments, the member's variant (repeat cache,
// noise, offset, mark) comes from its row of the member tables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "icc/transform/TransformEngine.h"

namespace icc::kernels {

enum class Family { Multilinear, Tetrahedral };
enum class Noise { None, Unsigned, Signed };
enum class Offset { Half, LabRule, Zero };

struct MemberTraits {
  bool cache;
  Noise noise;
  Offset offset;
  bool mark;
};

// Out == 0 stands for the n-output members.
constexpr MemberTraits MultilinearTraits(int inBits, int outBits, int in, int out) {
  if (in == 1) return {false, Noise::None, Offset::Half, false};
  if (outBits == 16) return {inBits == 8 && out != 1, Noise::None, Offset::Half, false};
  if (inBits == 8) {
    if (out == 1) return {false, Noise::Signed, Offset::Half, true};
    if (out == 3 || (out == 0 && in == 4)) return {true, Noise::Unsigned, Offset::LabRule, false};
    return {true, Noise::Signed, Offset::Half, false};
  }
  if (out == 1) return {false, Noise::Signed, Offset::Half, true};
  if (out == 3) return {false, Noise::Unsigned, Offset::LabRule, false};
  if (out == 0 && in == 4) return {false, Noise::Signed, Offset::Zero, false};
  return {false, Noise::Signed, Offset::Half, false};
}

constexpr MemberTraits TetrahedralTraits(int, int outBits, int, int out) {
  if (outBits == 16) return {false, Noise::None, Offset::Half, false};
  if (out == 1) return {false, Noise::Signed, Offset::Half, true};
  if (out == 3) return {false, Noise::Unsigned, Offset::LabRule, false};
  return {false, Noise::Signed, Offset::Half, false};
}

template <int Bits>
using Sample = std::conditional_t<Bits == 8, uint8_t, uint16_t>;

inline int32_t DoubleToI32(double v) {
  // Out of range is undefined as a conversion; the kernels' answer is -2^31.
  if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
  return int32_t(v);
}

inline int32_t Clamp16(int64_t v) { return v < 0 ? 0 : v > 65535 ? 65535 : int32_t(v); }

template <int InBits>
inline void CellOf(const void* table, uint32_t x, int32_t* cell, int32_t* fraction) {
  if constexpr (InBits == 8) {
    const IndexEntry8 e = static_cast<const IndexEntry8*>(table)[x];
    *cell = e.cell;
    *fraction = e.fraction;
  } else {
    const IndexEntry16 e = static_cast<const IndexEntry16*>(table)[x];
    *cell = e.cell;
    *fraction = e.fraction;
  }
}

template <Family F, int InBits, int OutBits, int In, int Out>
int32_t ClutKernel(TransformEngine* engine, const void* inLine, void* outLine) {
  constexpr MemberTraits traits = F == Family::Multilinear ? MultilinearTraits(InBits, OutBits, In, Out)
                                                           : TetrahedralTraits(InBits, OutBits, In, Out);
  constexpr int32_t M = InBits == 8 ? 255 : 65535;
  constexpr double R = InBits == 8 ? 0.00392156862745098 : 0.000015259021896696422;
  constexpr double Half = InBits == 8 ? 128.0 : 32768.0;
  using InT = Sample<InBits>;
  using OutT = Sample<OutBits>;

  const TransformEngine& e = *engine;
  const LineLayout& l = e.layout;
  const int32_t width = l.width;
  if (width <= 0) return 0;
  ClutKernelGeometry g;
  ClutKernelSetup(e, &g);
  const int32_t n = Out ? Out : ChannelCount(l.output.layout);
  const bool noise = traits.noise != Noise::None && (e.flags & kEngineNoise);
  const bool cache = traits.cache && !noise;
  const bool labRule = traits.offset == Offset::LabRule && e.setup.labEncoding == 4 && l.output.layout == kLayoutLab;
  const int32_t offset = traits.offset == Offset::Zero || labRule ? 0 : 128;
  const bool mark = traits.mark && !noise && (e.flags & kEngineMark) && e.setup.markValue != -1;
  const IccCurveTables* inCurves = (e.flags & kEngineInCurves) ? e.setup.inCurves : nullptr;
  const IccCurveTables* outCurves = (e.flags & kEngineOutCurves) ? e.setup.outCurves : nullptr;
  // Tables of the wrong width or too few channels would be read past their end.
  if (inCurves && (!inCurves->tables || inCurves->wide != (InBits == 16) || inCurves->channels < In)) inCurves = nullptr;
  if (outCurves && (!outCurves->tables || outCurves->wide != 1 || outCurves->channels < n)) outCurves = nullptr;
  const int32_t* samples = e.setup.clutSamples;
  const int32_t* corner = e.clutIndex.cornerOffset;
  void* const* index = e.clutIndex.tables;
  // One-input CLUTs of one row per input level are read by row; others interpolate their rows.
  const bool rowLookup = In == 1 && e.setup.gridSize[0] == (1 << InBits);

  const bool backwards = l.input.channels < l.output.channels;
  const auto* in = static_cast<const InT*>(inLine);
  auto* out = static_cast<OutT*>(outLine);
  uint32_t s = e.noiseState;
  uint32_t previousKey = 0;
  const OutT* previous = nullptr;

  for (int32_t i = 0; i < width; ++i) {
    const int64_t p = backwards ? width - 1 - i : i;
    const InT* px = in + p * g.inStride;
    OutT* po = out + p * g.outStride;
    uint32_t x[In];
    for (int k = 0; k < In; ++k) x[k] = px[g.inOrder[k]];
    if (cache) {
      uint32_t key = 0;
      for (int k = 0; k < In; ++k) key = (key << 8) | x[k];
      if (previous && key == previousKey) {
        for (int32_t j = 0; j < n; ++j) po[g.outOrder[j]] = previous[g.outOrder[j]];
        continue;
      }
      previousKey = key;
      previous = po;
    }
    int32_t d = offset;
    if (noise) {
      s = s * 13u + 1u;
      const int32_t q = int32_t(s >> 25);
      const int32_t parity = int32_t((uint32_t(e.lineCount) + uint32_t(i)) & 1u);
      d = traits.noise == Noise::Unsigned ? 128 * parity + q : q - 128 * parity;
    }
    if (inCurves) {
      for (int k = 0; k < In; ++k) x[k] = static_cast<const InT*>(inCurves->tables[k])[x[k]];
    }

    int32_t values[kMaxEngineOutputs];
    if constexpr (In == 1) {
      if (rowLookup) {
        for (int32_t j = 0; j < n; ++j) values[j] = Clamp16(samples[int64_t(x[0]) * e.setup.outChannels + j]);
      } else {
        int32_t cell, f;
        CellOf<InBits>(index[0], x[0], &cell, &f);
        const int32_t* row = samples + int64_t(cell) * e.setup.outChannels;
        for (int32_t j = 0; j < n; ++j) {
          const double v = double(row[j]) * (M - f) + double(row[e.setup.outChannels + j]) * f;
          values[j] = Clamp16(DoubleToI32(v * R + 0.5));
        }
      }
    } else {
      int32_t cell[In], f[In];
      int64_t base = 0;
      for (int k = 0; k < In; ++k) {
        CellOf<InBits>(index[k], x[k], &cell[k], &f[k]);
        base += int64_t(cell[k]) * g.gridStride[k];
      }
      const int32_t* node = samples + base;
      if constexpr (F == Family::Tetrahedral) {
        const int32_t fx = f[0], fy = f[1], fz = f[2];
        const int code = 4 * (fx < fy) + 2 * (fx < fz) + (fy < fz);
        int c1, c2;
        int32_t w0, w1, w2, w3;
        switch (code) {
          case 0: c1 = 1, c2 = 3, w0 = M - fx, w1 = fx - fy, w2 = fy - fz, w3 = fz; break;
          case 1: c1 = 1, c2 = 5, w0 = M - fx, w1 = fx - fz, w2 = fz - fy, w3 = fy; break;
          case 3: c1 = 4, c2 = 5, w0 = M - fz, w1 = fz - fx, w2 = fx - fy, w3 = fy; break;
          case 4: c1 = 2, c2 = 3, w0 = M - fy, w1 = fy - fx, w2 = fx - fz, w3 = fz; break;
          case 6: c1 = 2, c2 = 6, w0 = M - fy, w1 = fy - fz, w2 = fz - fx, w3 = fx; break;
          default: c1 = 4, c2 = 6, w0 = M - fz, w1 = fz - fy, w2 = fy - fx, w3 = fx; break;
        }
        for (int32_t j = 0; j < n; ++j) {
          const double sum = double(w0) * node[corner[0] + j] + double(w1) * node[corner[c1] + j] +
                             double(w2) * node[corner[c2] + j] + double(w3) * node[corner[7] + j] + Half;
          values[j] = DoubleToI32(std::trunc(sum / M));
        }
      } else {
        for (int32_t j = 0; j < n; ++j) {
          // Folded one input at a time, input 0 first: with 16-bit fractions the sum is not
          // exact in double, so this order fixes the result.
          double c[1 << In];
          for (int k = 0; k < (1 << In); ++k) c[k] = node[corner[k] + j];
          for (int k = 0; k < In; ++k) {
            const int half = 1 << (In - 1 - k);
            for (int m = 0; m < half; ++m) c[m] = c[2 * m + 1] * f[k] + c[2 * m] * (M - f[k]);
          }
          double v = c[0] * R * R;
          if constexpr (In == 4) v = v * R;
          values[j] = DoubleToI32((v + Half) * R);
        }
      }
    }

    for (int32_t j = 0; j < n; ++j) {
      int32_t v = values[j];
      if constexpr (OutBits == 16) {
        v = Clamp16(v);
        if (outCurves) v = static_cast<const uint16_t*>(outCurves->tables[j])[v];
        po[g.outOrder[j]] = OutT(v);
      } else {
        if (outCurves) v = static_cast<const uint16_t*>(outCurves->tables[j])[Clamp16(v)];
        int64_t b;
        if (In == 1 && InBits == 16 && Out != 0) {
          b = Clamp16(v) >> 8; // the high byte, no offset
        } else {
          b = (int64_t(v) + (In == 1 ? 128 : d)) >> 8;
        }
        b = b < 0 ? 0 : b > 255 ? 255 : b;
        if (mark) b = b > e.setup.markValue ? 255 : 0;
        po[g.outOrder[j]] = OutT(b);
      }
    }
  }
  if (noise) engine->noiseState = s;
  return 0;
}

} // namespace icc::kernels
