// The tone curves of the colour adjustment. Breakpoints compare the index, the formulas use the
// entry (brightness has already moved it when contrast runs). Products are formed in 64 bits:
// the 16-bit forms pass 32 bits for the strongest settings.
#include <algorithm>

#include "ColorAdjust.h"
#include "GammaMap.h"

namespace halftone {
namespace {

// 8-bit: entries 0..255, cube terms over 6,553,600.
void Brightness8(int32_t* c, int64_t t) {
  // Zero must leave here: it would otherwise reach the second branch with b = 100 and m = 256, and
  // k would divide by zero.
  if (t == 0) return;
  if (t < 0) {
    // A cubic foot joins a straight line at index d. For t = -50, b = 200, d = 192 and k = 118;
    // the line gives 128 at 192, and the cube gives 125 just below it.
    const int64_t b = 10000 / (t + 100);
    const int64_t d = (768 * b - 76800) / (2 * b);
    const int64_t k = (b * 65536) / (3 * d * d);
    for (int64_t i = 0; i < 256; ++i) {
      const int64_t e = c[i];
      c[i] = static_cast<int32_t>(i < d ? (e * e * e * k) / 6553600 : (b * (e - 256) + 25600) / 100);
    }
  } else {
    // Here the line comes first and a cubic shoulder follows from m. For t = 50, b = 200 and m =
    // 64: the line heads for 128 at 64, where the shoulder starts at 129.
    const int64_t b = 10000 / (100 - t);
    const int64_t m = ((300 - b) * 256) / (2 * b);
    const int64_t k = (b * 65536) / (3 * (m - 256) * (m - 256));
    for (int64_t i = 0; i < 256; ++i) {
      const int64_t e = c[i];
      c[i] = static_cast<int32_t>(i < m ? b * e / 100 : ((e - 256) * (e - 256) * (e - 256) * k) / 6553600 + 256);
    }
  }
  // The shoulder can reach 256, for example at entry 255, where the cube term truncates to 0.
  for (int i = 0; i < 256; ++i) c[i] = std::clamp(c[i], 0, 255);
}

void Contrast8(int32_t* c, int64_t t) {
  if (t == 0) return;
  if (t < 0) {
    // Pulls entries towards 128: t = -50 sends 0 to 64 and 255 to 191.
    for (int i = 0; i < 256; ++i) c[i] = static_cast<int32_t>((-128 * t + (t + 100) * c[i]) / 100);
  } else {
    // Three pieces: a cubic foot below d, a line through 128, and a cubic shoulder from f. For t =
    // 50, d = 96 and f = 160, where the line gives 64 and 192.
    const int64_t b = 10000 / (100 - t);
    const int64_t d = (384 * b - 38400) / (2 * b);
    const int64_t f = ((b + 300) * 128) / (2 * b);
    const int64_t k1 = (b * 65536) / (3 * d * d);
    const int64_t k2 = (b * 65536) / (3 * (f - 256) * (f - 256));
    for (int64_t i = 0; i < 256; ++i) {
      const int64_t e = c[i];
      if (i < d) {
        c[i] = static_cast<int32_t>((e * e * e * k1) / 6553600);
      } else if (i < f) {
        c[i] = static_cast<int32_t>((b * (e - 128) + 12800) / 100);
      } else {
        c[i] = static_cast<int32_t>(((e - 256) * (e - 256) * (e - 256) * k2) / 6553600 + 256);
      }
    }
  }
  // An entry raised by brightness can be far above its index, so the foot may overshoot. With both
  // settings at 50, index 95 holds 181 and the cube gives 428 before the clamp.
  for (int i = 0; i < 256; ++i) c[i] = std::clamp(c[i], 0, 255);
}

// 16-bit: entries 0..4080 on a 4081 scale, cube terms in steps of /4081 and a x10 constant.
constexpr int64_t kScale16 = 4081;
constexpr int64_t kCube16 = 16654561; // 4081^2

// Truncates after the square and again after the product. The foot branches below spell out the
// same steps, so a change in rounding has to be made there as well.
int64_t Cube16(int64_t e) { return e * (e * e / kScale16) / kScale16; }

void Brightness16(int32_t* c, int64_t t) {
  if (t == 0) return;
  if (t < 0) {
    const int64_t b = 10000 / (t + 100);
    const int64_t d = ((b - 100) * 12243) / (2 * b);
    // The divisor is cut by 10, so k carries ten times the precision and the product is divided by
    // 1000. For t = -50, d = 3060 and k = 1185; the pieces meet near 2039.
    const int64_t k = b * kCube16 / (3 * d * d / 10);
    for (int64_t i = 0; i <= kCurve16Last; ++i) {
      const int64_t e = c[i];
      c[i] = static_cast<int32_t>(i < d ? (k * ((e * e / kScale16) * e / kScale16)) / 1000
                                        : (b * (e - kScale16) + 408100) / 100);
    }
  } else {
    const int64_t b = 10000 / (100 - t);
    const int64_t m = ((300 - b) * kScale16) / (2 * b);
    const int64_t k = b * kCube16 / (3 * (m - kScale16) * (m - kScale16) / 10);
    for (int64_t i = 0; i <= kCurve16Last; ++i) {
      const int64_t e = c[i];
      c[i] = static_cast<int32_t>(i < m ? b * e / 100 : (k * Cube16(e - kScale16)) / 1000 + kScale16);
    }
  }
  // The shoulder tops out at 4081, one above the last valid entry.
  for (int i = 0; i <= kCurve16Last; ++i) c[i] = std::clamp(c[i], 0, kCurve16Last);
}

void Contrast16(int32_t* c, int64_t t) {
  if (t == 0) return;
  if (t < 0) {
    // The fixed point is 2040: t = -50 sends 0 to 1020 and 4080 to 3060.
    for (int i = 0; i <= kCurve16Last; ++i) c[i] = static_cast<int32_t>(((t + 100) * c[i] - 2040 * t) / 100);
  } else {
    // For t = 50 the line runs from d = 1530 to f = 2550.
    const int64_t b = 10000 / (100 - t);
    const int64_t d = ((b - 100) * 6120) / (2 * b);
    const int64_t f = ((b + 300) * 2040) / (2 * b);
    const int64_t k1 = b * kCube16 / (3 * d * d / 10);
    const int64_t k2 = b * kCube16 / (3 * (f - kScale16) * (f - kScale16) / 10);
    for (int64_t i = 0; i <= kCurve16Last; ++i) {
      const int64_t e = c[i];
      if (i < d) {
        c[i] = static_cast<int32_t>((k1 * ((e * e / kScale16) * e / kScale16)) / 1000);
      } else if (i < f) {
        c[i] = static_cast<int32_t>((b * (e - 2040) + 204000) / 100);
      } else {
        c[i] = static_cast<int32_t>((k2 * Cube16(e - kScale16)) / 1000 + kScale16);
      }
    }
  }
  for (int i = 0; i <= kCurve16Last; ++i) c[i] = std::clamp(c[i], 0, kCurve16Last);
}

// The exponent in thousandths, or 0 when the requested gamma is the container's.
int32_t GammaRatio(int32_t requested, int32_t container) {
  const int32_t g = requested == -1 ? container : requested;
  // A container gamma of 0 or less also means no correction, which avoids the division. Otherwise
  // 220 requested for a container of 180 gives 1222.
  if (g == container || container <= 0) return 0;
  return g * 1000 / container;
}

} // namespace

void BuildAdjustCurves8(AdjustCurves8& out, const ColorAdjust& adjust, int32_t containerGamma, bool withStrengths) {
  for (int i = 0; i < 256; ++i) out.base[i] = i;
  Brightness8(out.base, adjust.brightness);
  Contrast8(out.base, adjust.contrast);
  for (auto& ch : out.channel) std::copy(out.base, out.base + 256, ch);
  if (const int32_t r = GammaRatio(adjust.gamma, containerGamma); r != 0) {
    for (int i = 0; i < 256; ++i) {
      // Gamma is added as a shift at the index, not applied to the toned value. If GammaMap takes
      // 100 to 120, each channel gains 20 at index 100.
      const int32_t diff = GammaMap(i, r) - i;
      for (auto& ch : out.channel) ch[i] += diff;
    }
  }
  const int32_t strengths[3] = {adjust.r_strength, adjust.g_strength, adjust.b_strength};
  for (int a = 0; a < 3; ++a) {
    int32_t* ch = out.channel[a];
    const int32_t s = withStrengths ? strengths[a] : 0;
    for (int i = 0; i < 256; ++i) ch[i] = std::clamp(ch[i] + s, 0, 255);
    // Smooths in place, so the left neighbour is already smoothed; working from a copy would give
    // other values. Both end entries keep their clamped values.
    for (int i = 1; i < 255; ++i) ch[i] = (ch[i - 1] + ch[i] + ch[i + 1]) / 3;
  }
}

void BuildAdjustCurves16(AdjustCurves16& out, const ColorAdjust& adjust, int32_t containerGamma, bool withStrengths) {
  for (int i = 0; i <= kCurve16Last; ++i) out.base[i] = i;
  Brightness16(out.base, adjust.brightness);
  Contrast16(out.base, adjust.contrast);
  for (auto& ch : out.channel) std::copy(out.base, out.base + kCurve16Last + 1, ch);
  if (const int32_t r = GammaRatio(adjust.gamma, containerGamma); r != 0) {
    // Gamma is sampled at 256 points, smoothed, and spread linearly over 16 steps each.
    int32_t q[256];
    for (int k = 0; k < 256; ++k) q[k] = GammaMap(k, r);
    for (int k = 1; k < 255; ++k) q[k] = (q[k - 1] + q[k] + q[k + 1]) / 3;
    for (auto& ch : out.channel) {
      // With q[10] = 12 and q[11] = 14, entry 168 (k = 10, j = 8) maps to 192 + 16 = 208 and gains
      // 40.
      for (int k = 0; k < 255; ++k)
        for (int j = 0; j < 16; ++j) ch[16 * k + j] += 16 * q[k] + j * (q[k + 1] - q[k]) - (16 * k + j);
      // The loops end at entry 4079. The top entry is set to full scale whatever brightness and
      // contrast made of it.
      ch[kCurve16Last] = kCurve16Last;
    }
  }
  const int32_t strengths[3] = {adjust.r_strength, adjust.g_strength, adjust.b_strength};
  for (int a = 0; a < 3; ++a) {
    int32_t* ch = out.channel[a];
    // Strengths are in 8-bit steps, so 10 becomes 160 here.
    const int32_t s = withStrengths ? 16 * strengths[a] : 0;
    for (int i = 0; i <= kCurve16Last; ++i) ch[i] = std::clamp(ch[i] + s, 0, kCurve16Last);
    // Entries at 4080 are skipped, so a lower neighbour cannot pull down the start of a run at
    // full scale. The 8-bit smoothing has no such exception.
    for (int i = 1; i < kCurve16Last; ++i)
      if (ch[i] != kCurve16Last) ch[i] = (ch[i - 1] + ch[i] + ch[i + 1]) / 3;
  }
}

int32_t ReadCurve16(const int32_t* curve, int32_t x) {
  if (x <= 0) return 16 * curve[0];
  const int32_t i = x >> 4;
  // Full scale is returned whatever the last entry holds, and curve[i + 1] below stays inside the
  // array.
  if (i >= kCurve16Last) return kFullScale16;
  // The low four bits interpolate between entries: x = 1000 is entry 62 plus 8 sixteenths of the
  // step to entry 63.
  return 16 * curve[i] + (x & 15) * (curve[i + 1] - curve[i]);
}

} // namespace halftone
