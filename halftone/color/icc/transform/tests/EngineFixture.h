#pragma once
// Engines built from small setups for the tests: CLUTs of random or given samples, identity
// shaper tables, lines of random samples.
#include <cstdint>
#include <random>
#include <vector>

#include "icc/transform/TransformEngine.h"
#include "testkit/RandomWords.h"

namespace icc::test {

struct ClutSpec {
  int32_t interp = kInterpMultilinear;
  int32_t inBits = 8, outBits = 8;
  int32_t inputs = 3, outputs = 3;
  int32_t grid = 17;
  int32_t inLayout = 0, outLayout = 0;
  int32_t inStride = 3, outStride = 3;
  int32_t width = 64;
};

// The CLUT samples an engine of the spec gets when none are given: random, seeded by the grid and
// the output count.
inline std::vector<int32_t> RandomClut(const ClutSpec& spec) {
  size_t nodes = 1;
  for (int32_t i = 0; i < spec.inputs; ++i) nodes *= size_t(spec.grid);
  std::mt19937 random(uint32_t(spec.grid * 31 + spec.outputs));
  return testkit::DrawValues(random, nodes * size_t(spec.outputs), 65536);
}

// Owns the setup's arrays and the engine.
class EngineHolder {
 public:
  EngineHolder() = default;
  EngineHolder(const EngineHolder&) = delete;
  EngineHolder& operator=(const EngineHolder&) = delete;
  ~EngineHolder() { FreeTransformEngine(engine); }

  int32_t Create(const ClutSpec& spec, uint32_t flags, std::vector<int32_t> samples = {}) {
    grids.assign(size_t(spec.inputs), spec.grid);
    if (samples.empty()) samples = RandomClut(spec);
    clut = std::move(samples);
    setup = {};
    setup.mode = kEngineModeClut;
    setup.markValue = -1;
    setup.labEncoding = 4;
    setup.clutClass = 2;
    setup.interp = spec.interp;
    setup.inChannels = spec.inputs;
    setup.gridSize = grids.data();
    setup.positionBits = 16;
    setup.outChannels = spec.outputs;
    setup.clutSamples = clut.data();
    layout = {};
    layout.width = spec.width;
    layout.lines = 1;
    const int32_t inBytes = spec.inBits > 8 ? 2 : 1, outBytes = spec.outBits > 8 ? 2 : 1;
    layout.input = {spec.inBits, spec.width * spec.inStride * inBytes, spec.inLayout, spec.inStride,
                    spec.inBits > 8 ? kSampleKindNative : kSampleKind8};
    layout.output = {spec.outBits, spec.width * spec.outStride * outBytes, spec.outLayout, spec.outStride,
                     spec.outBits > 8 ? kSampleKindNative : kSampleKind8};
    FreeTransformEngine(engine);
    engine = nullptr;
    return CreateTransformEngine(setup, &layout, flags, &engine);
  }

  EngineSetup setup{};
  LineLayout layout{};
  std::vector<int32_t> grids;
  std::vector<int32_t> clut;
  TransformEngine* engine = nullptr;
};

inline std::vector<uint8_t> RandomLine(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> line(bytes);
  for (uint8_t& b : line) b = uint8_t(random());
  return line;
}

} // namespace icc::test
