#include "testkit/IccReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testkit::iccref {

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
double S15(const uint8_t* p) { return int32_t(U32(p)) / 65536.0; }

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double Table(const std::vector<double>& t, double x) {
  if (t.empty()) return x;
  if (t.size() == 1) return x; // handled by the caller
  const double pos = Clamp01(x) * double(t.size() - 1);
  const size_t k = std::min(size_t(pos), t.size() - 2);
  const double f = pos - double(k);
  return t[k] * (1 - f) + t[k + 1] * f;
}

// One curve of a curv or para element; its byte length (4-aligned) goes to *length.
double Curve(const uint8_t* p, double x, size_t* length) {
  x = Clamp01(x);
  if (std::memcmp(p, "curv", 4) == 0) {
    const uint32_t n = U32(p + 8);
    *length = (12 + 2 * size_t(n) + 3) & ~size_t(3);
    if (n == 0) return x;
    if (n == 1) return std::pow(x, U16(p + 12) / 256.0);
    std::vector<double> t(n);
    for (uint32_t i = 0; i < n; ++i) t[i] = U16(p + 12 + 2 * i) / 65535.0;
    return Table(t, x);
  }
  static constexpr int kCounts[5] = {1, 3, 4, 5, 7};
  const uint16_t type = U16(p + 8);
  double g[7] = {};
  const int count = type < 5 ? kCounts[type] : 0;
  for (int i = 0; i < count; ++i) g[i] = S15(p + 12 + 4 * i);
  *length = (12 + 4 * size_t(count) + 3) & ~size_t(3);
  const double gamma = g[0], a = g[1], b = g[2], c = g[3], d = g[4], e = g[5], f = g[6];
  double y = 0;
  switch (type) {
    case 0: y = std::pow(x, gamma); break;
    case 1: y = x >= -b / a ? std::pow(a * x + b, gamma) : 0; break;
    case 2: y = x >= -b / a ? std::pow(a * x + b, gamma) + c : c; break;
    case 3: y = x >= d ? std::pow(a * x + b, gamma) : c * x; break;
    case 4: y = x >= d ? std::pow(a * x + b, gamma) + e : c * x + f; break;
    default: y = 0;
  }
  return Clamp01(y);
}

// A CLUT of normalised values, nodes last input fastest.
struct Grid {
  std::vector<int> points;
  int outputs = 0;
  std::vector<double> values;
};

std::vector<double> Multilinear(const Grid& g, const std::vector<double>& in) {
  const size_t n = g.points.size();
  std::vector<double> out(size_t(g.outputs), 0.0);
  std::vector<size_t> cell(n);
  std::vector<double> f(n);
  std::vector<size_t> stride(n);
  size_t s = size_t(g.outputs);
  for (size_t i = n; i-- > 0;) stride[i] = s, s *= size_t(g.points[i]);
  for (size_t i = 0; i < n; ++i) {
    const double t = Clamp01(in[i]) * (g.points[i] - 1);
    cell[i] = std::min(size_t(t), size_t(g.points[i] - 2));
    f[i] = t - double(cell[i]);
  }
  for (size_t corner = 0; corner < (size_t(1) << n); ++corner) {
    double w = 1;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      const bool up = corner >> i & 1;
      w *= up ? f[i] : 1 - f[i];
      at += (cell[i] + up) * stride[i];
    }
    for (int o = 0; o < g.outputs; ++o) out[size_t(o)] += w * g.values[at + size_t(o)];
  }
  return out;
}

std::vector<double> Tetrahedral(const Grid& g, const std::vector<double>& in) {
  size_t cell[3], stride[3];
  double f[3];
  stride[2] = size_t(g.outputs), stride[1] = stride[2] * size_t(g.points[2]), stride[0] = stride[1] * size_t(g.points[1]);
  for (int i = 0; i < 3; ++i) {
    const double t = Clamp01(in[size_t(i)]) * (g.points[size_t(i)] - 1);
    cell[i] = std::min(size_t(t), size_t(g.points[size_t(i)] - 2));
    f[i] = t - double(cell[i]);
  }
  // Walk from the cell's base to its far corner along the inputs in falling order of fraction.
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
  size_t at = cell[0] * stride[0] + cell[1] * stride[1] + cell[2] * stride[2];
  std::vector<double> out(size_t(g.outputs));
  double previous = 1;
  for (int o = 0; o < g.outputs; ++o) out[size_t(o)] = 0;
  size_t position = at;
  for (int step = 0; step <= 3; ++step) {
    const double next = step < 3 ? f[order[step]] : 0.0;
    const double w = previous - next;
    for (int o = 0; o < g.outputs; ++o) out[size_t(o)] += w * g.values[position + size_t(o)];
    if (step < 3) position += stride[order[step]];
    previous = next;
  }
  return out;
}

std::vector<double> Interpolate(const Grid& g, const std::vector<double>& in, bool rgb) {
  return rgb && g.points.size() == 3 ? Tetrahedral(g, in) : Multilinear(g, in);
}

} // namespace

Profile::Profile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  ok_ = bytes_.size() >= 132 && U32(bytes_.data()) <= bytes_.size() && std::memcmp(bytes_.data() + 36, "acsp", 4) == 0;
}

std::string Profile::ColorSpace() const { return std::string(reinterpret_cast<const char*>(bytes_.data() + 16), 4); }

bool Profile::Find(const std::string& signature, size_t* offset, size_t* size) const {
  const uint32_t count = U32(bytes_.data() + 128);
  for (uint32_t i = 0; i < count && 132 + 12 * size_t(i + 1) <= bytes_.size(); ++i) {
    const uint8_t* e = bytes_.data() + 132 + 12 * i;
    if (std::memcmp(e, signature.data(), 4) != 0) continue;
    *offset = U32(e + 4), *size = U32(e + 8);
    return *offset + *size <= bytes_.size();
  }
  return false;
}

bool Profile::EvalLut(const std::string& signature, const std::vector<double>& input, std::vector<double>* out) const {
  size_t offset = 0, size = 0;
  if (!ok_ || !Find(signature, &offset, &size)) return false;
  const uint8_t* t = bytes_.data() + offset;
  const bool rgb = ColorSpace() == "RGB " && signature[0] == 'A';
  std::vector<double> v = input;
  if (std::memcmp(t, "mft2", 4) == 0 || std::memcmp(t, "mft1", 4) == 0) {
    const bool wide = t[3] == '2';
    const int in = t[8], outs = t[9], grid = t[10];
    const size_t n = wide ? U16(t + 48) : 256, m = wide ? U16(t + 50) : 256;
    const size_t unit = wide ? 2 : 1;
    const double scale = wide ? 65535.0 : 255.0;
    const uint8_t* p = t + (wide ? 52 : 48);
    auto read = [&](const uint8_t* q) { return (wide ? U16(q) : q[0]) / scale; };
    for (int c = 0; c < in; ++c) {
      std::vector<double> table(n);
      for (size_t i = 0; i < n; ++i) table[i] = read(p + unit * i);
      v[size_t(c)] = Table(table, v[size_t(c)]);
      p += unit * n;
    }
    Grid g;
    g.points.assign(size_t(in), grid);
    g.outputs = outs;
    size_t nodes = 1;
    for (int i = 0; i < in; ++i) nodes *= size_t(grid);
    g.values.resize(nodes * size_t(outs));
    for (double& x : g.values) x = read(p), p += unit;
    v = Interpolate(g, v, rgb);
    for (int c = 0; c < outs; ++c) {
      std::vector<double> table(m);
      for (size_t i = 0; i < m; ++i) table[i] = read(p + unit * i);
      v[size_t(c)] = Table(table, v[size_t(c)]);
      p += unit * m;
    }
    *out = v;
    return true;
  }
  const bool aToB = std::memcmp(t, "mAB ", 4) == 0;
  if (!aToB && std::memcmp(t, "mBA ", 4) != 0) return false;
  const int in = t[8], outs = t[9];
  const uint32_t bOff = U32(t + 12), matrixOff = U32(t + 16), mOff = U32(t + 20), clutOff = U32(t + 24), aOff = U32(t + 28);
  auto curves = [&](uint32_t at, int channels) {
    if (!at) return;
    size_t pos = at;
    for (int c = 0; c < channels; ++c) {
      size_t length = 0;
      v[size_t(c)] = Curve(t + pos, v[size_t(c)], &length);
      pos += length;
    }
  };
  auto matrix = [&]() {
    if (!matrixOff) return;
    double r[3];
    for (int i = 0; i < 3; ++i) {
      r[i] = S15(t + matrixOff + 36 + 4 * i);
      for (int j = 0; j < 3; ++j) r[i] += S15(t + matrixOff + 12 * i + 4 * j) * v[size_t(j)];
    }
    for (int i = 0; i < 3; ++i) v[size_t(i)] = Clamp01(r[i]);
  };
  auto clut = [&]() {
    if (!clutOff) return;
    const uint8_t* c = t + clutOff;
    const int clutIn = aToB ? in : in, clutOut = aToB ? outs : outs;
    Grid g;
    for (int i = 0; i < clutIn; ++i) g.points.push_back(c[i]);
    g.outputs = clutOut;
    const int precision = c[16];
    size_t nodes = 1;
    for (int p : g.points) nodes *= size_t(p);
    g.values.resize(nodes * size_t(clutOut));
    const uint8_t* p = c + 20;
    for (double& x : g.values) x = precision == 1 ? *p++ / 255.0 : (U16(p) / 65535.0), p += precision == 1 ? 0 : 2;
    v = Interpolate(g, v, rgb);
  };
  if (aToB) {
    curves(aOff, in);
    clut();
    v.resize(size_t(std::max(outs, int(v.size()))));
    curves(mOff, outs);
    matrix();
    curves(bOff, outs);
  } else {
    curves(bOff, in);
    matrix();
    curves(mOff, in);
    clut();
    curves(aOff, outs);
  }
  v.resize(size_t(outs));
  *out = v;
  return true;
}

bool Profile::EvalMatrixTrc(const double rgb[3], double xyz[3]) const {
  static const char* kTrc[3] = {"rTRC", "gTRC", "bTRC"};
  static const char* kColorant[3] = {"rXYZ", "gXYZ", "bXYZ"};
  double linear[3];
  for (int c = 0; c < 3; ++c) {
    size_t offset, size, length;
    if (!Find(kTrc[c], &offset, &size)) return false;
    linear[c] = Curve(bytes_.data() + offset, rgb[c], &length);
  }
  xyz[0] = xyz[1] = xyz[2] = 0;
  for (int c = 0; c < 3; ++c) {
    size_t offset, size;
    if (!Find(kColorant[c], &offset, &size)) return false;
    for (int i = 0; i < 3; ++i) xyz[i] += S15(bytes_.data() + offset + 8 + 4 * i) * linear[c];
  }
  return true;
}

void LabFromXyz(const double xyz[3], double lab[3]) {
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(xyz[0] / 0.9642), fy = f(xyz[1]), fz = f(xyz[2] / 0.8249);
  lab[0] = 116 * fy - 16, lab[1] = 500 * (fx - fy), lab[2] = 200 * (fy - fz);
}

} // namespace testkit::iccref
