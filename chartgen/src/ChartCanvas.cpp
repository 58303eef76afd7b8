#include "ChartCanvas.h"

#include <algorithm>
#include <cstring>

#include "common/OrBytes.h"

namespace chartgen {

namespace {

constexpr size_t kWord = 8;
constexpr uint64_t kWhiteWord = ~uint64_t{0};
constexpr size_t kInkBlock = 64;

uint64_t WordAt(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

bool BlockHoldsInk(const uint8_t* p, size_t n) {
  uint64_t any = 0;
  size_t k = 0;
  for (; k + kWord <= n; k += kWord) any |= WordAt(p + k);
  for (; k < n; ++k) any |= p[k];
  return any != 0;
}

} // namespace

bool HoldsCanvasSamples(const TiffImage& image) {
  const uint32_t samples = image.samplesPerPixel;
  if (image.bitsPerSample != 8 || (samples != 1 && samples != 4)) return false;
  if (samples > 1 && image.planarConfig != 1) return false;
  // Such strips hold whole rows (libtiff sizes them rows x scanline), which composition reads.
  const uint64_t stride = uint64_t{image.width} * samples;
  if (stride != 0 && image.stripSize % stride != 0) return false;
  return image.DataSize() >= stride * image.height;
}

bool HoldsCanvasPixels(const TiffImage& image) { return image.data != nullptr && HoldsCanvasSamples(image); }

void OrLabels(const platform::Canvas& labels, TiffImage& canvas) {
  const uint32_t samples = canvas.samplesPerPixel;
  const uint32_t width = canvas.width;
  const size_t stride = size_t{width} * samples;
  // The ink is the pixel's last sample: K of a 4-sample canvas, the only one of a 1-sample one.
  uint8_t* const ink = canvas.data.get() + (samples - 1);
  for (uint32_t y = 0; y < canvas.height; ++y) {
    const uint8_t* label = labels.Row(y);
    uint8_t* out = ink + y * stride;
    // Labels are white but for the border and the text: whole white words are passed over.
    uint32_t x = 0;
    while (x < width) {
      if (x + kWord <= width && WordAt(label + x) == kWhiteWord) {
        x += kWord;
        continue;
      }
      const uint32_t end = std::min<uint32_t>(x + kWord, width);
      for (; x < end; ++x)
        if (label[x] != 255) out[size_t{x} * samples] |= static_cast<uint8_t>(255 - label[x]);
    }
  }
}

void OverlayPatchRows(const uint8_t* rows, uint64_t stride, uint32_t firstRow, uint32_t rowCount, uint32_t columns,
                      TiffImage& canvas) {
  const size_t canvasStride = size_t{canvas.width} * canvas.samplesPerPixel;
  const size_t bytes = size_t{columns} * canvas.samplesPerPixel;
  for (uint32_t r = 0; r < rowCount; ++r) {
    const uint8_t* in = rows + r * stride;
    uint8_t* out = canvas.data.get() + (size_t{firstRow} + r) * canvasStride;
    for (size_t at = 0; at < bytes; at += kInkBlock) {
      const size_t n = std::min(kInkBlock, bytes - at);
      if (BlockHoldsInk(in + at, n)) common::OrBytes(out + at, in + at, n);
    }
  }
}

} // namespace chartgen
