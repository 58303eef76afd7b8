#pragma once
// The matrix-shaper kernels: input tables, a 3x3 matrix, output tables, optional Lab on either
// side and noise on 8-bit output.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ClutKernels.h"
#include "FixedMath.h"
#include "icc/transform/PcsConversions.h"

namespace icc::kernels {

template <int InBits, int OutBits>
int32_t ShaperKernel(TransformEngine* engine, const void* inLine, void* outLine) {
  using InT = Sample<InBits>;
  using OutT = Sample<OutBits>;
  const TransformEngine& e = *engine;
  const LineLayout& l = e.layout;
  const int32_t width = l.width;
  if (width <= 0) return 0;
  const ShaperTables& sh = e.shaper;
  int32_t inOrder[16] = {}, outOrder[16] = {};
  ChannelOrder(l.input.layout, inOrder);
  ChannelOrder(l.output.layout, outOrder);
  const bool labIn = (e.flags & kEngineLabIn) && (e.flags & kEngineLabInKernel);
  const bool labOut = (e.flags & kEngineLabOut) && (e.flags & kEngineLabInKernel);
  const int32_t version = e.setup.labEncoding == 2 ? 2 : 4;
  const bool fixedPoint = InBits == 8 && OutBits == 8;
  IccFraction rational[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rational[r * 3 + c] = {sh.matrix[r][c], 1 << sh.shift};
  }
  if (e.flags & kEngineLabOut) {
    NormalizeRgbToXyzMatrix(rational, rational);
  } else if (e.flags & kEngineLabIn) {
    NormalizeXyzToRgbMatrix(rational, rational);
  }
  const bool noise = OutBits == 8 && (e.flags & kEngineNoise);
  const bool backwards = l.input.channels < l.output.channels;
  const auto* in = static_cast<const InT*>(inLine);
  auto* out = static_cast<OutT*>(outLine);
  uint32_t s = e.noiseState;
  for (int32_t i = 0; i < width; ++i) {
    const int64_t p = backwards ? width - 1 - i : i;
    const InT* px = in + p * l.input.channels;
    OutT* po = out + p * l.output.channels;
    int32_t n = 0;
    if (noise) {
      s = s * 13u + 1u;
      n = int32_t(128u * ((uint32_t(i) + uint32_t(e.lineCount)) & 1u) + (s >> 25));
    }
    int32_t x[3];
    if (labIn) {
      uint16_t xyz[3];
      if constexpr (InBits == 8) {
        const uint8_t lab[3] = {px[0], px[1], px[2]};
        Lab8ToXyz16(lab, xyz);
        for (int c = 0; c < 3; ++c) x[c] = xyz[inOrder[c]];
      } else {
        const uint16_t lab[3] = {px[0], px[1], px[2]};
        Lab16ToXyz16(lab, xyz, version);
        for (int c = 0; c < 3; ++c) x[c] = sh.inTables[c][xyz[inOrder[c]]];
      }
    } else {
      for (int c = 0; c < 3; ++c) x[c] = sh.inTables[c][px[inOrder[c]]];
    }
    uint16_t y[3];
    for (int r = 0; r < 3; ++r) {
      int64_t v;
      if (fixedPoint) {
        v = (int64_t(1) << (sh.shift - 1));
        for (int c = 0; c < 3; ++c) v += int64_t(sh.matrix[r][c]) * x[c];
        v = int32_t(uint32_t(v)) >> sh.shift; // the 32-bit sum of the fixed-point member
      } else {
        double t[3];
        for (int c = 0; c < 3; ++c) t[c] = double(x[c]) * rational[r * 3 + c].numerator / rational[r * 3 + c].denominator;
        v = SaturateToI32(std::trunc(((t[0] + t[1]) + t[2]) + 0.5));
      }
      y[r] = sh.outTables[r][Clamp16(v)];
    }
    if (labOut) {
      uint16_t lab[3];
      XyzToLab16(y, lab, version);
      for (int r = 0; r < 3; ++r) y[r] = lab[r];
    }
    for (int r = 0; r < 3; ++r) {
      if constexpr (OutBits == 16) {
        po[outOrder[r]] = y[r];
      } else if (noise) {
        po[outOrder[r]] = OutT(std::min<int32_t>(255, (int32_t(y[r]) + n) >> 8));
      } else {
        po[outOrder[r]] = OutT(y[r] >= 0xFF80 ? 255 : (y[r] + 128) >> 8);
      }
    }
  }
  if (noise) engine->noiseState = s;
  return 0;
}

} // namespace icc::kernels
