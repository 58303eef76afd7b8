// The tetrahedral interpolators of one dense grid point, 8-bit (blended on the linear axis of the
// corner curve C, read back through the output curve V) and 16-bit (plain, each term truncated).
#include <algorithm>

#include "KernelLut.h"

namespace halftone {
namespace {

// Blends the corners of the source grid cell an input colour falls in to get its N outputs. T
// turns each level into a cell and a fraction, the order of the first three fractions picks four
// corners and their weights, and those corners are summed once per output. Four-axis input does
// this at both ends of the fourth axis and mixes the two sums linearly. The two point functions
// check the sizes, run the 8-bit path and reorder its results into packed bytes.
struct CellFraction {
  uint32_t cell;
  // Runs from 0 up to and including a whole cell: 128 for 8-bit, 0x10000 for 16-bit.
  uint32_t fraction;
};

// T carries 7 fraction bits here, so an entry of 300 is cell 2, fraction 44.
CellFraction Cell8(const int32_t* t, uint32_t level, int32_t g) {
  const uint32_t v = static_cast<uint32_t>(t[level]);
  CellFraction r{v >> 7, v & 0x7F};
  // The last grid point starts no cell, so it becomes the far end of the cell before it and reads
  // at cell + 1 stay inside the grid. With g = 9, entry 1024 gives cell 7, fraction 128.
  if (r.cell >= static_cast<uint32_t>(g - 1)) r = {static_cast<uint32_t>(g - 2), 128};
  return r;
}

// The high byte picks the T entry and the low byte moves towards the next one: from 0x18000 to
// 0x20000 with low byte 128 gives cell 1, fraction 0xC000.
CellFraction Cell16(const int32_t* t, uint32_t level, int32_t g) {
  const uint32_t hi = level >> 8;
  const uint32_t v = static_cast<uint32_t>(t[hi]);
  if ((v >> 16) >= static_cast<uint32_t>(g - 1)) return {static_cast<uint32_t>(g - 2), 0x10000};
  const uint32_t step = static_cast<uint32_t>(t[hi + 1]) - v;
  // A step into the next cell could carry the fraction past one cell; it stops at the cell's end.
  const uint32_t fraction = (v & 0xFFFF) + ((step * (level & 0xFF)) >> 8);
  return {v >> 16, std::min<uint32_t>(fraction, 0x10000)};
}

// V read at a linear position (16 bits used; 8 fraction bits between entries), rounded to a level.
uint32_t ReadOutputCurve(const int32_t* v, uint32_t e) {
  // The clamp keeps the index at 255 or below, so the read of the next entry needs V to have 257
  // entries.
  e = std::min<uint32_t>(e, 0xFFFF);
  const uint32_t lo = static_cast<uint32_t>(v[e >> 8]);
  const uint32_t hi = static_cast<uint32_t>(v[(e >> 8) + 1]);
  // Entries of V are 32 times the level, and adding 16 rounds: halfway between 320 and 352 gives
  // 336, then 11. The difference is unsigned, so V must not fall.
  return (lo + (((hi - lo) * (e & 0xFF)) >> 8) + 16) >> 5;
}

// The weights sum to 128, so the result is 128 times the linear value and the caller shifts it
// back.
uint32_t Corner8(const int32_t* c, const uint8_t* p, const TetrahedronPick& k) {
  return static_cast<uint32_t>(c[p[0]]) * k.w[0] + static_cast<uint32_t>(c[p[k.o1]]) * k.w[1] +
         static_cast<uint32_t>(c[p[k.o2]]) * k.w[2] + static_cast<uint32_t>(c[p[k.o3]]) * k.w[3];
}

// Truncation is per term, so four corners of 3 with weights of 0x4000 each add up to 0, not 3.
uint32_t Term16(uint32_t corner, uint32_t w) {
  return static_cast<uint32_t>((static_cast<uint64_t>(corner) * w) >> 16);
}

uint32_t Corner16(const uint16_t* p, const TetrahedronPick& k) {
  return Term16(p[0], k.w[0]) + Term16(p[k.o1], k.w[1]) + Term16(p[k.o2], k.w[2]) + Term16(p[k.o3], k.w[3]);
}

// The unsigned compare also turns away the -1 that marks an output without an ink code.
bool RaisedByExcess(const int32_t* inkCodes, int32_t k) {
  return inkCodes != nullptr && static_cast<uint32_t>(inkCodes[k]) <= 3u;
}

} // namespace

// Walks from the cell's base corner to its opposite one, stepping along the axis with the largest
// fraction first. The weights are the differences between the sorted fractions, so none is
// negative and they sum to unit: fractions 100, 20, 60 with unit 128 give 28, 40, 40, 20.
TetrahedronPick SelectTetrahedron(uint32_t fx, uint32_t fy, uint32_t fz, uint32_t sx, uint32_t sy, uint32_t sz,
                                  uint32_t unit) {
  // Codes 2 and 5 would need a circular order and cannot occur; 0, where fx >= fy >= fz, takes the
  // default. Ties do not matter, as the corner on which the paths differ gets weight 0.
  const int o = 4 * (fx < fy) + 2 * (fx < fz) + (fy < fz);
  const uint32_t all = sx + sy + sz;
  switch (o) {
  case 1: return {{unit - fx, fx - fz, fz - fy, fy}, sx, sx + sz, all};
  case 3: return {{unit - fz, fz - fx, fx - fy, fy}, sz, sx + sz, all};
  case 4: return {{unit - fy, fy - fx, fx - fz, fz}, sy, sx + sy, all};
  case 6: return {{unit - fy, fy - fz, fz - fx, fx}, sy, sy + sz, all};
  case 7: return {{unit - fz, fz - fy, fy - fx, fx}, sz, sy + sz, all};
  default: return {{unit - fx, fx - fy, fy - fz, fz}, sx, sx + sy, all};
  }
}

uint64_t IntegerSquareRoot(uint64_t e) {
  if (e < 1) return 0;
  if (e < 2) return 1;
  uint64_t x = e;
  uint64_t y = (x + 1) / 2;
  // The estimate falls until it stops improving: for 10 it goes 10, 5, 3 and then repeats 3.
  while (y < x) {
    x = y;
    y = (x + e / x) / 2;
  }
  return x;
}

void Interp3D8(int32_t out[], const uint32_t level[3], const int32_t* c, const int32_t* v, const uint8_t* lut,
               int32_t g, int32_t n, const int32_t* t) {
  const CellFraction a = Cell8(t, level[0], g), b = Cell8(t, level[1], g), d = Cell8(t, level[2], g);
  // The strides follow the point-major layout: the last axis moves by one point of n values, the
  // first by g x g points.
  const uint32_t sz = static_cast<uint32_t>(n), sy = sz * static_cast<uint32_t>(g), sx = sy * static_cast<uint32_t>(g);
  const TetrahedronPick k = SelectTetrahedron(a.fraction, b.fraction, d.fraction, sx, sy, sz, 128);
  const uint8_t* base = lut + a.cell * sx + b.cell * sy + d.cell * sz;
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<int32_t>(ReadOutputCurve(v, Corner8(c, base + i, k) >> 7));
  }
}

void Interp3D16(int32_t out[], const uint32_t level[3], const uint16_t* lut, int32_t g, int32_t n, const int32_t* t) {
  const CellFraction a = Cell16(t, level[0], g), b = Cell16(t, level[1], g), d = Cell16(t, level[2], g);
  const uint32_t sz = static_cast<uint32_t>(n), sy = sz * static_cast<uint32_t>(g), sx = sy * static_cast<uint32_t>(g);
  const TetrahedronPick k = SelectTetrahedron(a.fraction, b.fraction, d.fraction, sx, sy, sz, 0x10000);
  const uint16_t* base = lut + a.cell * sx + b.cell * sy + d.cell * sz;
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(Corner16(base + i, k));
}

void Interp4D8(int32_t out[], const uint32_t level[4], const int32_t* c, const int32_t* v, const uint8_t* lut,
               int32_t g, int32_t n, const int32_t* t, const int32_t* inkCodes) {
  uint64_t excess = 0;
  uint32_t in[4];
  for (int i = 0; i < 4; ++i) {
    // Excesses combine as a root of summed squares, so 30 and 40 over on two axes count as 50.
    if (level[i] > 255) excess += static_cast<uint64_t>(level[i] - 255) * (level[i] - 255);
    in[i] = std::min<uint32_t>(level[i], 255);
  }
  const uint64_t f = IntegerSquareRoot(excess);
  const CellFraction a = Cell8(t, in[0], g), b = Cell8(t, in[1], g), cc = Cell8(t, in[2], g), d = Cell8(t, in[3], g);
  const uint32_t sw = static_cast<uint32_t>(n), sz = sw * static_cast<uint32_t>(g), sy = sz * static_cast<uint32_t>(g),
                 sx = sy * static_cast<uint32_t>(g);
  const TetrahedronPick k = SelectTetrahedron(a.fraction, b.fraction, cc.fraction, sx, sy, sz, 128);
  const uint8_t* base = lut + a.cell * sx + b.cell * sy + cc.cell * sz + d.cell * sw;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t s0 = Corner8(c, base + i, k);
    const uint32_t s1 = Corner8(c, base + sw + i, k);
    // Both the corner weights and the fourth-axis weights sum to 128, so one shift by 14 removes
    // the two scales together.
    uint32_t r = ReadOutputCurve(v, (d.fraction * s1 + (128 - d.fraction) * s0) >> 14);
    // Scales by (255 + f) / 255 and stops at full scale: with f = 45, a result of 200 becomes 235.
    if (excess > 0 && RaisedByExcess(inkCodes, i)) r = static_cast<uint32_t>(std::min<uint64_t>(255, r * (f + 255) / 255));
    out[i] = static_cast<int32_t>(r);
  }
}

void Interp4D16(int32_t out[], const uint32_t level[4], const uint16_t* lut, int32_t g, int32_t n, const int32_t* t,
                const int32_t* inkCodes) {
  uint64_t excess = 0;
  uint32_t in[4];
  for (int i = 0; i < 4; ++i) {
    if (level[i] > kFullScale16) {
      const uint64_t over = level[i] - static_cast<uint32_t>(kFullScale16);
      excess += over * over;
    }
    // The lookup uses the clamped level; what lies above full scale acts through f alone.
    in[i] = std::min<uint32_t>(level[i], kFullScale16);
  }
  const uint64_t f = IntegerSquareRoot(excess);
  const CellFraction a = Cell16(t, in[0], g), b = Cell16(t, in[1], g), cc = Cell16(t, in[2], g),
                     d = Cell16(t, in[3], g);
  const uint32_t sw = static_cast<uint32_t>(n), sz = sw * static_cast<uint32_t>(g), sy = sz * static_cast<uint32_t>(g),
                 sx = sy * static_cast<uint32_t>(g);
  const TetrahedronPick k = SelectTetrahedron(a.fraction, b.fraction, cc.fraction, sx, sy, sz, 0x10000);
  const uint16_t* base = lut + a.cell * sx + b.cell * sy + cc.cell * sz + d.cell * sw;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t s0 = Corner16(base + i, k);
    const uint64_t s1 = Corner16(base + sw + i, k);
    // Each half is truncated separately, as in Term16, so the sum can fall one below the exact
    // mix.
    uint64_t r = ((s0 * (0x10000 - d.fraction)) >> 16) + ((d.fraction * s1) >> 16);
    if (excess > 0 && RaisedByExcess(inkCodes, i)) r = std::min<uint64_t>(kFullScale16, r * (f + kFullScale16) / kFullScale16);
    out[i] = static_cast<int32_t>(r);
  }
}

namespace {
// Fills whole groups of four, so out needs n rounded up to a multiple of 4. Five values are stored
// as v0, v2, v1, v3, v4, 0, 0, 0.
void ScatterPacked(uint8_t out[], const int32_t values[], int32_t n) {
  static constexpr int kLane[4] = {0, 2, 1, 3};
  const int32_t bytes = (n + 3) / 4 * 4;
  for (int32_t i = 0; i < bytes; ++i) {
    const int32_t k = i / 4 * 4 + kLane[i % 4];
    out[i] = k < n ? static_cast<uint8_t>(values[k]) : 0;
  }
}
} // namespace

void InterpolatePoint3(uint8_t out[], const uint32_t level[3], const int32_t* c, const int32_t* v, const uint8_t* lut,
                       int32_t g, int32_t n, const int32_t* t) {
  // The local array holds kMaxLutOutputs values, and g below 2 would make the g - 2 of Cell8 wrap.
  if (n < 1 || n > kMaxLutOutputs || g < 2) return;
  int32_t values[kMaxLutOutputs];
  Interp3D8(values, level, c, v, lut, g, n, t);
  ScatterPacked(out, values, n);
}

void InterpolatePoint4(uint8_t out[], const uint32_t level[4], const int32_t* c, const int32_t* v, const uint8_t* lut,
                       int32_t g, int32_t n, const int32_t* t, const InkSet* inkSet) {
  if (n < 1 || n > kMaxLutOutputs || g < 2) return;
  int32_t codes[kMaxLutOutputs];
  const InkCodeList* order = inkSet != nullptr ? inkSet->planeOrder : nullptr;
  // Outputs past the end of the plane order, or all of them without one, get -1 and are not raised
  // by excess.
  for (int32_t i = 0; i < kMaxLutOutputs; ++i) codes[i] = order != nullptr && i < order->count ? order->codes[i] : -1;
  int32_t values[kMaxLutOutputs];
  Interp4D8(values, level, c, v, lut, g, n, t, codes);
  ScatterPacked(out, values, n);
}

} // namespace halftone
