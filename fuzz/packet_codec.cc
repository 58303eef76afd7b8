// The spool-type-5 encoder on arbitrary lines: the input picks a format and a width, its bytes
// become the lines of one band, and the packet stream the sender writes must read back through
// the testkit's decoder to the same lines. The decoder also reads the raw input as a stream and
// as one coded plane line, and must end with a refusal or lines, never a fault.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PacketSender.h"
#include "SpoolSink.h"
#include "testkit/PacketStreamDecoder.h"

namespace {

class Collect final : public pipeline::SpoolSink {
public:
  int32_t Send(const uint8_t* data, int32_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return 1;
  }
  std::vector<uint8_t> bytes;
};

constexpr int32_t kFormats[] = {0, 1, 2, 101, 102, 103, 104, 105, 107, 108, 112};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)testkit::DecodePacketStream(data, size);
  if (size >= 1) {
    std::vector<uint8_t> line(size + 64);
    (void)testkit::DecodePlaneLine(data + 1, size - 1, data[0] % 64, line.data(), nullptr);
  }
  if (size < 3) return 0;

  const int32_t format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
  const int32_t width = 1 + data[1] % 96;
  const int32_t threads = 1 + data[2] % 4;
  htm2::PacketBand band;
  band.SetFormat(format);
  const size_t lineBytes = static_cast<size_t>(width) * static_cast<size_t>(band.elementSize);
  const size_t lines = std::min<size_t>((size - 3) / lineBytes, 150);
  if (lines == 0) return 0;
  // Exact bounds, so the sanitizers see any read past the lines.
  const std::vector<uint8_t> image(data + 3, data + 3 + lines * lineBytes);

  Collect sink;
  {
    htm2::PacketSender sender(sink);
    sender.Builder().SetThreadCount(threads);
    band.lines = static_cast<int32_t>(lines);
    band.width = width;
    band.stride = static_cast<int32_t>(lineBytes);
    band.data = image.data();
    band.w = width;
    band.height = band.lines;
    band.bytes = static_cast<int32_t>(image.size());
    if (sender.Send(band) != TROV_OK || sender.Flush() != TROV_OK) std::abort();
  }
  const testkit::DecodedStream stream = testkit::DecodePacketStream(sink.bytes);
  if (!stream.ok) std::abort();
  size_t y = 0;
  for (const auto& chunk : stream.chunks) {
    if (chunk.j != static_cast<int32_t>(y) || chunk.w != width) std::abort();
    const size_t channels = static_cast<size_t>(chunk.channels);
    for (int32_t row = 0; row < chunk.h; ++row, ++y)
      for (size_t x = 0; x < static_cast<size_t>(width); ++x)
        for (size_t c = 0; c < channels; ++c) {
          const uint8_t got = chunk.pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + x) * channels + c];
          const size_t s = static_cast<size_t>(band.elementSize);
          const uint8_t want = c < s ? image[y * lineBytes + x * s + c] : 0;
          if (got != want) std::abort();
        }
  }
  if (y != lines) std::abort();
  return 0;
}
