// Block codec throughput: encoding and decoding MB/s of the unpacked bytes, on compressible data
// (text-like, with repeats) and on random bytes (nearly all literals, the worst case of the code).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "common/BlockCodec.h"

namespace {

constexpr size_t kInputSize = 1 << 20;

std::vector<uint8_t> Compressible() {
  const char* words[] = {"cyan ", "magenta ", "yellow ", "black ", "light ", "nozzle ", "pass ", "\n", "0x3F "};
  std::mt19937 rng(1);
  std::vector<uint8_t> out;
  while (out.size() < kInputSize) {
    for (const char* c = words[rng() % std::size(words)]; *c; ++c) out.push_back(static_cast<uint8_t>(*c));
  }
  out.resize(kInputSize);
  return out;
}

std::vector<uint8_t> Random() {
  std::mt19937 rng(2);
  std::vector<uint8_t> out(kInputSize);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& input) {
  std::vector<uint8_t> out(input.size() * 3 / 2 + 16);
  out.resize(blockcodec::BlockEncode(input.data(), static_cast<uint32_t>(input.size()), out.data(), out.size()));
  return out;
}

void Encode(benchmark::State& state, const std::vector<uint8_t>& input) {
  std::vector<uint8_t> out(input.size() * 3 / 2 + 16);
  size_t length = 0;
  for (auto _ : state) {
    length = blockcodec::BlockEncode(input.data(), static_cast<uint32_t>(input.size()), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = static_cast<double>(length) / static_cast<double>(input.size());
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& input) {
  const std::vector<uint8_t> stream = Encode(input);
  auto work = std::make_unique<blockcodec::BlockUnpackWork>();
  std::vector<uint8_t> out(input.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(blockcodec::BlockDecode(stream.data(), stream.size(), out.data(), out.size(), work.get()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_EncodeCompressible(benchmark::State& state) { Encode(state, Compressible()); }
void BM_EncodeRandom(benchmark::State& state) { Encode(state, Random()); }
void BM_DecodeCompressible(benchmark::State& state) { Decode(state, Compressible()); }
void BM_DecodeRandom(benchmark::State& state) { Decode(state, Random()); }

BENCHMARK(BM_EncodeCompressible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCompressible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRandom)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
