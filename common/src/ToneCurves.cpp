#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "common/ToneLutBuilder.h"

namespace tone {
namespace {

// trunc() into an int that is always defined: NaN gives 0 and values past the range saturate, so
// a degenerate gamma pair cannot make a conversion undefined.
int64_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.0e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.0e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int32_t ClampI32(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

} // namespace

double DoubleGammaCurve::Value(double x) const {
  if (dblg0 == dblg255) return x;
  const double r = 255.0 - x;
  return x * 6502500.0 / ((dblg0 - dblg255) * r * r + 65025.0 * dblg255 + 1.0);
}

void DoubleGammaCurve::Build(int32_t g0, int32_t g255) {
  dblg0 = g0;
  dblg255 = g255;
  inverse[0] = 0;
  int32_t i = 0;
  double c = 0, p = 0;
  for (int32_t t = 1; t <= 256; ++t) {
    while (t > c && i < 255) {
      ++i;
      p = c;
      c = Value(i);
    }
    inverse[t] = i == 255 ? 255.0 : ((c - t) * (i - 1) + (t - p) * i) / (c - p);
  }
  inverse[257] = 4.0;
  inverse[258] = -5.0;
  inverse[259] = 2.0;
}

void ToneRecord::Build(int32_t g0, int32_t g255) {
  curve.Build(g0, g255);
  const auto& inv = curve.inverse;
  for (int32_t j = 0; j < 256; ++j) {
    const double v = curve.Value(j);
    coarse[j] = ClampI32(Trunc(std::min(v * 16.0 + 0.5, 4080.0)), std::numeric_limits<int32_t>::min(), 4080);
  }
  for (int32_t j = 0; j <= 4080; ++j) {
    double x = std::clamp(j * 0.0625, 0.0, 255.0);
    x = static_cast<double>(Trunc(x * 10000.0)) / 10000.0;
    const int32_t lo = static_cast<int32_t>(x);
    const int32_t hi = static_cast<int32_t>(x + 1.0);
    const int64_t r = Trunc((hi - x) * inv[lo] + (x - lo) * inv[hi] + 0.5);
    inverse16[j] = ClampI32(r, std::numeric_limits<int32_t>::min(), 255);
  }
  for (int32_t j = 0; j < 256; ++j) {
    curve256[j] = std::min(curve.Value(j) * 256.0, 65535.0);
    curve256i[j] = ClampI32(Trunc(curve256[j] + 0.5), std::numeric_limits<int32_t>::min(), 65535);
  }
  for (int32_t j = 0; j < 65536; ++j) {
    const double x = j / 256.0;
    const int32_t lo = static_cast<int32_t>(x + 0.5); // nearest, up to 256
    const double r = (x - lo) * inv[lo + 1] + (lo + 1 - x) * inv[lo] + 0.5;
    inverse256[j] = static_cast<uint8_t>(ClampI32(Trunc(std::min(r, 255.0)), 0, 255));
  }
  built = 1;
}

TrovResult ToneCurveSet::Build(const std::vector<int32_t>& magnitudes, const std::vector<int32_t>& dg0,
                               const std::vector<int32_t>& dg255, const std::vector<int32_t>& inkCodes) {
  const size_t n = inkCodes.size();
  try {
    codeIndex.assign(kMaxInkCode, 0);
    records.clear();
    records.reserve(n);
    amount.assign(n, {});
    for (size_t i = 0; i < n; ++i) records.push_back(std::make_unique<ToneRecord>());
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (size_t i = 0; i < n; ++i) codeIndex[inkCodes[i]] = static_cast<int32_t>(i);
  for (size_t i = 0; i < n; ++i) records[i]->Build(dg0[i], dg255[i]);
  for (size_t j = 0; j < n; ++j)
    for (int32_t v = 0; v < 256; ++v)
      amount[j][v] = ClampI32(Trunc(magnitudes[j] * records[j]->curve256[v] / 1024.0 + 0.5),
                              std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return TROV_OK;
}

} // namespace tone
