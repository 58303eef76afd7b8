// PackBits runs over every pass row the weave sends; its speed bounds the pass output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "PackBits.h"

namespace {

// Halftoned rows: mostly blank, with runs and scattered dots.
std::vector<uint8_t> RasterRow(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> row(size, 0);
  for (size_t i = 0; i < size;) {
    size_t run = 1 + random() % 40;
    uint8_t value = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
    for (size_t k = 0; k < run && i < size; ++k, ++i) row[i] = random() % 4 == 0 ? static_cast<uint8_t>(random()) : value;
  }
  return row;
}

void BM_PackBits(benchmark::State& state) {
  const int32_t run = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> row = RasterRow(64 * 1024, 7);
  std::vector<uint8_t> out(weave::PackBitsBound(row.size(), run));
  for (auto _ : state) benchmark::DoNotOptimize(weave::PackBitsEncode(row.data(), row.size(), run, out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_PackBits)->Arg(2)->Arg(-3)->Arg(3);

void BM_PackBitsRandom(benchmark::State& state) {
  std::mt19937 random(11);
  std::vector<uint8_t> row(64 * 1024);
  for (uint8_t& b : row) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> out(weave::PackBitsBound(row.size(), 2));
  for (auto _ : state) benchmark::DoNotOptimize(weave::PackBitsEncode(row.data(), row.size(), 2, out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_PackBitsRandom);

} // namespace

BENCHMARK_MAIN();
