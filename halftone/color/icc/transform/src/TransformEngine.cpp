// Engine creation, the per-line frame around the kernels and the engine's release.
#include "icc/transform/TransformEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EngineTables.h"
#include "icc/IccStream.h"
#include "icc/transform/KernelDispatch.h"

namespace icc {

namespace {

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

int32_t CheckCurveRecord(const EngineCurveRecord& r) {
  if (r.type == 0) return kIccOk;
  if (r.type == 1 && InRange(r.curveClass, 0, 2) && r.tables && InRange(r.channels, 1, 15) &&
      InRange(r.inBits, 1, 32) && InRange(r.outBits, 1, 32)) {
    return kIccOk;
  }
  return kIccNoMemory; // -2000: the engine's code for a bad curve record
}

// Every input needs two nodes: the index tables divide by the node spacing of each input.
int32_t CheckNodePositions(const EngineSetup& setup) {
  for (int32_t i = 0; i < setup.inChannels; ++i) {
    if (setup.gridSize[i] < 2) return kIccEngine1601;
  }
  if (!setup.nodePositions) return kIccOk;
  const int64_t last = (int64_t(1) << setup.positionBits) - 1;
  for (int32_t i = 0; i < setup.inChannels; ++i) {
    const int32_t* p = setup.nodePositions[i];
    if (!p || p[0] != 0 || p[setup.gridSize[i] - 1] != last) return kIccEngine1601;
    for (int32_t j = 1; j < setup.gridSize[i]; ++j) {
      if (p[j] <= p[j - 1]) return kIccEngine1601;
    }
  }
  return kIccOk;
}

// Cells are one byte; only a one-input CLUT of one row per input level (read without index
// tables) may be larger.
bool GridFitsIndexTables(const EngineSetup& setup) {
  for (int32_t i = 0; i < setup.inChannels; ++i) {
    const int32_t g = setup.gridSize[i];
    if (g > kMaxInterpolatedGrid && !(setup.inChannels == 1 && g == 65536)) return false;
  }
  return true;
}

// Samples a pixel must hold for the channel positions of its layout.
int32_t SamplesNeeded(int32_t layout) {
  if (layout >= 2 && layout <= 5) return 4;
  return ChannelCount(layout);
}

// The kernels read and write width pixels of the stated stride: the line must hold them.
bool SideOk(const LineSide& side, int32_t width) {
  if (side.lineBytes <= 0 || !InRange(side.bits, 1, 32) || !InRange(side.layout, 0, 23) ||
      !InRange(side.sampleKind, 0, 2) || side.channels < SamplesNeeded(side.layout)) {
    return false;
  }
  const int64_t bytes = side.bits > 16 ? 4 : side.bits > 8 ? 2 : 1;
  return int64_t(side.lineBytes) >= int64_t(width) * side.channels * bytes;
}

int32_t SwapUnits(int32_t bits) { return bits > 16 ? 4 : bits > 8 ? 2 : 0; }

void SwapInPlace(void* data, int32_t bytes, int32_t unit) {
  auto* p = static_cast<uint8_t*>(data);
  if (unit == 2) {
    for (int32_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
  } else if (unit == 4) {
    for (int32_t i = 0; i + 3 < bytes; i += 4) {
      std::swap(p[i], p[i + 3]);
      std::swap(p[i + 1], p[i + 2]);
    }
  }
}

bool HasExtraSample(int32_t layout) { return layout >= 2 && layout <= 5; }

} // namespace

int32_t CheckEngineSetup(const EngineSetup& setup, const LineLayout* layout) {
  if (setup.mode == kEngineModeClut) {
    if (!InRange(setup.clutClass, 0, 2) || !InRange(setup.interp, 0, 2) ||
        !InRange(setup.inChannels, 1, kMaxEngineInputs) || !InRange(setup.positionBits, 1, 32) ||
        !InRange(setup.outChannels, 1, kMaxEngineOutputs) || !setup.gridSize || !setup.clutSamples ||
        !GridFitsIndexTables(setup)) {
      return kIccBadStage;
    }
    if (int32_t r = CheckCurveRecord(setup.clutInCurve); r) return r;
    if (int32_t r = CheckCurveRecord(setup.clutOutCurve); r) return r;
    if (int32_t r = CheckNodePositions(setup); r) return r;
  } else if (setup.mode == kEngineModeShaper) {
    if (!InRange(setup.rows, 1, 9) || !InRange(setup.cols, 1, 9)) return kIccEngine1800;
    if (int32_t r = CheckCurveRecord(setup.shaperInCurve); r) return r;
    if (int32_t r = CheckCurveRecord(setup.shaperOutCurve); r) return r;
    if (!setup.matrix) return kIccEngine1800;
    for (int32_t i = 0; i < setup.rows * setup.cols; ++i) {
      if (setup.matrix[i].denominator == 0) return kIccEngine1800;
    }
  } else {
    return kIccCannotOpen;
  }
  if (!layout || layout->lines <= 0 || layout->width <= 0 || !SideOk(layout->input, layout->width) ||
      !SideOk(layout->output, layout->width)) {
    return kIccNullObject;
  }
  return kIccOk;
}

int32_t CreateTransformEngine(const EngineSetup& setup, const LineLayout* layout, uint32_t flags,
                              TransformEngine** out) {
  if (out) *out = nullptr;
  if (!layout) return kIccNullObject;
  if (!out) return kIccCannotOpen;
  if (int32_t r = CheckEngineSetup(setup, layout); r) return r;
  auto* engine = static_cast<TransformEngine*>(IccAlloc(1, sizeof(TransformEngine)));
  if (!engine) return kIccNotUsable;
  engine->self = engine;
  engine->setup = setup;
  engine->layout = *layout;
  engine->flags = flags;
  int32_t r = kIccOk;
  if (setup.mode == kEngineModeClut) {
    r = BuildClutIndexTables(engine);
    if (!r) r = BuildCornerOffsets(engine);
  } else {
    // The engine does not own the shaper's curve tables.
    engine->shaper.inTables = setup.shaperInCurve.type == 1 ? setup.shaperInCurve.tables : nullptr;
    engine->shaper.outTables = setup.shaperOutCurve.type == 1 ? setup.shaperOutCurve.tables : nullptr;
    r = BuildShaperMatrix(engine);
  }
  if (!r && layout->input.sampleKind == kSampleKindSwapped) {
    engine->swapBuffer = IccAllocBlock(uint64_t(layout->input.lineBytes));
    if (!engine->swapBuffer) r = kIccNotUsable;
  }
  if (r) {
    FreeTransformEngine(engine);
    return r;
  }
  *out = engine;
  return kIccOk;
}

void ChannelOrder(int32_t code, int32_t* positions) {
  static constexpr int32_t kOrders[10][4] = {{0, 1, 2, 0}, {2, 1, 0, 0}, {1, 2, 3, 0}, {3, 2, 1, 0},
                                             {0, 1, 2, 3}, {2, 1, 0, 3}, {0, 1, 2, 0}, {0, 1, 2, 3},
                                             {0, 1, 2, 0}, {0, 1, 2, 0}};
  static constexpr int32_t kCounts[10] = {3, 3, 4, 4, 4, 4, 3, 4, 3, 3};
  if (code >= 0 && code <= 9) {
    for (int32_t i = 0; i < kCounts[code]; ++i) positions[i] = kOrders[code][i];
  } else if (code == 10) {
    positions[0] = 0;
  } else if (code >= 12 && code <= 23) {
    for (int32_t i = 0; i <= code - 9; ++i) positions[i] = i;
  }
}

int32_t ChannelCount(int32_t code) {
  if (code == 10) return 1;
  if (code == kLayoutCmyk) return 4;
  if (code >= 12 && code <= 23) return code - 8;
  return 3;
}

void ClutKernelSetup(const TransformEngine& engine, ClutKernelGeometry* out) {
  *out = {};
  out->inStride = engine.layout.input.channels;
  out->outStride = engine.layout.output.channels;
  ChannelOrder(engine.layout.input.layout, out->inOrder);
  ChannelOrder(engine.layout.output.layout, out->outOrder);
  const int32_t n = engine.setup.inChannels;
  out->gridStride[n - 1] = engine.setup.outChannels;
  for (int32_t d = n - 2; d >= 0; --d) out->gridStride[d] = engine.setup.gridSize[d + 1] * out->gridStride[d + 1];
}

// Each side steps by its own pixel stride: a pixel is not always 4 samples.
void ConvertExtraChannel(const TransformEngine& engine, const void* input, void* output) {
  const LineLayout& l = engine.layout;
  if (!HasExtraSample(l.output.layout)) return;
  int32_t outOrder[16] = {}, inOrder[16] = {};
  ChannelOrder(l.output.layout, outOrder);
  ChannelOrder(l.input.layout, inOrder);
  const bool wideOut = l.output.bits > 8, wideIn = l.input.bits > 8;
  const bool copy = HasExtraSample(l.input.layout);
  for (int32_t p = 0; p < l.width; ++p) {
    uint32_t v = 0;
    if (copy) {
      const int64_t at = int64_t(p) * l.input.channels + inOrder[3];
      v = wideIn ? static_cast<const uint16_t*>(input)[at] : static_cast<const uint8_t*>(input)[at];
      if (wideIn && !wideOut) v = v < 0xFF80 ? (v + 128) >> 8 : 255;
      if (!wideIn && wideOut) v *= 257;
    }
    const int64_t to = int64_t(p) * l.output.channels + outOrder[3];
    if (wideOut) {
      static_cast<uint16_t*>(output)[to] = uint16_t(v);
    } else {
      static_cast<uint8_t*>(output)[to] = uint8_t(v);
    }
  }
}

void LimitInkCoverage(const TransformEngine& engine, void* output) {
  const LineLayout& l = engine.layout;
  if (l.output.bits != 8 && l.output.bits != 16) return;
  const int64_t full = l.output.bits == 8 ? 255 : 65535;
  const int64_t total = std::min<int64_t>(std::llabs(engine.setup.inkLimit[4]), 400);
  int64_t caps[4];
  for (int32_t c = 0; c < 4; ++c) caps[c] = std::min<int64_t>(std::llabs(engine.setup.inkLimit[c]), 100) * full / 100;
  for (int32_t p = 0; p < l.width; ++p) {
    const int64_t at = int64_t(p) * l.output.channels;
    int64_t ink[4];
    for (int32_t c = 0; c < 4; ++c) {
      ink[c] = l.output.bits == 8 ? static_cast<uint8_t*>(output)[at + c] : static_cast<uint16_t*>(output)[at + c];
    }
    const int64_t sum = ink[0] + ink[1] + ink[2] + ink[3];
    if (sum * 100 > total * full) {
      for (int64_t& v : ink) v = v * total * full / (sum * 100);
    }
    for (int32_t c = 0; c < 4; ++c) {
      const int64_t v = std::min(ink[c], caps[c]);
      if (l.output.bits == 8) {
        static_cast<uint8_t*>(output)[at + c] = uint8_t(v);
      } else {
        static_cast<uint16_t*>(output)[at + c] = uint16_t(v);
      }
    }
  }
}

int32_t TransformLine(TransformEngine* engine, int32_t /*lineCount: always one line*/, const void* input,
                      void* output) {
  if (!engine) return kIccCannotOpen;
  if (engine->layout.lines < 1) return kIccBadArgument;
  if (!input || !output) return kIccCannotOpen;
  if (engine->setup.labEncoding != 2 && engine->setup.labEncoding != 4) engine->setup.labEncoding = 4;
  const LineLayout& l = engine->layout;
  const void* source = input;
  if (l.input.sampleKind == kSampleKindSwapped) {
    std::memcpy(engine->swapBuffer, input, size_t(l.input.lineBytes));
    SwapInPlace(engine->swapBuffer, l.input.lineBytes, SwapUnits(l.input.bits));
    source = engine->swapBuffer;
  }
  int32_t r;
  if (engine->setup.mode == kEngineModeClut) {
    switch (engine->setup.interp) {
      case kInterpNearest: r = DispatchNearestKernel(engine, source, output); break;
      case kInterpTetrahedral: r = DispatchTetrahedralKernel(engine, source, output); break;
      case kInterpMultilinear: r = DispatchTrilinearKernel(engine, source, output); break;
      default: r = kIccBadStage;
    }
  } else if (engine->setup.mode == kEngineModeShaper) {
    r = DispatchShaperKernel(engine, source, output);
  } else {
    r = kIccCannotOpen;
  }
  if (r) return r;
  engine->lineCount += 1;
  ConvertExtraChannel(*engine, source, output);
  if (l.output.layout == kLayoutCmyk && (engine->flags & kEngineInkLimit)) LimitInkCoverage(*engine, output);
  if (l.output.sampleKind == kSampleKindSwapped) SwapInPlace(output, l.output.lineBytes, SwapUnits(l.output.bits));
  return kIccOk;
}

void FreeTransformEngine(TransformEngine* engine) {
  if (!engine) return;
  if (engine->swapBuffer) IccFreeBlock(engine->swapBuffer);
  FreeEngineTables(engine);
  IccFree(engine);
}

void FreeCurveTables(IccCurveTables* tables) {
  if (!tables) return;
  if (tables->tables) {
    for (int32_t i = 0; i < tables->channels; ++i) IccFree(tables->tables[i]);
    IccFree(tables->tables);
  }
  IccFree(tables);
}

int32_t IccInvert3x3(const double m[9], double out[9]) {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (std::fabs(det) < 1e-4) return 0;
  const double adj[9] = {c00, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                         c01, m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                         c02, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  for (int32_t i = 0; i < 9; ++i) out[i] = adj[i] / det;
  return 1;
}

} // namespace icc
