// The spool-type-5 image encoder: bytes of CMYK lines coded per second, on chart-like lines (flat
// patches with sharp edges and a ramp strip) and on random lines, beside a plain copy of the same
// bytes; and a whole page through the packet sender at 1 and 8 encoder threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "ImageEncoder.h"
#include "PacketSender.h"
#include "SpoolSink.h"

namespace {

constexpr int32_t kWidth = 4096;
constexpr int32_t kLines = 8;

std::vector<uint8_t> ChartLines(int32_t lines) {
  std::vector<uint8_t> image(static_cast<size_t>(kWidth) * 4 * static_cast<size_t>(lines));
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t c = 0; c < 4; ++c) {
        // 41 patches of one tone each, with white gaps, and a ramp at the right edge.
        const int32_t patch = x / 96;
        const bool gap = x % 96 < 8;
        const uint8_t v = x >= 41 * 96 ? static_cast<uint8_t>(x + c) : gap ? 0 : static_cast<uint8_t>(patch * 6 + c * 20);
        image[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)] = v;
      }
  return image;
}

std::vector<uint8_t> RandomLines(int32_t lines) {
  std::vector<uint8_t> image(static_cast<size_t>(kWidth) * 4 * static_cast<size_t>(lines));
  std::mt19937 random(5);
  for (uint8_t& v : image) v = static_cast<uint8_t>(random());
  return image;
}

htm2::ImageSlice PieceOver(const std::vector<uint8_t>& image, int32_t lines) {
  htm2::ImageSlice piece;
  piece.SetFormat(htm2::kFormatCmyk);
  piece.lines = lines;
  piece.width = kWidth;
  piece.stride = kWidth * 4;
  piece.data = image.data();
  return piece;
}

void EncodePiece(benchmark::State& state, const std::vector<uint8_t>& image) {
  const htm2::ImageSlice piece = PieceOver(image, kLines);
  std::vector<uint8_t> out(static_cast<size_t>(htm2::ImageEncoder::MaxEncodedSize(piece)));
  const htm2::ImageEncoder encoder;
  int32_t size = 0;
  for (auto _ : state) {
    encoder.Encode(piece, out.data(), out.size(), 0, &size);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
  state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(image.size());
}

void BM_ImageEncoderChartLines(benchmark::State& state) { EncodePiece(state, ChartLines(kLines)); }
BENCHMARK(BM_ImageEncoderChartLines);

void BM_ImageEncoderRandomLines(benchmark::State& state) { EncodePiece(state, RandomLines(kLines)); }
BENCHMARK(BM_ImageEncoderRandomLines);

// The plain loop beside it: the same bytes copied.
void BM_PlainCopyOfPieceBytes(benchmark::State& state) {
  const std::vector<uint8_t> image = ChartLines(kLines);
  std::vector<uint8_t> out(image.size());
  for (auto _ : state) {
    std::memcpy(out.data(), image.data(), image.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_PlainCopyOfPieceBytes);

class NullSink final : public pipeline::SpoolSink {
public:
  int32_t Send(const uint8_t* data, int32_t size) override {
    benchmark::DoNotOptimize(data);
    return size;
  }
};

// 256 chart lines (four chunks) in bands of 64, at state.range(0) encoder threads.
void BM_PacketSenderChartPage(benchmark::State& state) {
  constexpr int32_t lines = 256;
  const std::vector<uint8_t> image = ChartLines(lines);
  NullSink sink;
  htm2::PacketSender sender(sink);
  sender.Builder().SetThreadCount(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    for (int32_t top = 0; top < lines; top += 64) {
      htm2::PacketBand band;
      static_cast<htm2::ImageSlice&>(band) = PieceOver(image, 64);
      band.data = image.data() + static_cast<size_t>(top) * kWidth * 4;
      band.w = kWidth;
      band.y = band.j = top;
      band.height = 64;
      band.bytes = 64 * kWidth * 4;
      sender.Send(band);
    }
    sender.Flush();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_PacketSenderChartPage)->Arg(1)->Arg(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
