// The colour layer at job set-up: a LUT container read and written back against a memcpy of its
// bytes, and a whole ink-limit conversion (record, replay, pack) of a 33^3 x 6-ink LUT at 8 and
// 16 bits against a plain loop that reduces the same nodes directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "color/ColorConvertContext.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"
#include "lut/LutDocument.h"
#include "testkit/EngineResources.h"

namespace {

std::vector<uint8_t> Container(int width) {
  testkit::LutContainerSpec spec;
  spec.dimension = 3;
  spec.grid = 33;
  spec.width = width;
  spec.channelCodes = {1, 2, 3, 4, 6, 5};
  spec.rstp = 1;
  return testkit::LutContainer(spec);
}

struct Calibration {
  tone::ToneLutBuilder builder;
  std::vector<uint8_t> limitSet = std::vector<uint8_t>(tone::kLimitSetBytes, 0);
  std::vector<int32_t> permille = std::vector<int32_t>(6 * 65536, 0);
  std::vector<uint8_t> layerSet = std::vector<uint8_t>(tone::kLayerSetBytes, 0);
  const std::vector<int32_t> inks = {1, 2, 3, 0, 224, 5};
  const std::vector<uint8_t> colours = {1, 2, 3, 4, 6, 5};
  Calibration() {
    const std::vector<int32_t> magnitudes(6, 1024), g(6, 100), limited = {1, 2, 3, 0};
    builder.Setup(magnitudes.data(), g.data(), g.data(), 6, inks.data(), 4, limited.data());
    builder.BuildLimit(200, limitSet.data(), permille.data(), static_cast<int32_t>(permille.size()));
    builder.AddLayer(1, 50, 0, 4, layerSet.data(), 1);
  }
};

void ContainerReadWrite(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Container(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(bytes.size());
  for (auto _ : state) {
    lut::LutDocument d;
    d.ReadMemory(static_cast<int64_t>(bytes.size()), bytes.data(), 0);
    uint32_t length = 0;
    d.TotalSize(length);
    d.WriteMemory(length, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ContainerReadWrite)->Arg(1)->Arg(2);

void ContainerMemcpy(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Container(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ContainerMemcpy)->Arg(1)->Arg(2);

void InkLimitConversion(benchmark::State& state) {
  Calibration cal;
  const std::vector<uint8_t> lut = Container(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    halftone::ColorConvertContext ctx;
    color::CreateColorConverter(&ctx.converter, static_cast<int32_t>(lut.size()), lut.data(), &ctx);
    color::SetInkCodePairs(&ctx, 6, cal.inks.data(), cal.colours.data());
    color::SetConverterParam(&ctx, color::kParamCalibration, 4, &cal.builder);
    uint32_t size = 0;
    color::GetConvertedData(&ctx, &size, nullptr);
    std::vector<uint8_t> out(size);
    color::GetConvertedData(&ctx, &size, out.data());
    benchmark::DoNotOptimize(out.data());
    color::DestroyColorConverter(&ctx.converter);
  }
}
BENCHMARK(InkLimitConversion)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same limiting done in place on the node bytes, with nothing around it.
void PlainNodeLimit(benchmark::State& state) {
  Calibration cal;
  tone::InkLimitTable& limiter = *cal.builder.LimitTable();
  std::vector<uint8_t> nodes(33 * 33 * 33 * 6);
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = static_cast<uint8_t>(i * 37);
  for (auto _ : state) {
    std::vector<uint8_t> work = nodes;
    for (size_t n = 0; n < work.size(); n += 6) limiter.Apply(work.data() + n);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(PlainNodeLimit)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
