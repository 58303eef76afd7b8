#pragma once
// Helpers of the packet sender tests: a spool sink that records every send, band images of flat,
// ramp and random lines, and bands over them.
#include <cstdint>
#include <random>
#include <vector>

#include "PacketBand.h"
#include "SpoolSink.h"

namespace htm2::test {

class RecordingSink final : public pipeline::SpoolSink {
public:
  int32_t Send(const uint8_t* data, int32_t size) override {
    sends.emplace_back(data, data + size);
    return 1;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> all;
    for (const auto& s : sends) all.insert(all.end(), s.begin(), s.end());
    return all;
  }
  std::vector<std::vector<uint8_t>> sends;
};

enum class Fill { Flat, Ramp, Random };

// lines x width pixels of elementSize bytes, each line stride bytes apart.
inline std::vector<uint8_t> MakeImage(Fill fill, int32_t lines, int32_t width, int32_t elementSize, int32_t stride,
                                      uint32_t seed = 1) {
  std::vector<uint8_t> image(static_cast<size_t>(stride) * static_cast<size_t>(lines), 0xEE);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width * elementSize; ++x) {
      uint8_t v = 0;
      switch (fill) {
      case Fill::Flat: v = static_cast<uint8_t>(0x40 + x % elementSize); break;
      case Fill::Ramp: v = static_cast<uint8_t>(x / elementSize * 3 + y + x % elementSize * 50); break;
      case Fill::Random: v = static_cast<uint8_t>(random()); break;
      }
      image[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] = v;
    }
  return image;
}

inline PacketBand MakeBand(const std::vector<uint8_t>& image, int32_t format, int32_t top, int32_t lines,
                           int32_t width, int32_t stride) {
  PacketBand band;
  band.SetFormat(format);
  band.lines = lines;
  band.width = width;
  band.stride = stride;
  band.data = image.data();
  band.packedBytes = static_cast<int32_t>(band.ComputePackedBytes());
  band.d = 720;
  band.x = 16;
  band.y = top;
  band.w = width;
  band.height = lines;
  band.bytes = band.packedBytes;
  band.l = 1;
  band.i = 0;
  band.j = top;
  return band;
}

} // namespace htm2::test
