// Grid interpolation in double and 16.16 fixed point, and linear curve lookup.
#include "icc/transform/Interpolation.h"

#include <cmath>

namespace icc {

namespace {

template <int N>
void InterpolateDouble(const GridDescriptor& grid, const double* in, double out[3]) {
  const int32_t g = grid.gridSize;
  const double scale = std::ldexp(1.0, grid.bits) - 1;
  int64_t base = 0;
  double f[N];
  int64_t stride[N];
  stride[N - 1] = 3;
  for (int i = N - 2; i >= 0; --i) stride[i] = stride[i + 1] * g;
  for (int i = 0; i < N; ++i) {
    const double t = double(g - 1) * in[i];
    int32_t index = int32_t(std::trunc(t));
    f[i] = t - index;
    if (index > g - 2) index = g - 2, f[i] = 1;
    if (index < 0) index = 0, f[i] = t; // below the grid: the first cell, extrapolated
    if (f[i] > 1) f[i] = 1;
    base += index * stride[i];
  }
  const int32_t* values = static_cast<const int32_t*>(grid.values);
  out[0] = out[1] = out[2] = 0;
  for (int c = 0; c < (1 << N); ++c) {
    double w = 1;
    int64_t offset = 0;
    if (N == 4) {
      // Built as products of the input pairs (0, 1) and (2, 3).
      const double w01 = ((c & 1) ? f[0] : 1 - f[0]) * ((c & 2) ? f[1] : 1 - f[1]);
      const double w23 = ((c & 4) ? f[2] : 1 - f[2]) * ((c & 8) ? f[3] : 1 - f[3]);
      w = w01 * w23;
    } else {
      for (int i = 0; i < N; ++i) w *= (c & (1 << i)) ? f[i] : 1 - f[i];
    }
    for (int i = 0; i < N; ++i) {
      if (c & (1 << i)) offset += stride[i];
    }
    for (int k = 0; k < 3; ++k) out[k] += w * (values[base + offset + k] / scale);
  }
}

template <int K>
void InterpolateFixed(const ClutStrides& s, const uint32_t in[4], int32_t out[K]) {
  const int32_t g = s.grid.gridSize;
  int32_t index[4], f[4];
  for (int i = 0; i < 4; ++i) {
    const uint32_t t = in[i] * uint32_t(g - 1);
    if (int64_t(t >> 16) <= g - 2) {
      index[i] = int32_t(t >> 16), f[i] = int32_t((t & 0xFFFF) >> 1);
    } else {
      index[i] = g - 2, f[i] = 0x8000;
    }
  }
  const int32_t w01[4] = {((0x8000 - f[0]) * (0x8000 - f[1])) >> 15, (f[0] * (0x8000 - f[1])) >> 15,
                          ((0x8000 - f[0]) * f[1]) >> 15, (f[0] * f[1]) >> 15};
  const int32_t w23[4] = {((0x8000 - f[2]) * (0x8000 - f[3])) >> 15, (f[2] * (0x8000 - f[3])) >> 15,
                          ((0x8000 - f[2]) * f[3]) >> 15, (f[2] * f[3]) >> 15};
  const int64_t base = int64_t(index[0]) * s.strides[0] + int64_t(index[1]) * s.strides[1] +
                       int64_t(index[2]) * s.strides[2] + int64_t(index[3]) * s.strides[3];
  const int32_t* values = static_cast<const int32_t*>(s.grid.values) + base;
  int64_t sum[K] = {};
  for (int c = 0; c < 16; ++c) {
    const int64_t w = (int64_t(w01[c & 3]) * w23[c >> 2]) >> 15;
    for (int k = 0; k < K; ++k) sum[k] += w * values[s.cornerOffsets[c] + k];
  }
  for (int k = 0; k < K; ++k) out[k] = int32_t((sum[k] + 0x4000) >> 15);
}

} // namespace

void Interpolate3D(const GridDescriptor& grid, const double in[3], double out[3]) { InterpolateDouble<3>(grid, in, out); }
void Interpolate4D(const GridDescriptor& grid, const double in[4], double out[3]) { InterpolateDouble<4>(grid, in, out); }
void Interpolate4DFixed3(const ClutStrides& s, const uint32_t in[4], int32_t out[3]) { InterpolateFixed<3>(s, in, out); }
void Interpolate4DFixed4(const ClutStrides& s, const uint32_t in[4], int32_t out[4]) { InterpolateFixed<4>(s, in, out); }

uint16_t InterpolateCurveValue(int32_t n, const int32_t* table, int32_t samples, int32_t j, int32_t interpretation) {
  if (!table || samples < 2 || n < 1) return 0;
  const double d = double(j) * (interpretation == 1 ? n : n - 1) / double(samples - 1);
  const int64_t k = int64_t(std::trunc(d));
  if (k >= n - 1) return uint16_t(table[n - 1]);
  if (k < 0) return uint16_t(table[0]);
  return uint16_t(int64_t(std::trunc(table[k] * (1 - (d - k)) + table[k + 1] * (d - k))));
}

} // namespace icc
