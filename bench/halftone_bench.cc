// The halftone engine's two hot loops on one ink row of a 64-inch line at 1440 dpi: matrix
// screening and error diffusion, against a memory copy of the same level bytes and a plain
// Floyd-Steinberg loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ErrorDiffusionState.h"
#include "ScreenKernels.h"

namespace {

using namespace halftone;

constexpr int32_t kLine = 92000;
constexpr int32_t kMatrixSize = 64;

enum Pattern { kFlat, kRamp, kRandom };

struct Fixture {
  std::vector<uint16_t> cells;
  ScreenMatrix matrix{};
  MatrixOrigin origin{3, 7};
  std::vector<int32_t> twoBit8, oneBit8, twoBit16, oneBit16;
  ErrorDiffusionState state{};

  Fixture() {
    std::mt19937 rng(1);
    const int32_t stride = (kMatrixSize + 4) & ~1;
    cells.resize(static_cast<size_t>(kMatrixSize * stride));
    std::vector<uint16_t> ranks(kMatrixSize * kMatrixSize);
    for (auto& r : ranks) r = static_cast<uint16_t>(rng() % 4096);
    for (int32_t r = 0; r < kMatrixSize; ++r) {
      for (int32_t c = 0; c < stride; ++c) {
        const int32_t row = c < kMatrixSize ? r : (r + 11) % kMatrixSize;
        cells[static_cast<size_t>(r * stride + c)] = ranks[static_cast<size_t>(row * kMatrixSize + c % kMatrixSize)];
      }
    }
    matrix = {kMatrixSize, kMatrixSize, 19, 11, cells.data(), stride, kMatrixLayoutRows};
    // Cumulative coverages of small, medium and large dots rising with the level.
    twoBit8.resize(256 * 3);
    oneBit8.resize(256);
    for (int32_t l = 0; l < 256; ++l) {
      const int32_t total = l * 16;
      twoBit8[static_cast<size_t>(l * 3)] = total;
      twoBit8[static_cast<size_t>(l * 3 + 1)] = total * 2 / 3;
      twoBit8[static_cast<size_t>(l * 3 + 2)] = total / 3;
      oneBit8[static_cast<size_t>(l)] = total;
    }
    twoBit16.resize(65536 * 3);
    oneBit16.resize(65536);
    for (int32_t l = 0; l < 65536; ++l) {
      const int32_t src = l / 256;
      for (int32_t j = 0; j < 3; ++j) twoBit16[static_cast<size_t>(l * 3 + j)] = twoBit8[static_cast<size_t>(src * 3 + j)];
      oneBit16[static_cast<size_t>(l)] = oneBit8[static_cast<size_t>(src)];
    }
    InitErrorDiffusionWeights(&state);
  }
};

const Fixture& SharedFixture() {
  static const Fixture fixture;
  return fixture;
}

std::vector<uint8_t> Levels8(Pattern p) {
  std::vector<uint8_t> levels(kLine + 8);
  std::mt19937 rng(2);
  for (int32_t x = 0; x < kLine; ++x) {
    levels[static_cast<size_t>(x)] = p == kFlat ? 96 : p == kRamp ? static_cast<uint8_t>(x * 256 / kLine)
                                                                 : static_cast<uint8_t>(rng());
  }
  return levels;
}

std::vector<uint16_t> Levels16(Pattern p) {
  const std::vector<uint8_t> l8 = Levels8(p);
  std::vector<uint16_t> levels(l8.size());
  for (size_t i = 0; i < l8.size(); ++i) levels[i] = static_cast<uint16_t>(l8[i] * 257);
  return levels;
}

void BM_Screen(benchmark::State& state, ScreenKernel kernel, int bits, bool wide) {
  const Fixture& f = SharedFixture();
  const Pattern p = static_cast<Pattern>(state.range(0));
  const std::vector<uint8_t> l8 = Levels8(p);
  const std::vector<uint16_t> l16 = Levels16(p);
  const int32_t* tables8[2] = {bits == 2 ? f.twoBit8.data() : f.oneBit8.data(), nullptr};
  const int32_t* tables16[2] = {bits == 2 ? f.twoBit16.data() : f.oneBit16.data(), nullptr};
  tables8[1] = tables8[0];
  tables16[1] = tables16[0];
  std::vector<uint8_t> out(kLine / 4 + 8);
  int32_t y = 0;
  for (auto _ : state) {
    kernel(out.data(), 0, wide ? static_cast<const void*>(l16.data()) : l8.data(), nullptr, wide ? tables16 : tables8,
           &f.matrix, &f.origin, 0, kLine, y++);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}

void BM_ErrorDiffusion(benchmark::State& state, ErrorDiffusionKernel kernel, int bits) {
  const Fixture& f = SharedFixture();
  const std::vector<uint8_t> levels = Levels8(static_cast<Pattern>(state.range(0)));
  const int32_t* tables[2] = {bits == 2 ? f.twoBit8.data() : f.oneBit8.data(), nullptr};
  tables[1] = tables[0];
  std::vector<int32_t> line(kLine + 8 + kErrorLineSpare);
  std::vector<uint8_t> out(kLine / 4 + 8);
  int32_t y = 0;
  for (auto _ : state) {
    kernel(out.data(), 0, levels.data(), nullptr, line.data() + kErrorLineMargin, tables, &f.matrix, &f.origin,
           &f.state.tables[0][0], 0, kLine, y++);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}

// The yardsticks: copying the row's level bytes, and the textbook error diffusion.
void BM_CopyLevels(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kLine) * static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}

void BM_PlainFloydSteinberg(benchmark::State& state) {
  const std::vector<uint8_t> levels = Levels8(static_cast<Pattern>(state.range(0)));
  std::vector<int32_t> current(kLine + 2), next(kLine + 2);
  std::vector<uint8_t> out(kLine / 8 + 1);
  for (auto _ : state) {
    std::fill(next.begin(), next.end(), 0);
    for (int32_t x = 0; x < kLine; ++x) {
      const int32_t v = levels[static_cast<size_t>(x)] + current[static_cast<size_t>(x + 1)];
      const bool dot = v > 127;
      if (dot) out[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      else out[static_cast<size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      const int32_t e = v - (dot ? 255 : 0);
      current[static_cast<size_t>(x + 2)] += e * 7 / 16;
      next[static_cast<size_t>(x)] += e * 3 / 16;
      next[static_cast<size_t>(x + 1)] += e * 5 / 16;
      next[static_cast<size_t>(x + 2)] += e / 16;
    }
    std::swap(current, next);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}

#define PATTERNS ArgName("pattern")->Arg(kFlat)->Arg(kRamp)->Arg(kRandom)

BENCHMARK(BM_CopyLevels)->ArgName("bytes_per_pixel")->Arg(1)->Arg(2);
BENCHMARK(BM_PlainFloydSteinberg)->PATTERNS;

BENCHMARK_CAPTURE(BM_Screen, Screen2Bit8, Screen2Bit8, 2, false)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit16, Screen2Bit16, 2, true)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit8, Screen1Bit8, 1, false)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit16, Screen1Bit16, 1, true)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit8Mono, Screen2Bit8Mono, 2, false)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit16Mono, Screen2Bit16Mono, 2, true)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit8Mono, Screen1Bit8Mono, 1, false)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit16Mono, Screen1Bit16Mono, 1, true)->PATTERNS;

BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_1x1_T6, ErrDiff1Bit_1x1_T6, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_1x1, ErrDiff1Bit_1x1, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_2x1, ErrDiff1Bit_2x1, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_4x1, ErrDiff1Bit_4x1, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_1x2, ErrDiff1Bit_1x2, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot0_1x1, ErrDiff2Bit_Dot0_1x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot1_1x1, ErrDiff2Bit_Dot1_1x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot2_1x1, ErrDiff2Bit_Dot2_1x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot0_1x1_T6, ErrDiff2Bit_Dot0_1x1_T6, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot1_2x1, ErrDiff2Bit_Dot1_2x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot2_4x1, ErrDiff2Bit_Dot2_4x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot0_1x2, ErrDiff2Bit_Dot0_1x2, 2)->PATTERNS;

} // namespace

BENCHMARK_MAIN();
