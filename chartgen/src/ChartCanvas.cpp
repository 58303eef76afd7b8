#include "ChartCanvas.h"

namespace chartgen {

bool HoldsCanvasPixels(const TiffImage& image) {
  const uint32_t samples = image.samplesPerPixel;
  if (image.bitsPerSample != 8 || (samples != 1 && samples != 4)) return false;
  if (samples > 1 && image.planarConfig != 1) return false;
  return image.data != nullptr && image.DataSize() >= uint64_t{image.width} * image.height * samples;
}

void CopyLabels(const platform::Canvas& labels, TiffImage& canvas) {
  const uint32_t samples = canvas.samplesPerPixel;
  const size_t stride = size_t{canvas.width} * samples;
  for (uint32_t y = 0; y < canvas.height; ++y) {
    const uint8_t* label = labels.Row(y);
    uint8_t* out = canvas.data.get() + y * stride + (samples - 1);
    for (uint32_t x = 0; x < canvas.width; ++x) out[size_t{x} * samples] = static_cast<uint8_t>(255 - label[x]);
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
    for (size_t i = 0; i < bytes; ++i) out[i] |= in[i];
  }
}

} // namespace chartgen
