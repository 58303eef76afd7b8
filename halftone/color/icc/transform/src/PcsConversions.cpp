// XYZ <-> Lab at 16 bits and in fixed point, black point scaling, matrix preparation.
#include "icc/transform/PcsConversions.h"

#include <algorithm>
#include <cmath>

#include "FixedMath.h"

namespace icc {

namespace {

double Ratio(const IccFraction& f) { return double(f.numerator) / double(f.denominator); }

bool AnyZeroDenominator(const IccFraction* const m[3]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (m[r][c].denominator == 0) return true;
    }
  }
  return false;
}

double DecodeLabAxis16(uint16_t v) {
  return v >= 0x8000 ? (double(v) - 0x8000) * 127.0 / 32767.0 : (double(v) - 0x8000) / 256.0;
}

uint16_t EncodeLabAxis16(double v, double full) {
  if (v < -128) return 0;
  if (v > 127) return uint16_t(full);
  return uint16_t(v < 0 ? std::trunc(v * 256 + 0.5 + 0x8000) : std::trunc(v * 32767.0 / 127.0 + 0.5 + 0x8000));
}

uint16_t Saturate16(double v) {
  const double t = std::trunc(v);
  return t >= 65536.0 ? 0xFFFF : t <= 0 ? 0 : uint16_t(t);
}

void XyzFromBase(double base, double a, double b, bool clampTo2, uint16_t xyz[3]) {
  double x = LabFInverse(a / 500 + base), y = LabFInverse(base), z = LabFInverse(base - b / 200);
  if (clampTo2) {
    x = std::clamp(x, 0.0, 2.0), y = std::clamp(y, 0.0, 2.0), z = std::clamp(z, 0.0, 2.0);
  } else {
    x = std::max(x, 0.0), y = std::max(y, 0.0), z = std::max(z, 0.0);
  }
  xyz[0] = Saturate16(x * kD50X * 32768);
  xyz[1] = Saturate16(y * 32768);
  xyz[2] = Saturate16(z * kD50Z * 32768);
}

using Matrix = double[3][3];

void ToDoubles(const IccFraction* const in[3], Matrix m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[r][c] = Ratio(in[r][c]);
  }
}

void NormalizeXyzToRgb(Matrix m) {
  for (int pass = 0; pass < 5; ++pass) {
    double w[3];
    for (int r = 0; r < 3; ++r) w[r] = kD50X * m[r][0] + m[r][1] + kD50Z * m[r][2];
    for (int r = 0; r < 3; ++r) {
      const double plain = m[r][0] + m[r][1] + m[r][2];
      if (plain == 0) continue; // a zero row sum leaves the row
      for (int c = 0; c < 3; ++c) {
        m[r][c] += w[r] < 1 ? m[r][c] * (1 - w[r]) / plain : -m[r][c] * (w[r] - 1) / plain;
      }
    }
  }
}

void NormalizeRgbToXyz(Matrix m) {
  static constexpr double kWhite[3] = {kD50X, 1.0, kD50Z};
  for (int pass = 0; pass < 2; ++pass) {
    double sum[3];
    for (int r = 0; r < 3; ++r) sum[r] = m[r][0] + m[r][1] + m[r][2];
    for (int r = 0; r < 3; ++r) {
      const double step = (kWhite[r] - sum[r]) / 3; // adds below the target, subtracts above
      for (int c = 0; c < 3; ++c) m[r][c] += step;
    }
  }
}

constexpr int32_t kOne28 = 1 << 28;

} // namespace

double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787037037037037 * t + 0.1379310344827586; }

double LabFInverse(double t) {
  return t > 0.2068930344229638 ? t * t * t : (t - 0.1379310344827586) * 0.12841854934601665;
}

int32_t XyzToLab16(const uint16_t xyz[3], uint16_t lab[3], int32_t version) {
  const double full = version == 2 ? 65280.0 : 65535.0;
  const double fx = LabF(xyz[0] / (kD50X * 32768)), fy = LabF(xyz[1] / 32768.0), fz = LabF(xyz[2] / (kD50Z * 32768));
  const double l = 116 * fy - 16;
  lab[0] = l < 0 ? 0 : l > 100 ? uint16_t(full) : uint16_t(std::trunc(full / 100 * l + 0.5));
  lab[1] = EncodeLabAxis16(500 * (fx - fy), full);
  lab[2] = EncodeLabAxis16(200 * (fy - fz), full);
  return 0;
}

int32_t Lab16ToXyz16(const uint16_t lab[3], uint16_t xyz[3], int32_t version) {
  const double full = version == 2 ? 65280.0 : 65535.0;
  const double base = (100.0 / full * lab[0] + 16) / 116;
  XyzFromBase(base, DecodeLabAxis16(lab[1]), DecodeLabAxis16(lab[2]), true, xyz);
  return 0;
}

int32_t Lab8ToXyz16(const uint8_t lab[3], uint16_t xyz[3]) {
  const double base = (lab[0] * 100.0 / 255 + 16) / 116;
  XyzFromBase(base, double(lab[1]) - 128, double(lab[2]) - 128, false, xyz);
  return 0;
}

void XyzToLabFixed(const FixedSamples& s, int32_t version) {
  const double c = 65535.0 * std::ldexp(1.0, s.inBits - 16), h = 65535.0 * std::ldexp(1.0, s.outBits - 16);
  const double fy = LabF(s.input[1] / c), fx = LabF(s.input[0] / (kD50X * c)), fz = LabF(s.input[2] / (kD50Z * c));
  const double l = 116 * fy - 16;
  auto axis = [&](double v) { return v < -128 ? 0.0 : v > 127 ? h : std::trunc((v + 128) * h / 255 + 0.5); };
  double out[3] = {l < 0 ? 0.0 : l > 100 ? h : std::trunc(h / 100 * l), axis(500 * (fx - fy)), axis(200 * (fy - fz))};
  for (int i = 0; i < 3; ++i) {
    if (version == 2) out[i] = std::trunc(out[i] * 256 / 257 + 0.5);
    s.output[i] = SaturateToI32(out[i]);
  }
}

void LabToXyzFixed(const FixedSamples& s, int32_t version, int32_t clamp) {
  const double d = std::ldexp(1.0, s.inBits - 16) * (version == 2 ? 65280.0 : 65535.0);
  const double g = 65535.0 * std::ldexp(1.0, s.outBits - 16);
  const double l = std::min(100.0 / d * s.input[0], 100.0);
  const double base = (l + 16) / 116;
  const double a = double(s.input[1]) * 255 / d - 128, b = double(s.input[2]) * 255 / d - 128;
  double out[3] = {std::trunc(g * kD50X * LabFInverse(a / 500 + base) + 0.5), std::trunc(LabFInverse(base) * g + 0.5),
                   std::trunc(g * kD50Z * LabFInverse(base - b / 200) + 0.5)};
  for (int i = 0; i < 3; ++i) {
    if (clamp) out[i] = std::clamp(out[i], 0.0, std::trunc(2 * g));
    s.output[i] = SaturateToI32(out[i]);
  }
}

void ScaleBlackPoint(const IccBlackPoint& source, const IccBlackPoint& destination, int32_t space,
                     const FixedSamples& s, int32_t version) {
  const double e = 65535.0 * std::ldexp(1.0, s.outBits - 16);
  double v[3];
  if (space == kIccSpaceLab) {
    int32_t xyz[3];
    LabToXyzFixed({s.inBits, s.outBits, s.input, xyz}, version, 1);
    for (int i = 0; i < 3; ++i) v[i] = xyz[i] / e;
  } else {
    const double in = 65535.0 * std::ldexp(1.0, s.inBits - 16);
    for (int i = 0; i < 3; ++i) v[i] = s.input[i] / in;
  }
  auto luminance = [](const IccBlackPoint& p) {
    return p.yDen == 1 ? 0.0 : double(p.y) / (double(p.yDen) - 1);
  };
  const double bs = luminance(source), bt = luminance(destination);
  const double k = 1 - bs == 0 ? 1.0 : (1 - bt) / (1 - bs);
  static constexpr double kWhite[3] = {kD50X, 1.0, kD50Z};
  int32_t out[3];
  for (int i = 0; i < 3; ++i) {
    const double r = std::trunc((v[i] * k + (1 - k) * kWhite[i]) * e + 0.5);
    out[i] = r < 0 ? 0 : SaturateToI32(r);
  }
  if (space == kIccSpaceLab) {
    XyzToLabFixed({s.outBits, s.outBits, out, s.output}, version);
  } else {
    for (int i = 0; i < 3; ++i) s.output[i] = out[i];
  }
}

int32_t CombineMatrices(const IccFraction* const first[3], const IccFraction* const second[3],
                        IccFraction* const out[3]) {
  if (AnyZeroDenominator(first) || AnyZeroDenominator(second)) return kIccNotSupported;
  Matrix a, b;
  ToDoubles(first, a);
  ToDoubles(second, b);
  int64_t p[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += b[i][k] * a[k][j];
      p[i][j] = SaturateToI32(std::trunc(16384 * sum));
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    int64_t sums[3];
    for (int i = 0; i < 3; ++i) sums[i] = p[i][0] + p[i][1] + p[i][2];
    for (int i = 0; i < 3; ++i) {
      const int64_t s = sums[i];
      if (s == 0) continue; // a zero row sum leaves the row
      for (int j = 0; j < 3; ++j) {
        const double step = std::trunc(double(p[i][j]) * double(s < 16384 ? 16384 - s : s - 16384) / double(s) + 0.5);
        p[i][j] += s < 16384 ? int64_t(step) : -int64_t(step);
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = {SaturateToI32(double(p[i][j])), 16384};
  }
  return kIccOk;
}

int32_t NormalizeXyzToRgbRows(const IccFraction* const in[3], IccFraction* const out[3]) {
  if (AnyZeroDenominator(in)) return kIccNotSupported;
  Matrix m;
  ToDoubles(in, m);
  NormalizeXyzToRgb(m);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = {SaturateToI32(std::trunc(m[r][c] * kOne28)), kOne28};
  }
  return kIccOk;
}

int32_t NormalizeRgbToXyzRows(const IccFraction* const in[3], IccFraction* const out[3]) {
  if (AnyZeroDenominator(in)) return kIccNotSupported;
  Matrix m;
  ToDoubles(in, m);
  NormalizeRgbToXyz(m);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = {SaturateToI32(std::trunc(m[r][c] * kOne28 + 0.5)), kOne28};
  }
  return kIccOk;
}

int32_t NormalizeXyzToRgbMatrix(const IccFraction in[9], IccFraction out[9]) {
  const IccFraction* rowsIn[3] = {in, in + 3, in + 6};
  IccFraction* rowsOut[3] = {out, out + 3, out + 6};
  return NormalizeXyzToRgbRows(rowsIn, rowsOut);
}

int32_t NormalizeRgbToXyzMatrix(const IccFraction in[9], IccFraction out[9]) {
  const IccFraction* rowsIn[3] = {in, in + 3, in + 6};
  IccFraction* rowsOut[3] = {out, out + 3, out + 6};
  return NormalizeRgbToXyzRows(rowsIn, rowsOut);
}

} // namespace icc
