#include "ChartCanvas.h"

#include <bit>
#include <cstring>

#include "common/OrBytes.h"

namespace chartgen {

bool HoldsCanvasPixels(const TiffImage& image) {
  const uint32_t samples = image.samplesPerPixel;
  if (image.bitsPerSample != 8 || (samples != 1 && samples != 4)) return false;
  if (samples > 1 && image.planarConfig != 1) return false;
  return image.data != nullptr && image.DataSize() >= uint64_t{image.width} * image.height * samples;
}

void CopyLabels(const platform::Canvas& labels, TiffImage& canvas) {
  const uint32_t samples = canvas.samplesPerPixel;
  const uint32_t width = canvas.width;
  const size_t stride = size_t{width} * samples;
  uint8_t* const data = canvas.data.get();
  // K is the pixel's last byte: where it sits in a 32-bit word depends on the byte order.
  constexpr int kInkShift = std::endian::native == std::endian::little ? 24 : 0;
  for (uint32_t y = 0; y < canvas.height; ++y) {
    const uint8_t* label = labels.Row(y);
    uint8_t* out = data + y * stride;
    if (samples == 1) {
      for (uint32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(255 - label[x]);
      continue;
    }
    // 4 samples (HoldsCanvasPixels): C, M and Y 0, K the ink, a whole pixel per store.
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t pixel = static_cast<uint32_t>(static_cast<uint8_t>(255 - label[x])) << kInkShift;
      std::memcpy(out + size_t{x} * 4, &pixel, sizeof pixel);
    }
  }
}

void OverlayPatches(const TiffImage& patches, TiffImage& canvas, uint32_t columns, uint32_t firstRow) {
  const uint32_t samples = canvas.samplesPerPixel;
  const size_t patchStride = size_t{patches.width} * samples;
  const size_t canvasStride = size_t{canvas.width} * samples;
  const size_t bytes = size_t{columns} * samples;
  for (uint32_t y = firstRow; y < patches.height; ++y) {
    const uint8_t* in = patches.data.get() + y * patchStride;
    uint8_t* out = canvas.data.get() + y * canvasStride;
    common::OrBytes(out, in, bytes);
  }
}

} // namespace chartgen
