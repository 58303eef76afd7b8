// BuildKernelLut at job start (per engine instance and class): 3-D 64^3 and 4-D 32^4, 4 and 8
// inks, beside a memcpy of the same dense LUT bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "KernelLut.h"

namespace {

using namespace halftone;

void* ZeroAlloc(int32_t count, int32_t size, void*) { return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size)); }

struct LutInputs {
  LutInputs(int32_t dimension, int32_t inks) {
    const int32_t g = dimension == 4 ? 9 : 17;
    size_t points = 1;
    for (int32_t i = 0; i < dimension; ++i) points *= static_cast<size_t>(g);
    source.resize(points * static_cast<size_t>(inks));
    uint32_t seed = 12345;
    for (auto& b : source) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    std::vector<int32_t> pos(static_cast<size_t>(g));
    for (int32_t i = 0; i < g; ++i) pos[static_cast<size_t>(i)] = 255 * i / (g - 1);
    BuildGridCoordinateTable(t, 1, g, pos.data());
    for (int i = 0; i < 256; ++i) c[i] = i * 256;
    for (int k = 0; k < 257; ++k) v[k] = 32 * (k < 256 ? k : 255);
    ctx = KernelLutContext{};
    ctx.sourceLut = source.data();
    ctx.sourceGridCount = g;
    ctx.outputCount = inks;
    ctx.dimension = dimension;
    ctx.gamma = 100;
    ctx.blankInk = -1;
    ctx.gridScale = kGridScaleOne;
    for (int32_t i = 0; i < kMaxLutOutputs; ++i) ctx.inkCodes[i] = i < inks ? i : -1;
    ctx.neutralAxisMode = 1;
  }
  std::vector<uint8_t> source;
  int32_t t[257], c[256], v[257];
  KernelLutContext ctx;
};

void BM_BuildKernelLut(benchmark::State& state) {
  const int32_t dimension = static_cast<int32_t>(state.range(0)), inks = static_cast<int32_t>(state.range(1));
  const int32_t n = dimension == 4 ? 32 : 64;
  LutInputs in(dimension, inks);
  int32_t positions[256];
  int64_t points = dimension == 4 ? int64_t{n} * n * n * n : int64_t{n} * n * n;
  for (auto _ : state) {
    EnginePool* pool = CreatePool(ZeroAlloc, std::free, &in);
    benchmark::DoNotOptimize(BuildKernelLut(&in.ctx, nullptr, 1, in.c, in.v, in.t, n, positions, nullptr, pool, nullptr));
    DestroyPool(pool);
  }
  state.SetItemsProcessed(state.iterations() * points);
}

// The plain loop beside it: writing the same dense LUT bytes with memcpy.
void BM_DenseLutMemcpy(benchmark::State& state) {
  const int32_t dimension = static_cast<int32_t>(state.range(0)), inks = static_cast<int32_t>(state.range(1));
  const int64_t n = dimension == 4 ? 32 : 64;
  const int64_t points = dimension == 4 ? n * n * n * n : n * n * n;
  const size_t bytes = static_cast<size_t>(points) * static_cast<size_t>((inks + 3) / 4) * 4;
  std::vector<uint8_t> from(bytes, 7), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * points);
}

} // namespace

BENCHMARK(BM_BuildKernelLut)->ArgNames({"dim", "inks"})->Args({3, 4})->Args({3, 8})->Args({4, 4})->Args({4, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseLutMemcpy)->ArgNames({"dim", "inks"})->Args({3, 4})->Args({3, 8})->Args({4, 4})->Args({4, 8})->Unit(benchmark::kMillisecond);
