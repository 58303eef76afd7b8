#include "halftone_reference/SeparationRgb.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace halftone::reference {

namespace {

using Inks = std::vector<uint32_t>;

struct Colour {
  uint32_t q[3] = {0, 0, 0};
  bool operator==(const Colour& o) const { return q[0] == o.q[0] && q[1] == o.q[1] && q[2] == o.q[2]; }
};

struct RgbWalk {
  RgbSeparationCall& call;
  SeparationBand& band;
  uint32_t x = 0; // generator state
  uint32_t h = 0; // kept random byte

  // Threshold state of the call.
  int32_t w = 192;
  bool cacheValid = false;
  uint32_t s0 = 0;
  uint32_t s2 = 0;
  Colour recorded = {};
  int recordedClass = -1;
  bool uniform = false;

  int Words() const { return (call.inkCount + 3) / 4; }

  uint32_t Sample(int row, int channel, int64_t pixel) const {
    const int64_t offset = pixel * call.pixelStep * call.sampleSize + (call.sampleSize == 2 ? 1 : 0);
    return call.rows[3 * row + channel][offset];
  }
  Colour PixelAt(int row, int64_t pixel) const {
    Colour c;
    for (int i = 0; i < 3; ++i) {
      c.q[i] = Sample(row, i, pixel);
    }
    return c;
  }
  uint32_t AttributeAt(int row, int64_t pixel) const { return call.attributeRows[row][pixel * call.attributeStride]; }
  static int ClassOf(uint32_t a) { return (a & 3) == 1 ? 1 : 0; }
  static bool Close(uint32_t u, uint32_t v) { return int64_t{u} - int64_t{v} >= -25 && int64_t{u} - int64_t{v} <= 25; }

  uint32_t InkOfNode(const uint32_t* words, int64_t node, int ink) const {
    static const int kBit[4] = {0, 16, 8, 24};
    return (words[node * Words() + ink / 4] >> kBit[ink % 4]) & 0xFF;
  }
  int64_t NodeAt(const Colour& c, uint32_t offset) const {
    const uint32_t* curve = call.tables[0].inputCurve;
    int64_t g[3];
    for (int i = 0; i < 3; ++i) {
      g[i] = (curve[c.q[i]] + offset) >> 8;
    }
    return (g[0] * 64 + g[1]) * 64 + g[2];
  }

  // Rule 4: nodes at d and d + 128 averaged with the rounding bit.
  Inks TwoSample(const Colour& c, int cls, uint32_t d, uint32_t r) const {
    const int64_t a = NodeAt(c, d);
    const int64_t b = NodeAt(c, d + 128);
    Inks v(call.inkCount);
    for (int k = 0; k < call.inkCount; ++k) {
      v[k] = (InkOfNode(call.tables[cls].nodes, a, k) + InkOfNode(call.tables[cls].nodes, b, k) + r) >> 1;
    }
    return v;
  }
  // Rule 5: one node at the full jitter.
  Inks OneSample(const Colour& c, int cls, uint32_t j) const {
    const int64_t n = NodeAt(c, j);
    Inks v(call.inkCount);
    for (int k = 0; k < call.inkCount; ++k) {
      v[k] = InkOfNode(call.tables[cls].nodes, n, k);
    }
    return v;
  }
  Inks AuxValues(uint32_t key) const {
    Inks v(call.inkCount);
    for (int k = 0; k < call.inkCount; ++k) {
      v[k] = InkOfNode(call.auxTable, key, k);
    }
    return v;
  }

  bool Thresh() const { return call.family == RgbFamily::Thresh; }
  bool Special() const { return call.family == RgbFamily::Special && call.special.flags != 0; }

  static uint32_t Largest(const Colour& c) { return std::max(c.q[0], std::max(c.q[1], c.q[2])); }

  // The white-print adjustment of one entry's ink values b with range measure m.
  Inks Adjust(const Inks& b, int cls, uint32_t m) const {
    const RgbSpecialInk& w = call.special;
    const uint32_t* dg = call.tables[cls].pairCurve;
    const uint32_t* dgi = call.tables[cls].pairCurveInverse;
    const int iw = w.plane;
    std::vector<uint32_t> a(call.inkCount);
    for (int k = 0; k < call.inkCount; ++k) {
      a[k] = dg[b[k]];
    }
    if (w.flags & 1) {
      uint32_t total = 0;
      for (int k = 0; k < call.inkCount; ++k) {
        const uint32_t term = a[k] * w.weight[k];
        total += term < w.cap[k] ? term : w.cap[k];
      }
      uint32_t wa = total < w.budget - w.floor ? w.budget - total : w.floor;
      wa *= w.gain;
      if (wa > w.upper) {
        wa = w.upper;
      } else if (wa < w.lower) {
        wa = w.lower;
      }
      a[iw] = (wa + 2048) >> 12;
    }
    if ((w.flags & 2) && static_cast<int64_t>(m) <= w.rangeLimit) {
      uint32_t fc = 0;
      uint32_t fw = 0;
      if (w.rangeLimit != 0) {
        const uint32_t t = static_cast<uint32_t>(w.rangeLimit);
        const uint32_t ri = (m * 255 + t / 2) / t;
        fc = static_cast<uint32_t>(w.inkFactors[ri]);
        fw = static_cast<uint32_t>(w.whiteFactors[ri]);
      }
      for (int k = 0; k < call.inkCount; ++k) {
        a[k] = ((k == iw ? fw : fc) * a[k] + 2048) >> 12;
      }
    }
    Inks u(call.inkCount);
    for (int k = 0; k < call.inkCount; ++k) {
      const uint32_t pos = a[k] > 65280 ? 65280 : a[k]; // the inverse has 257 entries
      const uint32_t ix = pos >> 8;
      const uint32_t fr = pos & 0xFF;
      u[k] = (dgi[ix] + (((dgi[ix + 1] - dgi[ix]) * fr) >> 8) + 16) >> 5;
    }
    return u;
  }

  Inks NodeValues(int64_t node, int cls) const {
    Inks v(call.inkCount);
    for (int k = 0; k < call.inkCount; ++k) {
      v[k] = InkOfNode(call.tables[cls].nodes, node, k);
    }
    return v;
  }

  // Rule 4 with the white-print adjustment of both entries before the mean.
  Inks SpecialTwoSample(const Colour& c, int cls, uint32_t d, uint32_t r) const {
    const Inks a = Adjust(NodeValues(NodeAt(c, d), cls), cls, Largest(c));
    const Inks b = Adjust(NodeValues(NodeAt(c, d + 128), cls), cls, Largest(c));
    Inks v(call.inkCount);
    for (int k = 0; k < call.inkCount; ++k) {
      v[k] = ((a[k] & 0xFF) + (b[k] & 0xFF) + r) >> 1;
    }
    return v;
  }

  // Ink k's value for plane m under the output type; false: plane m is not written.
  bool PlaneValue(int m, uint32_t ink, uint32_t& value) const {
    if (call.family != RgbFamily::Special) {
      value = ink;
      return true;
    }
    const bool isWhite = m == call.special.plane;
    switch (call.special.mode) {
    case 0:
      value = isWhite ? ink : 0;
      return true;
    case 1:
      value = isWhite ? 0 : ink;
      return true;
    case 2:
      value = ink;
      return true;
    default:
      return false;
    }
  }

  void Substitute(Inks& v, int cls, const Colour& c, bool reuse) {
    const uint32_t* limit = call.thresholds[cls];
    const bool t0 = v[0] != 0 && v[0] <= limit[0];
    const bool t2 = v[2] != 0 && v[2] <= limit[2];
    if (!t0 && !t2) {
      cacheValid = false;
      return;
    }
    if (!reuse) {
      w >>= 1;
      const int64_t a = NodeAt(c, static_cast<uint32_t>(w));
      const int64_t b = NodeAt(c, static_cast<uint32_t>(w) + 128);
      s0 = (InkOfNode(call.tables[cls].nodes, a, 0) + InkOfNode(call.tables[cls].nodes, b, 0)) >> 1;
      s2 = (InkOfNode(call.tables[cls].nodes, a, 2) + InkOfNode(call.tables[cls].nodes, b, 2)) >> 1;
      cacheValid = true;
    }
    if (t0) {
      v[0] = s0;
    }
    if (t2) {
      v[2] = s2;
    }
  }
  void ForgetThresholdRecord() {
    cacheValid = false;
    uniform = false;
    recordedClass = -1;
  }

  void Put(int ink, int row, int64_t column, uint32_t inkValue) {
    uint32_t value = 0;
    if (column >= band.stride || !PlaneValue(ink, inkValue, value)) {
      return;
    }
    const int r = band.rowsIdentical == 1 ? 0 : row;
    band.planes[(2 * ink + r) * int64_t{band.stride} + column] = static_cast<uint8_t>(value & 0xFF);
  }
  void PutAttribute(int row, int64_t column, uint32_t value) {
    if (band.attributes == nullptr || column >= band.stride) {
      return;
    }
    band.attributes[(row == 1 && band.rowsIdentical != 1 ? band.stride : 0) + column] = static_cast<uint8_t>(value);
  }

  bool Span(int64_t s, int64_t e) {
    if (s < 0 || s > e || e > band.stride) {
      return false;
    }
    band.spanStart = static_cast<int32_t>(s);
    band.spanEnd = static_cast<int32_t>(e);
    return true;
  }

  // Rule 2: a fresh byte when the bit is clear, the kept byte with its top bit flipped otherwise.
  uint32_t Jitter(bool toggle) {
    if (!toggle) {
      h = (x >> 24) & 0xFE;
      return h;
    }
    return h ^ 0x80;
  }
  void Step() { x = x * 69069u + 62003u; }

  void MoveRows(int count, int64_t pixels) {
    for (int e = 0; e < count; ++e) {
      call.rows[e] += pixels * call.pixelStep * call.sampleSize;
    }
  }

  void SingleRow() {
    const int64_t f = call.factor;
    const bool ok = Span(f * call.firstPixel, f * call.endPixel);
    const int64_t skip = call.firstPixel > 0 ? call.firstPixel : 0;
    x = call.seed;
    h = (x >> 24) & 0xFE;
    int64_t read = 0;
    for (int64_t p = call.firstPixel; ok && f > 0 && p < call.endPixel; ++p) {
      const Colour c = PixelAt(0, skip + read);
      const uint32_t a = AttributeAt(0, skip + read);
      ++read;
      for (int64_t j2 = 0; j2 < f; j2 += 2) {
        const int64_t o = f * p + j2;
        const uint32_t j = Jitter((o & 2) != 0);
        Inks v = Special() ? SpecialTwoSample(c, ClassOf(a), j >> 1, (x >> 22) & 1)
                           : TwoSample(c, ClassOf(a), j >> 1, (x >> 22) & 1);
        if (Thresh()) {
          Substitute(v, ClassOf(a), c, cacheValid && c == recorded && ClassOf(a) == recordedClass);
          recorded = c;
          recordedClass = ClassOf(a);
        }
        for (int k = 0; k < call.inkCount; ++k) {
          Put(k, 0, o, v[k]);
          Put(k, 0, o + 1, v[k]);
        }
        PutAttribute(0, o, a);
        PutAttribute(0, o + 1, a);
        Step();
      }
    }
    MoveRows(3, skip + read);
  }

  void TwoRow(bool aux) {
    const int64_t f = call.factor;
    const int64_t s = f * call.firstPixel;
    const int64_t e = f * call.endPixel;
    const bool ok = Span(s, e);
    int64_t at = call.firstPixel > 0 ? call.firstPixel : 0; // pixel under the pointers
    x = call.seed;
    h = (x >> 24) & 0xFE;
    int64_t rem = f;
    const int64_t adv = f == 1 ? 2 : 1;
    const int64_t last = e - 1;
    for (int64_t o = s; ok && o < e; o += 2) {
      const uint32_t j = Jitter((o & 2) != 0);
      const bool column = rem >= 2 || o == last;
      const int64_t second = column ? at : at + 1;
      const Colour p00 = PixelAt(0, at);
      const Colour p01 = PixelAt(0, second);
      const Colour p10 = PixelAt(1, at);
      const Colour p11 = PixelAt(1, second);
      const uint32_t a00 = AttributeAt(0, at);
      const uint32_t a01 = AttributeAt(0, second);
      const uint32_t a10 = AttributeAt(1, at);
      const uint32_t a11 = AttributeAt(1, second);
      bool shared = true;
      for (int i = 0; i < 3; ++i) {
        shared = shared && Close(p00.q[i], p11.q[i]) && Close(p01.q[i], p00.q[i]) && Close(p01.q[i], p10.q[i]);
      }
      shared = shared && ClassOf(a00) == ClassOf(a01) && ClassOf(a00) == ClassOf(a10) && ClassOf(a00) == ClassOf(a11);
      if (aux && ((a00 | a01 | a10 | a11) & 0x04) != 0) {
        shared = false;
      }
      rem -= 2;
      if (rem <= 0) {
        at += adv;
        rem += adv * f;
      }
      Inks out[4];
      if (shared) {
        Colour m;
        for (int i = 0; i < 3; ++i) {
          m.q[i] = (p00.q[i] + p01.q[i] + p10.q[i] + p11.q[i] + ((x >> 23) & 3)) >> 2;
        }
        const int c = ClassOf(a00);
        Inks v = Special() ? SpecialTwoSample(m, c, j >> 1, (x >> 22) & 1) : TwoSample(m, c, j >> 1, (x >> 22) & 1);
        if (Thresh()) {
          Substitute(v, c, m, cacheValid && uniform && m == recorded && c == recordedClass);
          recorded = p00;
          recordedClass = c;
          uniform = p00 == p11 && p01 == p00 && p01 == p10;
        }
        out[0] = out[1] = out[2] = out[3] = v;
      } else {
        if (Thresh()) {
          ForgetThresholdRecord();
        }
        const Colour* px[4] = {&p00, &p01, &p10, &p11};
        const uint32_t ax[4] = {a00, a01, a10, a11};
        for (int i = 0; i < 4; ++i) {
          if (aux && (ax[i] & 0x04) != 0) {
            out[i] = AuxValues(px[i]->q[2]);
          } else {
            out[i] = OneSample(*px[i], ClassOf(ax[i]), j);
            if (Special()) {
              out[i] = Adjust(out[i], ClassOf(ax[i]), Largest(*px[i]));
            }
          }
        }
      }
      for (int k = 0; k < call.inkCount; ++k) {
        Put(k, 0, o, out[0][k]);
        Put(k, 0, o + 1, out[1][k]);
        Put(k, 1, o, out[2][k]);
        Put(k, 1, o + 1, out[3][k]);
      }
      PutAttribute(0, o, a00);
      PutAttribute(0, o + 1, a01);
      PutAttribute(1, o, a10);
      PutAttribute(1, o + 1, a11);
      Step();
    }
    MoveRows(6, at);
  }

  // The pair mean through the double-gamma curves: positions averaged, the inverse interpolated
  // in 1/256 steps and rounded from 1/32 steps.
  static uint32_t GammaMean(uint32_t a, uint32_t b, const uint32_t* toPosition0, const uint32_t* toPosition1,
                            const uint32_t* toInk) {
    const uint32_t position = ((toPosition0[a] + toPosition1[b]) / 2) & 0xFFFFFF;
    const uint32_t i = position / 256;
    const uint32_t frac = position % 256;
    return (toInk[i] + (((toInk[i + 1] - toInk[i]) * frac) >> 8) + 16) / 32;
  }

  void Scaled() {
    if (call.factor != 0x20001 || call.firstPixel % 2 != 0 || call.endPixel % 2 != 0) {
      return;
    }
    const int64_t lo = call.factor & 0xFFFF;
    const int64_t hi = call.factor >> 16;
    const int64_t s = lo * call.firstPixel / hi;
    const int64_t e = lo * call.endPixel / hi;
    const bool ok = Span(s, e);
    int64_t at = call.firstPixel > 0 ? call.firstPixel : 0;
    x = call.seed;
    h = (x >> 24) & 0xFE;
    for (int64_t o = s; ok && o < e; ++o) {
      const uint32_t j = Jitter((o & 1) != 0);
      const Colour px[4] = {PixelAt(0, at), PixelAt(0, at + 1), PixelAt(1, at), PixelAt(1, at + 1)};
      const uint32_t ax[4] = {AttributeAt(0, at), AttributeAt(0, at + 1), AttributeAt(1, at), AttributeAt(1, at + 1)};
      bool shared = true;
      for (int i = 0; i < 3; ++i) {
        shared = shared && Close(px[0].q[i], px[3].q[i]) && Close(px[1].q[i], px[0].q[i]) &&
                 Close(px[1].q[i], px[2].q[i]);
      }
      shared = shared && ClassOf(ax[0]) == ClassOf(ax[1]) && ClassOf(ax[0]) == ClassOf(ax[2]) &&
               ClassOf(ax[0]) == ClassOf(ax[3]);
      at += 2;
      Inks row[2];
      if (shared) {
        Colour m;
        for (int i = 0; i < 3; ++i) {
          m.q[i] = (px[0].q[i] + px[1].q[i] + px[2].q[i] + px[3].q[i] + ((x >> 23) & 3)) >> 2;
        }
        const int c = ClassOf(ax[0]);
        Inks v = TwoSample(m, c, j >> 1, (x >> 22) & 1);
        if (Thresh()) {
          Substitute(v, c, m, cacheValid && uniform && m == recorded && c == recordedClass);
          recorded = m;
          recordedClass = c;
          uniform = px[0] == px[3] && px[1] == px[0] && px[1] == px[2];
        }
        row[0] = row[1] = v;
      } else {
        if (Thresh()) {
          ForgetThresholdRecord();
        }
        Inks y[4];
        for (int i = 0; i < 4; ++i) {
          y[i] = OneSample(px[i], ClassOf(ax[i]), j);
        }
        for (int r = 0; r < 2; ++r) {
          row[r].assign(call.inkCount, 0);
          const int ca = ClassOf(ax[2 * r]);
          const int cb = ClassOf(ax[2 * r + 1]);
          for (int k = 0; k < call.inkCount; ++k) {
            row[r][k] = band.pairMean == 0 ? (y[2 * r][k] + y[2 * r + 1][k]) >> 1
                                           : GammaMean(y[2 * r][k], y[2 * r + 1][k], call.tables[ca].pairCurve,
                                                       call.tables[cb].pairCurve, call.tables[ca].pairCurveInverse);
          }
        }
      }
      for (int k = 0; k < call.inkCount; ++k) {
        Put(k, 0, o, row[0][k]);
        Put(k, 1, o, row[1][k]);
      }
      PutAttribute(0, o, ax[0]);
      PutAttribute(1, o, ax[2]);
      Step();
    }
    MoveRows(6, at);
  }
};

} // namespace

void SeparateRgb(RgbSeparationCall& call, SeparationBand& band) {
  if (call.family == RgbFamily::Special && (call.special.plane < 0 || call.special.plane >= call.inkCount)) {
    return;
  }
  RgbWalk walk{call, band};
  switch (call.kind) {
  case SeparationKind::SingleRow:
    walk.SingleRow();
    break;
  case SeparationKind::TwoRow:
    walk.TwoRow(false);
    break;
  case SeparationKind::TwoRowAux:
    walk.TwoRow(true);
    break;
  case SeparationKind::Scaled:
    walk.Scaled();
    break;
  }
}

} // namespace halftone::reference
