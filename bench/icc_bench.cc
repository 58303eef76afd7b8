// ICC transform kernels: 8-bit RGB -> CMYK through a 33^3 CLUT (multilinear and tetrahedral)
// beside a plain trilinear loop over the same table and a memcpy of the same bytes; the route's
// Multilinear16to16_In4Out4 on 17^4; EvaluateStages of 33^3 and 17^4 grids.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "icc/transform/PipelineSampling.h"
#include "icc/transform/TransformEngine.h"

namespace {

using namespace icc;

constexpr int32_t kWidth = 92000;

enum Content { kRandom, kRamp, kFlat };

std::vector<uint8_t> Line8(int32_t samples, Content content) {
  std::vector<uint8_t> line(static_cast<size_t>(samples));
  std::mt19937 random(7);
  for (size_t i = 0; i < line.size(); ++i) {
    line[i] = content == kRandom ? uint8_t(random()) : content == kRamp ? uint8_t((i / 3) * 256 / (line.size() / 3)) : 140;
  }
  return line;
}

struct Table {
  std::vector<int32_t> grid;
  std::vector<int32_t> values;
  Table(int32_t inputs, int32_t points, int32_t outputs) : grid(size_t(inputs), points) {
    size_t nodes = 1;
    for (int32_t i = 0; i < inputs; ++i) nodes *= size_t(points);
    values.resize(nodes * size_t(outputs));
    std::mt19937 random(3);
    for (int32_t& v : values) v = int32_t(random() % 65536);
  }
};

TransformEngine* MakeEngine(Table& t, int32_t interp, int32_t inputs, int32_t outputs, int32_t bits) {
  EngineSetup setup{};
  setup.mode = kEngineModeClut;
  setup.markValue = -1;
  setup.labEncoding = 4;
  setup.clutClass = 2;
  setup.interp = interp;
  setup.inChannels = inputs;
  setup.gridSize = t.grid.data();
  setup.positionBits = 16;
  setup.outChannels = outputs;
  setup.clutSamples = t.values.data();
  const int32_t bytes = bits / 8;
  LineLayout layout{kWidth, 1, {bits, kWidth * inputs * bytes, inputs == 4 ? 7 : 0, inputs, bits == 8 ? 0 : 2},
                    {bits, kWidth * outputs * bytes, outputs == 4 ? 7 : 0, outputs, bits == 8 ? 0 : 2}};
  TransformEngine* e = nullptr;
  if (CreateTransformEngine(setup, &layout, 0, &e) != 0) std::abort();
  return e;
}

void RgbToCmyk(benchmark::State& state, int32_t interp) {
  Table table(3, 33, 4);
  TransformEngine* e = MakeEngine(table, interp, 3, 4, 8);
  const std::vector<uint8_t> in = Line8(kWidth * 3, Content(state.range(0)));
  std::vector<uint8_t> out(size_t(kWidth) * 4);
  for (auto _ : state) {
    TransformLine(e, 1, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
  FreeTransformEngine(e);
}
void BM_Multilinear8to8_In3Out4(benchmark::State& s) { RgbToCmyk(s, kInterpMultilinear); }
void BM_Tetrahedral8to8_In3Out4(benchmark::State& s) { RgbToCmyk(s, kInterpTetrahedral); }

// The baseline: a plain trilinear loop over the same 33^3 table, cell and fraction by division.
void BM_PlainTrilinearLoop(benchmark::State& state) {
  Table table(3, 33, 4);
  const std::vector<uint8_t> in = Line8(kWidth * 3, Content(state.range(0)));
  std::vector<uint8_t> out(size_t(kWidth) * 4);
  const int32_t* v = table.values.data();
  for (auto _ : state) {
    for (int32_t p = 0; p < kWidth; ++p) {
      int32_t cell[3];
      double f[3];
      for (int c = 0; c < 3; ++c) {
        const double t = in[size_t(p * 3 + c)] * 32.0 / 255.0;
        cell[c] = std::min(31, int32_t(t));
        f[c] = t - cell[c];
      }
      for (int o = 0; o < 4; ++o) {
        double sum = 0;
        for (int corner = 0; corner < 8; ++corner) {
          double w = 1;
          size_t at = 0;
          for (int c = 0; c < 3; ++c) {
            const int bit = (corner >> c) & 1;
            w *= bit ? f[c] : 1 - f[c];
            at = at * 33 + size_t(cell[c] + bit);
          }
          sum += w * v[at * 4 + size_t(o)];
        }
        out[size_t(p * 4 + o)] = uint8_t(std::min(255.0, (sum + 128) / 256));
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
}

void BM_MemcpySameBytes(benchmark::State& state) {
  const std::vector<uint8_t> in = Line8(kWidth * 4, kRandom);
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
}

void BM_Multilinear16to16_In4Out4(benchmark::State& state) {
  Table table(4, 17, 4);
  TransformEngine* e = MakeEngine(table, kInterpMultilinear, 4, 4, 16);
  std::vector<uint16_t> in(size_t(kWidth) * 4), out(in.size());
  std::mt19937 random(5);
  for (uint16_t& v : in) v = uint16_t(state.range(0) == kFlat ? 30000 : random());
  for (auto _ : state) {
    TransformLine(e, 1, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
  FreeTransformEngine(e);
}

// A curve and a CLUT record, as a flattened device link is sampled.
void SampleGrid(benchmark::State& state, int32_t inputs, int32_t points) {
  const int32_t space = inputs == 4 ? kIccSpaceCmyk : kIccSpaceRgb;
  std::vector<std::vector<int32_t>> tables(size_t(inputs), std::vector<int32_t>(256));
  for (auto& t : tables) {
    for (int j = 0; j < 256; ++j) t[size_t(j)] = int32_t(std::pow(j / 255.0, 2.2) * 65535);
  }
  std::vector<int32_t*> pointers;
  for (auto& t : tables) pointers.push_back(t.data());
  std::vector<int32_t> counts(size_t(inputs), 256);
  Table clut(inputs, 9, inputs);
  IccStageRecord records[2] = {};
  records[0].type = kIccStageCurves, records[0].inputSpace = records[0].outputSpace = space;
  records[0].channels = inputs, records[0].entryCounts = counts.data(), records[0].tables = pointers.data();
  records[1].type = kIccStageClut, records[1].inputSpace = records[1].outputSpace = space;
  records[1].inputs = records[1].outputs = inputs, records[1].gridSizes = clut.grid.data();
  records[1].values = clut.values.data();
  records[0].majorVersion = records[1].majorVersion = 4;
  IccStageList list{2, records};
  const std::vector<int32_t> grid(size_t(inputs), points);
  SamplingPlan plan{kGridUniform, 2, 16, grid.data(), {}};
  for (auto _ : state) {
    SampledClut out{};
    if (EvaluateStages(plan, list, kEvalLine, &out, 0) != 0) std::abort();
    FreeStageData(&out);
  }
}
void BM_EvaluateStages_33x3(benchmark::State& s) { SampleGrid(s, 3, 33); }
void BM_EvaluateStages_17x4(benchmark::State& s) { SampleGrid(s, 4, 17); }

} // namespace

BENCHMARK(BM_Multilinear8to8_In3Out4)->Arg(kRandom)->Arg(kRamp)->Arg(kFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tetrahedral8to8_In3Out4)->Arg(kRandom)->Arg(kRamp)->Arg(kFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTrilinearLoop)->Arg(kRandom)->Arg(kRamp)->Arg(kFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Multilinear16to16_In4Out4)->Arg(kRandom)->Arg(kFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateStages_33x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateStages_17x4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
