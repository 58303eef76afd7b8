#include "InkLut.h"

#include <algorithm>
#include <cmath>

#include "CEncodeDecode.h"

namespace chartgen {

namespace {

constexpr double kTop = 255.0;

// trunc(x + 0.5), kept inside a byte (a negative ratio would give negative levels).
uint8_t Rounded(double x) { return static_cast<uint8_t>(std::clamp(std::trunc(x + 0.5), 0.0, kTop)); }

} // namespace

bool BuildInkDirectLut(int32_t ratio, double a, double b, uint8_t* table) {
  if (!CEncodeDecode::Accepts(a, b)) return false;
  const CEncodeDecode curve(a, b);
  const double r = ratio / 100.0;
  for (int32_t i = 0; i < kInkLutSize; ++i) {
    // Never below 0, so that k stays a table index.
    const double y = std::clamp(r * std::min(curve.Level(i), kTop), 0.0, kTop);
    const auto k = static_cast<int32_t>(y + 0.5);
    const double t = (y - k) * curve.Inverse(k + 1) + (k + 1 - y) * curve.Inverse(k);
    table[i] = Rounded(std::min(t, kTop));
  }
  return true;
}

bool BuildInkAmountLut(int32_t ratio, double a, double b, uint8_t* table) {
  if (!CEncodeDecode::Accepts(a, b)) return false;
  const CEncodeDecode curve(a, b);
  const double r = ratio / 100.0;
  const double cap = curve.Identity() ? kTop : std::min(curve.Level(255), kTop);
  for (int32_t i = 0; i < kInkLutSize; ++i) table[i] = Rounded(std::min(r * std::min(curve.Level(i), kTop), cap));
  return true;
}

void ApplyInkLut(const InkImage& image, const TROV_RECT& rect, const uint8_t* tables) {
  const auto channels = static_cast<int64_t>(image.inkIndex.size());
  const int64_t left = std::max(rect.left, 0);
  const int64_t right = std::min(rect.right, image.columns);
  const int64_t top = std::max(rect.top, 0);
  const int64_t bottom = std::min(rect.bottom, image.rows);
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* pixel = image.bits + y * image.bytesPerRow + left * channels;
    for (int64_t x = left; x < right; ++x, pixel += channels) {
      for (int64_t c = 0; c < channels; ++c) {
        pixel[c] = tables[static_cast<int64_t>(image.inkIndex[static_cast<size_t>(c)]) * kInkLutSize + pixel[c]];
      }
    }
  }
}

} // namespace chartgen
