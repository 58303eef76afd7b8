// ApplyToningAdjust: the toning table through double-precision tone curves, a colour-circle tint
// and a total-ink limit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Toning.h"

namespace halftone {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Levels within a millionth of 0 or 1 count as the end points themselves.
constexpr double kTiny = 1e-6;
constexpr double kNearOne = 0.999999;

// The range checks come first, so the squares cannot overflow. The tint point must also lie in a
// circle of radius 75: (60, 45) gives 3600 + 2025 = 5625 and passes, (60, 46) gives 5716 and is
// refused.
bool Valid(const AbwpAdjust& a) {
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  return in(a.circle_x, -75, 75) && in(a.circle_y, -75, 75) &&
         a.circle_x * a.circle_x + a.circle_y * a.circle_y <= 5625 && in(a.highlight_point, 0, 1) &&
         in(a.highlight_tonality, -25, 25) && in(a.mono_brightness, -25, 25) && in(a.mono_contrast, -25, 25) &&
         in(a.shadow_tonality, -25, 25) && in(a.max_od, -50, 0) && a.mono_gamma >= 0;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Moves q towards f by |s| / 25: s = 10 goes 40% of the way, s = 25 or -25 lands on f. The sign
// has no effect here; the caller has already used it to pick f.
double Blend(double q, double f, int32_t s) { return q + (f - q) * std::abs(s) / 25.0; }

// The two signs mirror each other about q, as their polynomials add up to 2q. The pieces meet near
// 0.852 at q = 0.502 for s > 0, and the end comes to 1.0001 at q = 1, so the caller has to clamp.
double BrightnessCurve(double q, int32_t s) {
  if (s > 0)
    return q <= 0.502 ? ((0.3422 - 1.5101 * q) * q + 1.9059) * q : ((1.3267 * q - 3.7487) * q + 3.6008) * q - 0.1787;
  return q <= 0.502 ? ((1.5101 * q - 0.3422) * q + 0.0941) * q : ((3.7487 - 1.3267 * q) * q - 1.6008) * q + 0.1787;
}

double ContrastCube(double q) { return ((2.9941 * q + 0.3343) * q + 0.0833) * q; }

double Contrast(double q, int32_t s) {
  // Raising contrast uses one cubic below 0.5 and the same cubic turned about the centre above it,
  // which gives an S shape through about 0.5.
  if (s > 0) return Clamp01(Blend(q, q <= 0.5 ? ContrastCube(q) : 1 - ContrastCube(1 - q), s));
  // Lowering contrast pulls towards a flat line. The end points are pinned, since the line alone
  // would lift 0 to 0.251.
  const double f = q < kTiny ? 0.0 : q > kNearOne ? 1.0 : 0.5 * q + 0.251;
  double r = Blend(q, f, s);
  // Near the ends the flattened result is eased back to 0 and 1, so no jump appears beside the
  // pinned points. The weight a is 0 at q = 0.2 and 0.8 and reaches 1 at the ends. With s = -25
  // and q = 0.1, f is 0.301, a is 1/3 and r becomes 0.301 x 8/9, about 0.268.
  if (q > kTiny && q < 0.2) {
    const double a = std::asin(1 - 5 * q) * 2 / kPi;
    r *= 1 - a * a;
  } else if (q > 0.8 && q < kNearOne) {
    const double a = std::asin(5 * q - 4) * 2 / kPi;
    r = (1 - a * a) * r + a * a;
  }
  return Clamp01(r);
}

double ShadowCurve(double u, int32_t s) {
  return s > 0 ? ((0.9631 * u - 1.8606) * u + 1.8977) * u : ((1.8544 - 0.9551 * u) * u + 0.1006) * u;
}

double HighlightCurve(double u, int32_t s) {
  if (s > 0)
    return u <= 0.6349 ? ((0.9372 - 1.0175 * u) * u + 1.1909) * u : ((4.3528 * u - 11.956) * u + 11.02) * u - 2.4163;
  return u <= 0.6349 ? ((0.9806 * u - 0.8906) * u + 0.8059) * u : ((16.601 - 6.2314 * u) * u - 12.807) * u + 3.4372;
}

// Step 2: the level map q[0..255]; false when no step ran.
bool ToneMap(double q[256], const AbwpAdjust& a, int32_t gamma) {
  // Starts as the identity; each step below works on what the one before left, so their order
  // affects the result.
  for (int i = 0; i < 256; ++i) q[i] = i / 255.0;
  bool ran = false;
  if (const int32_t s = a.mono_brightness; s != 0) {
    for (int i = 0; i < 256; ++i) q[i] = Clamp01(Blend(q[i], BrightnessCurve(q[i], s), s));
    ran = true;
  }
  if (const int32_t s = a.mono_contrast; s != 0) {
    for (int i = 0; i < 256; ++i) q[i] = Contrast(q[i], s);
    ran = true;
  }
  if (const int32_t s = a.shadow_tonality; s != 0) {
    constexpr double kShadow = 60.0 / 255;
    // Only the leading run of entries below 60/255 is changed. On an untouched map that is entries
    // 0 to 59.
    int end = 0;
    while (end < 256 && q[end] < kShadow) ++end;
    for (int i = 0; i < end; ++i) {
      const double u = q[i] / kShadow;
      // The clamp is applied before scaling back, so a shadow entry cannot rise past 60/255.
      q[i] = Clamp01(Blend(u, ShadowCurve(u, s), s)) * kShadow;
    }
    ran = true;
  }
  if (const int32_t s = a.highlight_tonality; s != 0) {
    // The two constants add up to 1, so u runs from 0 to 1 over the top 63 levels.
    constexpr double kLow = 192.0 / 255, kSpan = 63.0 / 255;
    int from = 0;
    while (from < 255 && q[from] <= kLow) ++from;
    for (int i = from; i < 256; ++i) {
      const double u = Clamp01((q[i] - kLow) / kSpan);
      q[i] = Clamp01(Clamp01(Blend(u, HighlightCurve(u, s), s)) * kSpan + kLow);
    }
    ran = true;
  }
  if (const int32_t m = a.max_od; m < 0) {
    for (int i = 0; i < 256; ++i) {
      // This curve gives 0.7232 at q = 0 and about 1 at q = 1. A max_od of -25 goes half way,
      // which lifts level 0 to 0.3616.
      const double f = (((0.3291 - 0.0824 * q[i]) * q[i] + 0.0303) * q[i]) + 0.7232;
      q[i] = Clamp01(q[i] + (f - q[i]) * m / -50.0);
    }
    ran = true;
  }
  if (a.highlight_point == 1) {
    // Level 255 now reads the old table at about 245 (0.9608 x 255).
    for (int i = 0; i < 256; ++i) q[i] = Clamp01(q[i] * 0.9608);
    ran = true;
  }
  // A mono_gamma of 0 means none was asked for, and gamma > 0 guards the division. A request of
  // twice the table's gamma gives exponent 2, turning 0.5 into 0.25.
  if (a.mono_gamma != 0 && a.mono_gamma != gamma && gamma > 0) {
    const double e = static_cast<double>(a.mono_gamma) / gamma;
    for (int i = 0; i < 256; ++i)
      if (q[i] > kTiny) q[i] = std::min(std::pow(q[i], e), 1.0);
    ran = true;
  }
  return ran;
}

// Step 3: row i takes the old table at level q[i] x 255 (rows past the last read the last).
bool Resample(ToningTable& t, const double q[256], EnginePool* pool) {
  const int32_t ch = t.channels, last = t.rows - 1;
  const size_t bytes = sizeof(int32_t) * static_cast<size_t>(t.rows) * static_cast<size_t>(ch);
  auto* old = static_cast<int32_t*>(PoolAlloc(pool, static_cast<uint32_t>(bytes)));
  if (old == nullptr) return false;
  // Rows are rewritten in place while later rows may still need the old values, hence the copy.
  std::memcpy(old, t.values, bytes);
  for (int32_t i = 0; i < t.rows; ++i) {
    const double x = q[i] * 255;
    const int32_t lower = static_cast<int32_t>(std::floor(x));
    const double frac = x - lower;
    // q = 0.5 gives x = 127.5, half way between rows 127 and 128. At x = 255 both indexes are the
    // same row.
    const int32_t r0 = std::min(lower, last), r1 = std::min(std::min(lower + 1, 255), last);
    for (int32_t k = 0; k < ch; ++k) {
      const double a = old[r0 * ch + k], b = old[r1 * ch + k];
      t.values[i * ch + k] = static_cast<int32_t>(a + (b - a) * frac);
    }
  }
  PoolFree(pool, old);
  return true;
}

// The percentage of an axis curve at v (six points, sorted here by x).
double AxisPercent(const int32_t xs[6], const int32_t vs[6], double v) {
  int32_t x[6], y[6];
  std::copy(xs, xs + 6, x);
  std::copy(vs, vs + 6, y);
  // Sorts the local copies, moving each value with its x; the table's own points stay in their
  // order.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j + 1 < 6 - i; ++j)
      if (x[j] > x[j + 1]) {
        std::swap(x[j], x[j + 1]);
        std::swap(y[j], y[j + 1]);
      }
  int u = 0;
  while (u < 6 && x[u] < v) ++u;
  if (u == 6) return y[5];
  // At the first point, or between equal x, the point's own value.
  if (u == 0 || x[u] == x[u - 1]) return y[u];
  return y[u - 1] + (y[u] - y[u - 1]) * (v - x[u - 1]) / (x[u] - x[u - 1]);
}

// Step 4; false refuses.
bool Tint(ToningTable& t, const AbwpAdjust& a) {
  // A curvePoints of 4 is the mark BuildToningTable sets when the axis curves were read, not the
  // number of points, which is six.
  if (t.codeChannel[0] < 0 || t.codeChannel[1] < 0 || t.codeChannel[2] < 0 || t.curvePoints != 4) return false;
  if (t.curveType != 1 && t.curveType != 2) return false;
  const double x = a.circle_x, y = a.circle_y, s = std::sqrt(3.0);
  // Within the circle these come to -(√3x + y)/2, (√3x - y)/2 and y, three axes 120 degrees apart
  // that sum to 0. The point (0, 75) gives -37.5, -37.5 and 75.
  const double axis[3] = {std::clamp(std::fabs(y + s * x - 150) / 2 - 75, -75.0, 75.0),
                          std::clamp(std::fabs(s * x - y + 150) / 2 - 75, -75.0, 75.0),
                          std::clamp(std::fabs(y + 75) - 75, -75.0, 75.0)};
  double factor[3];
  for (int i = 0; i < 3; ++i) {
    const double p = AxisPercent(t.curveX[i], t.curveValue[i], axis[i]);
    // Type 1 curves hold percent and type 2 tenths of a percent: p = -20 gives 0.8 or 0.98. All
    // three factors are checked before any ink value is scaled.
    factor[i] = 1 + p * (t.curveType == 1 ? 0.01 : 0.001);
    if (factor[i] < 0) return false;
  }
  // Codes 1 and 4 take axis 0, codes 2 and 5 axis 1, code 3 axis 2.
  static constexpr int kAxisOfCode[5] = {0, 1, 2, 0, 1};
  for (int c = 0; c < 5; ++c) {
    const int32_t k = t.codeChannel[c];
    if (k < 0) continue;
    for (int32_t r = 0; r < t.rows; ++r) {
      int32_t& v = t.values[r * t.channels + k];
      v = static_cast<int32_t>(v * factor[kAxisOfCode[c]]);
    }
  }
  return true;
}

// Step 5: scale codes 1..5 down until the fullest row is within the limit or nothing changes.
void LimitInk(ToningTable& t) {
  if (t.inkLimit < 0) return; // no "inkd" value: no limit
  // The limit counts 255 as one channel at full scale, so 510 gives 130560.
  const int64_t limit = static_cast<int64_t>(t.inkLimit / 255.0 * 65280);
  const int32_t ch = t.channels;
  const int32_t* cc = t.codeChannel;
  for (;;) {
    int32_t fullest = 0;
    int64_t most = -1;
    for (int32_t r = 0; r < t.rows; ++r) {
      int64_t sum = 0;
      for (int32_t k = 0; k < ch; ++k) sum += t.values[r * ch + k];
      if (sum > most) {
        most = sum;
        fullest = r;
      }
    }
    if (most <= limit) return;
    const double e = static_cast<double>(most - limit);
    const int32_t* row = t.values + fullest * ch;
    auto factorOf = [&](int32_t channel, double take) {
      // A channel without ink in the fullest row has nothing to give.
      if (channel < 0 || row[channel] <= 0) return 1.0;
      return std::max(0.0, 1 - take / row[channel]);
    };
    // The excess is shared 3/7, 3/7 and 1/7. An excess of 7000 takes 3000 from a channel holding
    // 30000, a factor of 0.9. Codes 4 and 5, when present, set the factor that codes 1 and 2 then
    // share.
    const double f[3] = {factorOf(cc[3] >= 0 ? cc[3] : cc[0], 3 * e / 7), factorOf(cc[4] >= 0 ? cc[4] : cc[1], 3 * e / 7),
                         factorOf(cc[2], e / 7)};
    static constexpr int kFactorOfCode[5] = {0, 1, 2, 0, 1};
    bool changed = false;
    for (int c = 0; c < 5; ++c) {
      const int32_t k = cc[c];
      if (k < 0) continue;
      for (int32_t r = 0; r < t.rows; ++r) {
        int32_t& v = t.values[r * ch + k];
        const int32_t scaled = static_cast<int32_t>(v * f[kFactorOfCode[c]]);
        changed |= scaled != v;
        v = scaled;
      }
    }
    // Factors never exceed 1, so values only fall and the loop must end. Other ink codes count in
    // the sum but are not scaled, so it can end above the limit.
    if (!changed) return;
  }
}

} // namespace

// The order is tone, tint, then ink limit, as a tint can add ink. The limit applies even when
// every adjustment is 0. A refusal may come after the rows were resampled, so the caller must
// discard the table on 1.
int32_t ApplyToningAdjust(ToningTable* table, const AbwpAdjust& adjust, EnginePool* pool) {
  if (table == nullptr || table->values == nullptr || table->rows < 1 || table->channels < 1) return 1;
  if (!Valid(adjust)) return 1;
  double q[256];
  if (ToneMap(q, adjust, table->gamma) && !Resample(*table, q, pool)) return 1;
  if ((adjust.circle_x != 0 || adjust.circle_y != 0) && !Tint(*table, adjust)) return 1;
  LimitInk(*table);
  return 0;
}

} // namespace halftone
