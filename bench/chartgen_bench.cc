// The per-pixel passes of chart composition on a 44-inch, 360-dpi CMYK canvas: the label copy
// touches every pixel, the patch overlay every pixel below the label area.
#include <benchmark/benchmark.h>

#include <memory>

#include "ChartCanvas.h"
#include "TiffImage.h"
#include "platform/Canvas.h"

namespace {

constexpr uint32_t kWidth = 15552;
constexpr uint32_t kHeight = 432;

chartgen::TiffImage CmykImage(uint8_t value) {
  chartgen::TiffImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.samplesPerPixel = 4;
  image.bitsPerSample = 8;
  image.stripCount = 1;
  image.stripSize = kWidth * kHeight * 4;
  image.data = std::make_unique<uint8_t[]>(image.stripSize);
  std::fill(image.data.get(), image.data.get() + image.stripSize, value);
  return image;
}

void BM_CopyLabels(benchmark::State& state) {
  platform::Canvas labels(kWidth, kHeight);
  labels.DrawRectangle(0, 0, kWidth, kHeight, 10);
  chartgen::TiffImage canvas = CmykImage(0);
  for (auto _ : state) {
    chartgen::CopyLabels(labels, canvas);
    benchmark::DoNotOptimize(canvas.data.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CopyLabels);

void BM_OverlayPatches(benchmark::State& state) {
  const chartgen::TiffImage patches = CmykImage(0x11);
  chartgen::TiffImage canvas = CmykImage(0);
  for (auto _ : state) {
    chartgen::OverlayPatches(patches, canvas, kWidth, 234);
    benchmark::DoNotOptimize(canvas.data.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * (kHeight - 234));
}
BENCHMARK(BM_OverlayPatches);

} // namespace

BENCHMARK_MAIN();
