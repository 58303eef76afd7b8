#include "InkLut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

namespace {

// The pixels of a clipped rectangle with N channels. A chart is long runs of one colour, so a pixel
// equal to the one before it takes that pixel's result again; the table pointers are held locally,
// where the byte stores cannot touch them.
template <size_t N>
void ApplyPixels(const InkImage& image, int64_t left, int64_t right, int64_t top, int64_t bottom,
                 const uint8_t* tables) {
  std::array<const uint8_t*, N> lut{};
  for (size_t c = 0; c < N; ++c) lut[c] = tables + static_cast<int64_t>(image.inkIndex[c]) * kInkLutSize;
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* pixel = image.bits + y * image.bytesPerRow + left * static_cast<int64_t>(N);
    uint8_t lastIn[N];
    uint8_t lastOut[N];
    bool seen = false;
    for (int64_t x = left; x < right; ++x, pixel += N) {
      if (seen && std::memcmp(pixel, lastIn, N) == 0) {
        std::memcpy(pixel, lastOut, N);
        continue;
      }
      std::memcpy(lastIn, pixel, N);
      for (size_t c = 0; c < N; ++c) pixel[c] = lut[c][pixel[c]];
      std::memcpy(lastOut, pixel, N);
      seen = true;
    }
  }
}

// Any other channel count, byte by byte.
void ApplyBytes(const InkImage& image, int64_t left, int64_t right, int64_t top, int64_t bottom,
                const uint8_t* tables) {
  const size_t channels = image.inkIndex.size();
  std::vector<const uint8_t*> lut(channels);
  for (size_t c = 0; c < channels; ++c) lut[c] = tables + static_cast<int64_t>(image.inkIndex[c]) * kInkLutSize;
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* pixel = image.bits + y * image.bytesPerRow + left * static_cast<int64_t>(channels);
    for (int64_t x = left; x < right; ++x, pixel += channels) {
      for (size_t c = 0; c < channels; ++c) pixel[c] = lut[c][pixel[c]];
    }
  }
}

} // namespace

void ApplyInkLut(const InkImage& image, const TROV_RECT& rect, const uint8_t* tables) {
  const int64_t left = std::max(rect.left, 0);
  const int64_t right = std::min(rect.right, image.columns);
  const int64_t top = std::max(rect.top, 0);
  const int64_t bottom = std::min(rect.bottom, image.rows);
  if (left >= right || top >= bottom) return;
  switch (image.inkIndex.size()) {
  case 1: return ApplyPixels<1>(image, left, right, top, bottom, tables);
  case 4: return ApplyPixels<4>(image, left, right, top, bottom, tables);
  case 5: return ApplyPixels<5>(image, left, right, top, bottom, tables);
  case 6: return ApplyPixels<6>(image, left, right, top, bottom, tables);
  case 8: return ApplyPixels<8>(image, left, right, top, bottom, tables);
  default: return ApplyBytes(image, left, right, top, bottom, tables);
  }
}

} // namespace chartgen
