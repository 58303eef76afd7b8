#pragma once
// The nearest-node kernels: the same noise value, added to every axis position, picks the lower
// or upper node with a frequency that follows the sample's place in its cell.
#include <cstdint>

#include "ClutKernels.h"

namespace icc::kernels {

template <int InBits, int OutBits, int In, int Out>
int32_t NearestKernel(TransformEngine* engine, const void* inLine, void* outLine) {
  using InT = Sample<InBits>;
  using OutT = Sample<OutBits>;
  const TransformEngine& e = *engine;
  const LineLayout& l = e.layout;
  const int32_t width = l.width;
  if (width <= 0) return 0;
  ClutKernelGeometry g;
  ClutKernelSetup(e, &g);
  const IccCurveTables* inCurves = (e.flags & kEngineInCurves) ? e.setup.inCurves : nullptr;
  const IccCurveTables* outCurves = (e.flags & kEngineOutCurves) ? e.setup.outCurves : nullptr;
  if (inCurves && (!inCurves->tables || inCurves->wide != (InBits == 16) || inCurves->channels < In)) inCurves = nullptr;
  if (outCurves && (!outCurves->tables || outCurves->wide != 1 || outCurves->channels < Out)) outCurves = nullptr;
  const bool backwards = l.input.channels < l.output.channels;
  const auto* in = static_cast<const InT*>(inLine);
  auto* out = static_cast<OutT*>(outLine);
  uint32_t s = e.noiseState;
  for (int32_t i = 0; i < width; ++i) {
    const int64_t p = backwards ? width - 1 - i : i;
    const InT* px = in + p * g.inStride;
    OutT* po = out + p * g.outStride;
    s = s * 13u + 1u;
    const uint32_t noise = 128u * ((uint32_t(e.lineCount) + uint32_t(i)) & 1u) + (s >> 25);
    int64_t base = 0;
    for (int c = 0; c < In; ++c) {
      uint32_t v = px[g.inOrder[c]];
      if (inCurves) v = static_cast<const InT*>(inCurves->tables[c])[v];
      const uint32_t m = InBits == 8 ? v : v >> 8;
      const uint32_t node = (uint32_t(static_cast<const int32_t*>(e.clutIndex.tables[c])[m]) + noise) >> 8;
      base += int64_t(node) * g.gridStride[c];
    }
    const int32_t* node = e.setup.clutSamples + base;
    for (int o = 0; o < Out; ++o) {
      int32_t u = node[o];
      if constexpr (OutBits == 16) {
        u = Clamp16(u);
        if (outCurves) u = static_cast<const uint16_t*>(outCurves->tables[o])[u];
        po[g.outOrder[o]] = OutT(u);
      } else {
        if (outCurves) u = static_cast<const uint16_t*>(outCurves->tables[o])[Clamp16(u)];
        int64_t b = (int64_t(u) + 128) >> 8;
        po[g.outOrder[o]] = OutT(b < 0 ? 0 : b > 255 ? 255 : b);
      }
    }
  }
  engine->noiseState = s;
  return 0;
}

} // namespace icc::kernels
