#include "ReferenceKernels.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "icc/transform/PcsConversions.h"

namespace icc::reference {

namespace {

uint32_t Get(const void* line, int bits, int64_t at) {
  return bits == 8 ? static_cast<const uint8_t*>(line)[at] : static_cast<const uint16_t*>(line)[at];
}
void Put(void* line, int bits, int64_t at, int64_t v) {
  if (bits == 8) {
    static_cast<uint8_t*>(line)[at] = uint8_t(v);
  } else {
    static_cast<uint16_t*>(line)[at] = uint16_t(v);
  }
}
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t ToInt(double v) {
  if (v >= 2147483648.0 || v < -2147483648.0 || std::isnan(v)) return INT32_MIN;
  return int32_t(v);
}

struct Orders {
  int32_t in[16] = {}, out[16] = {};
};
Orders OrdersOf(const TransformEngine& e) {
  Orders o;
  ChannelOrder(e.layout.input.layout, o.in);
  ChannelOrder(e.layout.output.layout, o.out);
  return o;
}

// The member tables, as written: 'u' unsigned noise, 's' signed, '-' none.
char MultilinearNoise(int ib, int ob, int in, int out) {
  if (in == 1 || ob == 16) return '-';
  if (ib == 8) {
    if (in == 3) return out == 3 ? 'u' : 's';
    return (out == 3 || out == 0) ? 'u' : 's';
  }
  return out == 3 ? 'u' : 's';
}
bool MultilinearCache(int ib, int ob, int in, int out) {
  if (in == 1 || ib == 16) return false;
  return out != 1;
  (void)ob;
}
bool MultilinearLabRule(int ib, int ob, int in, int out) {
  if (ob != 8 || in == 1) return false;
  if (out == 3) return true;
  return ib == 8 && in == 4 && out == 0;
}
bool MultilinearZeroOffset(int ib, int ob, int in, int out) { return ib == 16 && ob == 8 && in == 4 && out == 0; }

const uint16_t* OutCurve(const TransformEngine& e, int j) {
  if (!(e.flags & 0x400) || !e.setup.outCurves) return nullptr;
  return static_cast<const uint16_t*>(e.setup.outCurves->tables[j]);
}
uint32_t InCurve(const TransformEngine& e, int k, int bits, uint32_t x) {
  if (!(e.flags & 0x200) || !e.setup.inCurves) return x;
  if (bits == 8) return static_cast<const uint8_t*>(e.setup.inCurves->tables[k])[x];
  return static_cast<const uint16_t*>(e.setup.inCurves->tables[k])[x];
}

void Cell(const TransformEngine& e, int k, int bits, uint32_t x, int32_t* cell, int32_t* f) {
  if (bits == 8) {
    const uint8_t* t = static_cast<const uint8_t*>(e.clutIndex.tables[k]);
    *cell = t[2 * x];
    *f = t[2 * x + 1];
  } else {
    const uint8_t* t = static_cast<const uint8_t*>(e.clutIndex.tables[k]) + 4 * size_t(x);
    uint16_t fr;
    std::memcpy(&fr, t + 2, 2);
    *cell = t[0];
    *f = fr;
  }
}

int64_t Reduce8(int64_t v, int64_t d) { return Clamp((v + d) >> 8, 0, 255); }

} // namespace

uint32_t MultilinearLine(const TransformEngine& e, const void* in, void* out) {
  const int ib = e.layout.input.bits, ob = e.layout.output.bits;
  const int nIn = e.setup.inChannels;
  const int declaredOut = (e.setup.outChannels == 1 || e.setup.outChannels == 3 || e.setup.outChannels == 4)
                              ? e.setup.outChannels
                              : 0;
  const int nOut = declaredOut ? declaredOut : ChannelCount(e.layout.output.layout);
  const Orders o = OrdersOf(e);
  const double M = ib == 8 ? 255.0 : 65535.0;
  const double r = 1.0 / M;
  const char noiseKind = MultilinearNoise(ib, ob, nIn, declaredOut);
  const bool noise = noiseKind != '-' && (e.flags & 1);
  const bool cache = MultilinearCache(ib, ob, nIn, declaredOut) && !noise;
  int64_t offset = 128;
  if (MultilinearZeroOffset(ib, ob, nIn, declaredOut)) offset = 0;
  if (MultilinearLabRule(ib, ob, nIn, declaredOut) && e.setup.labEncoding == 4 && e.layout.output.layout == 6) offset = 0;
  const bool mark = ob == 8 && nIn != 1 && declaredOut == 1 && !noise && (e.flags & 0x100) && e.setup.markValue != -1;
  int32_t stride[9];
  stride[nIn - 1] = e.setup.outChannels;
  for (int k = nIn - 2; k >= 0; --k) stride[k] = stride[k + 1] * e.setup.gridSize[k + 1];
  uint32_t s = e.noiseState;
  const int w = e.layout.width;
  const bool back = e.layout.input.channels < e.layout.output.channels;
  bool havePrevious = false;
  uint64_t previousKey = 0;
  int64_t previousPixel = 0;
  for (int i = 0; i < w; ++i) {
    const int64_t p = back ? w - 1 - i : i;
    const int64_t inAt = p * e.layout.input.channels, outAt = p * e.layout.output.channels;
    uint32_t x[9];
    for (int k = 0; k < nIn; ++k) x[k] = Get(in, ib, inAt + o.in[k]);
    if (cache) {
      uint64_t key = 0;
      for (int k = 0; k < nIn; ++k) key = key * 256 + x[k];
      if (havePrevious && key == previousKey) {
        for (int j = 0; j < nOut; ++j) {
          Put(out, ob, outAt + o.out[j], Get(out, ob, previousPixel * e.layout.output.channels + o.out[j]));
        }
        continue;
      }
      havePrevious = true;
      previousKey = key;
      previousPixel = p;
    }
    int64_t d = offset;
    if (noise) {
      s = s * 13 + 1;
      const int64_t q = s >> 25, parity = (e.lineCount + i) % 2;
      d = noiseKind == 'u' ? 128 * parity + q : q - 128 * parity;
    }
    for (int k = 0; k < nIn; ++k) x[k] = InCurve(e, k, ib, x[k]);
    int32_t v[15];
    if (nIn == 1) {
      const bool byRow = e.setup.gridSize[0] == (1 << ib);
      for (int j = 0; j < nOut; ++j) {
        int64_t value;
        if (byRow) {
          value = e.setup.clutSamples[int64_t(x[0]) * e.setup.outChannels + j];
        } else {
          int32_t cell, f;
          Cell(e, 0, ib, x[0], &cell, &f);
          const int32_t* row = e.setup.clutSamples + int64_t(cell) * e.setup.outChannels;
          value = ToInt((double(row[j]) * (M - f) + double(row[e.setup.outChannels + j]) * f) * r + 0.5);
        }
        v[j] = int32_t(Clamp(value, 0, 65535));
      }
    } else {
      int32_t cell[9], f[9];
      int64_t base = 0;
      for (int k = 0; k < nIn; ++k) {
        Cell(e, k, ib, x[k], &cell[k], &f[k]);
        base += int64_t(cell[k]) * stride[k];
      }
      for (int j = 0; j < nOut; ++j) {
        // Pairs along input 0, then their results along input 1, and so on.
        std::vector<double> level(size_t(1) << nIn);
        for (size_t c = 0; c < level.size(); ++c) {
          int64_t at = base;
          for (int k = 0; k < nIn; ++k) {
            if (c >> k & 1) at += stride[k];
          }
          level[c] = e.setup.clutSamples[at + j];
        }
        for (int k = 0; k < nIn; ++k) {
          std::vector<double> next(level.size() / 2);
          for (size_t m = 0; m < next.size(); ++m) next[m] = level[2 * m] * (M - f[k]) + level[2 * m + 1] * f[k];
          level = next;
        }
        double t = level[0];
        for (int k = 0; k < nIn - 1; ++k) t = t * r;
        v[j] = ToInt((t + (ib == 8 ? 128.0 : 32768.0)) * r);
      }
    }
    for (int j = 0; j < nOut; ++j) {
      const uint16_t* curve = OutCurve(e, j);
      int64_t value = v[j];
      if (ob == 16) {
        value = Clamp(value, 0, 65535);
        if (curve) value = curve[value];
        Put(out, 16, outAt + o.out[j], value);
        continue;
      }
      if (curve) value = curve[Clamp(value, 0, 65535)];
      int64_t b;
      if (nIn == 1) {
        b = (ib == 16 && declaredOut != 0) ? Clamp(value, 0, 65535) >> 8 : Reduce8(value, 128);
      } else {
        b = Reduce8(value, d);
      }
      if (mark) b = b > e.setup.markValue ? 255 : 0;
      Put(out, 8, outAt + o.out[j], b);
    }
  }
  return noise ? s : e.noiseState;
}

uint32_t TetrahedralLine(const TransformEngine& e, const void* in, void* out) {
  const int ib = e.layout.input.bits, ob = e.layout.output.bits, n = e.setup.outChannels;
  const Orders o = OrdersOf(e);
  const int64_t M = ib == 8 ? 255 : 65535, R = ib == 8 ? 128 : 32768;
  const bool noise = ob == 8 && (e.flags & 1);
  const bool unsignedNoise = n == 3;
  int64_t offset = 128;
  if (n == 3 && e.setup.labEncoding == 4 && e.layout.output.layout == 6) offset = 0;
  const bool mark = ob == 8 && n == 1 && !noise && (e.flags & 0x100) && e.setup.markValue != -1;
  const int64_t s2 = n, s1 = s2 * e.setup.gridSize[2], s0 = s1 * e.setup.gridSize[1];
  uint32_t s = e.noiseState;
  const int w = e.layout.width;
  const bool back = e.layout.input.channels < e.layout.output.channels;
  for (int i = 0; i < w; ++i) {
    const int64_t p = back ? w - 1 - i : i;
    const int64_t inAt = p * e.layout.input.channels, outAt = p * e.layout.output.channels;
    int64_t d = offset;
    if (noise) {
      s = s * 13 + 1;
      const int64_t q = s >> 25, parity = (e.lineCount + i) % 2;
      d = unsignedNoise ? 128 * parity + q : q - 128 * parity;
    }
    int32_t cell[3], f[3];
    for (int k = 0; k < 3; ++k) Cell(e, k, ib, InCurve(e, k, ib, Get(in, ib, inAt + o.in[k])), &cell[k], &f[k]);
    const int64_t base = s0 * cell[0] + s1 * cell[1] + s2 * cell[2];
    const int64_t x = f[0], y = f[1], z = f[2];
    int corners[4];
    int64_t weights[4];
    if (x >= y && y >= z) {
      const int c[4] = {0, 1, 3, 7};
      const int64_t wt[4] = {M - x, x - y, y - z, z};
      std::memcpy(corners, c, sizeof c), std::memcpy(weights, wt, sizeof wt);
    } else if (x >= z && z > y) {
      const int c[4] = {0, 1, 5, 7};
      const int64_t wt[4] = {M - x, x - z, z - y, y};
      std::memcpy(corners, c, sizeof c), std::memcpy(weights, wt, sizeof wt);
    } else if (z > x && x >= y) {
      const int c[4] = {0, 4, 5, 7};
      const int64_t wt[4] = {M - z, z - x, x - y, y};
      std::memcpy(corners, c, sizeof c), std::memcpy(weights, wt, sizeof wt);
    } else if (y > x && x >= z) {
      const int c[4] = {0, 2, 3, 7};
      const int64_t wt[4] = {M - y, y - x, x - z, z};
      std::memcpy(corners, c, sizeof c), std::memcpy(weights, wt, sizeof wt);
    } else if (y >= z && z > x) {
      const int c[4] = {0, 2, 6, 7};
      const int64_t wt[4] = {M - y, y - z, z - x, x};
      std::memcpy(corners, c, sizeof c), std::memcpy(weights, wt, sizeof wt);
    } else {
      const int c[4] = {0, 4, 6, 7};
      const int64_t wt[4] = {M - z, z - y, y - x, x};
      std::memcpy(corners, c, sizeof c), std::memcpy(weights, wt, sizeof wt);
    }
    for (int j = 0; j < n; ++j) {
      int64_t sum = R;
      for (int t = 0; t < 4; ++t) {
        const int c = corners[t];
        const int64_t at = base + ((c & 1) ? s0 : 0) + ((c & 2) ? s1 : 0) + ((c & 4) ? s2 : 0);
        sum += weights[t] * e.setup.clutSamples[at + j];
      }
      int64_t v = sum / M; // non-negative 16-bit samples: integer division equals the truncated double
      const uint16_t* curve = OutCurve(e, j);
      if (ob == 16) {
        v = Clamp(v, 0, 65535);
        if (curve) v = curve[v];
        Put(out, 16, outAt + o.out[j], v);
      } else {
        if (curve) v = curve[Clamp(v, 0, 65535)];
        int64_t b = Reduce8(v, d);
        if (mark) b = b > e.setup.markValue ? 255 : 0;
        Put(out, 8, outAt + o.out[j], b);
      }
    }
  }
  return noise ? s : e.noiseState;
}

uint32_t NearestLine(const TransformEngine& e, const void* in, void* out) {
  const int ib = e.layout.input.bits, ob = e.layout.output.bits;
  const int nIn = e.setup.inChannels, n = e.setup.outChannels;
  const Orders o = OrdersOf(e);
  int64_t stride[4];
  stride[nIn - 1] = n;
  for (int k = nIn - 2; k >= 0; --k) stride[k] = stride[k + 1] * e.setup.gridSize[k + 1];
  uint32_t s = e.noiseState;
  const int w = e.layout.width;
  const bool back = e.layout.input.channels < e.layout.output.channels;
  for (int i = 0; i < w; ++i) {
    const int64_t p = back ? w - 1 - i : i;
    const int64_t inAt = p * e.layout.input.channels, outAt = p * e.layout.output.channels;
    s = s * 13 + 1;
    const uint32_t noise = 128 * uint32_t((e.lineCount + i) % 2) + (s >> 25);
    int64_t base = 0;
    for (int k = 0; k < nIn; ++k) {
      const uint32_t v = InCurve(e, k, ib, Get(in, ib, inAt + o.in[k]));
      const uint32_t m = ib == 8 ? v : v / 256;
      const int32_t position = static_cast<const int32_t*>(e.clutIndex.tables[k])[m];
      base += int64_t((uint32_t(position) + noise) / 256) * stride[k];
    }
    for (int j = 0; j < n; ++j) {
      int64_t u = e.setup.clutSamples[base + j];
      const uint16_t* curve = OutCurve(e, j);
      if (ob == 16) {
        u = Clamp(u, 0, 65535);
        if (curve) u = curve[u];
        Put(out, 16, outAt + o.out[j], u);
      } else {
        if (curve) u = curve[Clamp(u, 0, 65535)];
        Put(out, 8, outAt + o.out[j], Reduce8(u, 128));
      }
    }
  }
  return s;
}

uint32_t ShaperLine(const TransformEngine& e, const void* in, void* out) {
  const int ib = e.layout.input.bits, ob = e.layout.output.bits;
  const Orders o = OrdersOf(e);
  const bool labIn = (e.flags & 0x2000000) && (e.flags & 0x4000000);
  const bool labOut = (e.flags & 0x1000000) && (e.flags & 0x4000000);
  const int version = e.setup.labEncoding == 2 ? 2 : 4;
  IccFraction q[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) q[r * 3 + c] = {e.shaper.matrix[r][c], 1 << e.shaper.shift};
  }
  if (e.flags & 0x1000000) {
    NormalizeRgbToXyzMatrix(q, q);
  } else if (e.flags & 0x2000000) {
    NormalizeXyzToRgbMatrix(q, q);
  }
  const bool noise = ob == 8 && (e.flags & 1);
  uint32_t s = e.noiseState;
  const int w = e.layout.width;
  const bool back = e.layout.input.channels < e.layout.output.channels;
  for (int i = 0; i < w; ++i) {
    const int64_t p = back ? w - 1 - i : i;
    const int64_t inAt = p * e.layout.input.channels, outAt = p * e.layout.output.channels;
    int64_t n = 0;
    if (noise) {
      s = s * 13 + 1;
      n = 128 * ((i + e.lineCount) & 1) + (s >> 25);
    }
    int64_t x[3];
    if (labIn && ib == 8) {
      const uint8_t lab[3] = {uint8_t(Get(in, 8, inAt)), uint8_t(Get(in, 8, inAt + 1)), uint8_t(Get(in, 8, inAt + 2))};
      uint16_t xyz[3];
      Lab8ToXyz16(lab, xyz);
      for (int c = 0; c < 3; ++c) x[c] = xyz[o.in[c]];
    } else if (labIn) {
      const uint16_t lab[3] = {uint16_t(Get(in, 16, inAt)), uint16_t(Get(in, 16, inAt + 1)), uint16_t(Get(in, 16, inAt + 2))};
      uint16_t xyz[3];
      Lab16ToXyz16(lab, xyz, version);
      for (int c = 0; c < 3; ++c) x[c] = e.shaper.inTables[c][xyz[o.in[c]]];
    } else {
      for (int c = 0; c < 3; ++c) x[c] = e.shaper.inTables[c][Get(in, ib, inAt + o.in[c])];
    }
    uint16_t y[3];
    for (int r = 0; r < 3; ++r) {
      int64_t v;
      if (ib == 8 && ob == 8) {
        int64_t sum = int64_t(1) << (e.shaper.shift - 1);
        for (int c = 0; c < 3; ++c) sum += e.shaper.matrix[r][c] * x[c];
        v = int32_t(sum) >> e.shaper.shift;
      } else {
        double t[3];
        for (int c = 0; c < 3; ++c) t[c] = double(x[c]) * q[r * 3 + c].numerator / q[r * 3 + c].denominator;
        const double total = std::trunc(((t[0] + t[1]) + t[2]) + 0.5);
        v = total > 2147483647.0 ? 2147483647 : total < -2147483648.0 ? INT32_MIN : int64_t(total);
      }
      y[r] = e.shaper.outTables[r][Clamp(v, 0, 65535)];
    }
    if (labOut) {
      uint16_t lab[3];
      XyzToLab16(y, lab, version);
      std::memcpy(y, lab, sizeof y);
    }
    for (int r = 0; r < 3; ++r) {
      if (ob == 16) {
        Put(out, 16, outAt + o.out[r], y[r]);
      } else if (noise) {
        Put(out, 8, outAt + o.out[r], std::min<int64_t>(255, (y[r] + n) >> 8));
      } else {
        Put(out, 8, outAt + o.out[r], y[r] >= 0xFF80 ? 255 : (y[r] + 128) >> 8);
      }
    }
  }
  return noise ? s : e.noiseState;
}

} // namespace icc::reference
