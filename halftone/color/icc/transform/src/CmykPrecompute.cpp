// CMYK-to-CMYK link rework: black regeneration, total ink limits, 17-point resampling, single-ink
// axis ramps and the XYZ-to-Lab conversion of proof tables.
#include "icc/transform/CmykPrecompute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FixedMath.h"
#include "icc/transform/Interpolation.h"
#include "icc/transform/PcsConversions.h"

namespace icc {

namespace {

bool IsCmykLink(const SampledClut& r) {
  if (r.inputs != 4 || r.outputs != 4 || !r.values || !r.gridSizes) return false;
  for (int i = 0; i < 4; ++i) {
    if (r.gridSizes[i] < 2) return false;
  }
  return true;
}

// The total-ink-limit path reads the proof as a 17^4 grid of three outputs, and the link as a
// uniform grid whose K axis steps by 8ths.
bool IsProof17(const SampledClut& p) {
  if (p.inputs != 4 || p.outputs != 3 || !p.values || !p.gridSizes) return false;
  for (int i = 0; i < 4; ++i) {
    if (p.gridSizes[i] != kProofGrid) return false;
  }
  return true;
}

bool UniformLink(const SampledClut& l) {
  return IsCmykLink(l) && l.gridSizes[1] == l.gridSizes[0] && l.gridSizes[2] == l.gridSizes[0] &&
         l.gridSizes[3] == l.gridSizes[0];
}

struct LinkGrid {
  SampledClut& r;
  int32_t* At(int64_t i, int64_t j, int64_t k, int64_t l) const {
    const int64_t g1 = r.gridSizes[1], g2 = r.gridSizes[2], g3 = r.gridSizes[3];
    return r.values + (((i * g1 + j) * g2 + k) * g3 + l) * 4;
  }
};

void LimitNode(int32_t* v, double total) {
  const int64_t sum = int64_t(v[0]) + v[1] + v[2] + v[3];
  if (sum <= total) return;
  for (int i = 0; i < 4; ++i) v[i] = int32_t(std::min(65535.0, std::trunc(v[i] * total / double(sum))));
}

double Lightness(const GridDescriptor& proof, const int32_t* cmyk) {
  const double in[4] = {cmyk[0] / 65535.0, cmyk[1] / 65535.0, cmyk[2] / 65535.0, cmyk[3] / 65535.0};
  double out[3];
  Interpolate4D(proof, in, out);
  return out[0];
}

void ProofAt(const ClutStrides& strides, const int32_t* cmyk, int32_t out[3]) {
  uint32_t in[4];
  for (int i = 0; i < 4; ++i) in[i] = uint32_t(std::clamp(cmyk[i], 0, 65535));
  Interpolate4DFixed3(strides, in, out);
}

void LevelOf(double h, int32_t* a, double* x) {
  if (!(h >= 0 && h <= 65536)) {
    *a = 0, *x = 0;
    return;
  }
  *a = std::min(15, int32_t(std::floor(h / 4096)));
  *x = (h - 4096.0 * *a) / 4096.0;
}

} // namespace

int32_t ConvertClutXyzToLab(SampledClut& record, int32_t majorVersion) {
  if (record.inputSpace != kIccSpaceCmyk || record.outputSpace != kIccSpaceXyz) return kIccOk;
  if (record.outputs < 3 || !record.values || !record.gridSizes) return kIccBadStage;
  auto* s = static_cast<int32_t*>(IccAlloc(4096, sizeof(int32_t)));
  auto* r = static_cast<int32_t*>(IccAlloc(32768, sizeof(int32_t)));
  if (!s || !r) {
    IccFree(s);
    IccFree(r);
    return kIccEngine1800;
  }
  for (int i = 0; i < 4096; ++i) s[i] = int32_t(std::trunc(LabF(i / 4095.0) * 32767));
  for (int64_t i = 0; i < 32768; ++i) {
    const int64_t c = i * 4095;
    int64_t k, w;
    if (c < 4095 * 32768) {
      k = c >> 15, w = (c & 0x7FFF) >> 1;
    } else {
      k = 4094, w = 0x4000;
    }
    r[i] = int32_t(((0x4000 - w) * s[k] + w * s[k + 1]) >> 14);
  }
  auto f = [&](int64_t v) -> int64_t {
    return v >= 0 && v <= 0x7FFF ? r[v] : SaturateToI32(std::trunc(LabF(double(v) / 32767) * 32767));
  };
  int64_t nodes = 1;
  for (int i = 0; i < record.inputs; ++i) nodes *= record.gridSizes[i];
  const int64_t full = majorVersion == 2 ? 65280 : 65535;
  for (int64_t n = 0; n < nodes; ++n) {
    int32_t* v = record.values + n * record.outputs;
    const int64_t fx = f(int64_t(std::trunc(v[0] / 0.9642))), fy = f(v[1]), fz = f(int64_t(std::trunc(v[2] / 0.82491)));
    int64_t lab[3] = {((fy * 594 + 128) >> 8) - 10486, ((fx - fy) * 500 >> 7) + 0x7FFF, ((fy - fz) * 200 >> 7) + 0x7FFF};
    for (int64_t& x : lab) {
      if (majorVersion == 2) x = x * 256 / 257;
      x = std::clamp<int64_t>(x, 0, full);
    }
    for (int i = 0; i < 3; ++i) v[i] = int32_t(lab[i]);
  }
  IccFree(s);
  IccFree(r);
  record.outputSpace = kIccSpaceLab;
  return kIccOk;
}

int32_t PrecomputeCmykLut(const SampledClut&, SampledClut& link, const MaxInkNode& maxInk) {
  if (!IsCmykLink(link)) return kIccBadStage;
  const LinkGrid grid{link};
  const int32_t g0 = link.gridSizes[0], g1 = link.gridSizes[1], g2 = link.gridSizes[2], g3 = link.gridSizes[3];
  auto* ratios = static_cast<double*>(IccAlloc(uint64_t(g3) * 3, sizeof(double)));
  if (!ratios) return kIccEngine1800;
  double sums[3] = {};
  for (int i = 0; i < g0; ++i) {
    for (int j = 0; j < g1; ++j) {
      for (int k = 0; k < g2; ++k) {
        double mean[3] = {};
        int32_t count[3] = {};
        for (int l = 1; l < g3; ++l) {
          const int32_t *hi = grid.At(i, j, k, l), *lo = grid.At(i, j, k, l - 1);
          const int32_t q = (hi[3] - lo[3] + 128) >> 8;
          for (int x = 0; x < 3; ++x) {
            ratios[l * 3 + x] = q ? double((hi[x] - lo[x] + 128) >> 8) / q : 0.0;
            if (ratios[l * 3 + x] != 0) mean[x] += ratios[l * 3 + x], count[x] += 1;
          }
        }
        for (int x = 0; x < 3; ++x) sums[x] += count[x] ? mean[x] / count[x] : 0.0;
      }
    }
  }
  IccFree(ratios);
  double slope[3];
  for (int x = 0; x < 3; ++x) slope[x] = sums[x] / (double(g0) * g1 * g2);
  for (int i = 0; i < g0; ++i) {
    for (int j = 0; j < g1; ++j) {
      for (int k = 0; k < g2; ++k) {
        if (i == 0 && j == 0 && k == 0) continue;
        double step = 0;
        int32_t until = g3 - 1;
        bool found = false;
        for (int l = 1; l < g3 && !found; ++l) {
          const double perStep = double(grid.At(i, j, k, l)[3]) / l;
          if (perStep > 768) step = perStep, until = l, found = true;
        }
        if (!found) step = double(grid.At(i, j, k, g3 - 1)[3]) / (g3 - 1);
        for (int l = 0; l < g3; ++l) {
          int32_t* v = grid.At(i, j, k, l);
          int64_t d = l < until ? int64_t(std::trunc(l * step)) : v[3];
          if (!link.nodePositions) d = std::min<int64_t>(d, 65535);
          const double e = double(d - v[3]);
          int64_t c = v[0], m = v[1], y = v[2];
          if (c < std::trunc(slope[0] * e) || m < std::trunc(slope[1] * e) || y < std::trunc(slope[2] * e)) {
            const int64_t n = std::min({c, m, y});
            c -= n, m -= n, y -= n;
          } else {
            c -= int64_t(std::trunc(slope[0] * e + 0.5));
            m -= int64_t(std::trunc(slope[1] * e + 0.5));
            y -= int64_t(std::trunc(slope[2] * e + 0.5));
          }
          v[0] = int32_t(std::clamp<int64_t>(c, 0, 65535));
          v[1] = int32_t(std::clamp<int64_t>(m, 0, 65535));
          v[2] = int32_t(std::clamp<int64_t>(y, 0, 65535));
          v[3] = int32_t(d);
        }
      }
    }
  }
  int64_t nodes = int64_t(g0) * g1 * g2 * g3;
  for (int64_t n = 0; n < nodes; ++n) LimitNode(link.values + n * 4, maxInk.total);
  return kIccOk;
}

int32_t LightnessToBlackRamp(const SampledClut& proof, SampledClut& link) {
  const int32_t n = link.gridSizes[3];
  const LinkGrid grid{link};
  const GridDescriptor descriptor{2, proof.gridSizes[0], 16, proof.values};
  std::vector<double> ramp(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double in[4] = {0, 0, 0, double(i) / (n - 1)};
    double out[3];
    Interpolate4D(descriptor, in, out);
    ramp[size_t(i)] = out[0];
  }
  for (int i = 0; i < n; ++i) {
    int32_t* v = grid.At(0, 0, 0, i);
    double f = 0;
    if (i > 0) {
      const double g = Lightness(descriptor, v);
      bool found = false;
      for (int j = 0; j + 1 < n && !found; ++j) {
        const double hi = ramp[size_t(j)], lo = ramp[size_t(j + 1)];
        if (hi > lo && lo < g && g <= hi) {
          const double t = (g - lo) / (hi - lo);
          f = (j + 1 - t) / (n - 1);
          found = true;
        }
      }
      if (!found) {
        if (g > ramp[0]) {
          f = 0;
        } else if (g < ramp[size_t(n - 1)]) {
          f = 1;
        } else {
          f = (v[0] + v[1] + v[2]) / 3.0 / 65535.0 + v[3] / 65535.0;
        }
      }
      f = std::clamp(f, 0.0, 1.0);
    }
    v[0] = v[1] = v[2] = 0;
    v[3] = int32_t(std::trunc(f * 65535));
  }
  // Corner 0 maps its 17 levels onto the 9-point K line.
  if (n >= kLinkGrid) {
    for (int i = 0; i < kCornerLevels; ++i) {
      const int32_t k = (grid.At(0, 0, 0, i / 2)[3] + grid.At(0, 0, 0, (i + 1) / 2)[3]) / 2;
      link.corners[0][i][0] = link.corners[0][i][1] = link.corners[0][i][2] = 0;
      link.corners[0][i][3] = k;
    }
  }
  return kIccOk;
}

void FillFailedNodes(SampledClut& link, int32_t* flags) {
  const int32_t v = (link.gridSizes[3] - 1) / 8;
  const LinkGrid grid{link};
  auto flag = [&](const int (&j)[4]) -> int32_t& { return flags[((j[0] * 9 + j[1]) * 9 + j[2]) * 9 + j[3]]; };
  auto node = [&](const int (&j)[4]) { return grid.At(v * j[0], v * j[1], v * j[2], v * j[3]); };
  // Same order as the searches, which never flag the pure-K line.
  for (int c = 0; c < 9; ++c) {
    for (int m = 0; m < 9; ++m) {
      for (int y = 0; y < 9; ++y) {
        if (c == 0 && m == 0 && y == 0) continue;
        for (int k = 0; k < 9; ++k) {
          const int idx[4] = {c, m, y, k};
          if (!flag(idx)) continue;
          int64_t sum[3] = {};
          int count = 0;
          for (int axis = 0; axis < 4; ++axis) {
            const int at = idx[axis];
            if (at < 1 || at > 7) continue;
            int lo[4] = {c, m, y, k}, hi[4] = {c, m, y, k};
            lo[axis] = 0, hi[axis] = 8;
            for (int s = at - 1; s >= 0; --s) {
              int j[4] = {c, m, y, k};
              j[axis] = s;
              if (!flag(j)) {
                lo[axis] = s;
                break;
              }
            }
            for (int s = at + 1; s <= 8; ++s) {
              int j[4] = {c, m, y, k};
              j[axis] = s;
              if (!flag(j)) {
                hi[axis] = s;
                break;
              }
            }
            const int32_t *low = node(lo), *high = node(hi);
            const int64_t diff = hi[axis] - lo[axis];
            for (int ch = 0; ch < 3; ++ch)
              sum[ch] += (diff / 2 + (hi[axis] - at) * int64_t(low[ch]) + (at - lo[axis]) * int64_t(high[ch])) / diff;
            ++count;
          }
          if (count == 0) continue;
          int32_t* target = node(idx);
          for (int ch = 0; ch < 3; ++ch) target[ch] = int32_t((sum[ch] + count / 2) / count);
          flag(idx) = 0;
        }
      }
    }
  }
}

int32_t RebuildCmykFromLab(const SampledClut& proof, SampledClut& link, const MaxInkNode& maxInk) {
  const int32_t g3 = link.gridSizes[3];
  const int32_t v = (g3 - 1) / 8;
  if (v == 0 || !UniformLink(link) || (g3 - 1) % 8 != 0 || !IsProof17(proof)) return kIccBadStage;
  constexpr int32_t kRows = 17 * 17 * 17;
  const uint64_t bytes = kRows * sizeof(void*) + uint64_t(kRows) * 17 * 3 * sizeof(int32_t);
  void* block = IccAllocBlock(bytes);
  auto* flags = static_cast<int32_t*>(IccAlloc(9 * 9 * 9 * 9, sizeof(int32_t)));
  if (!block || !flags) {
    if (block) IccFreeBlock(block);
    IccFree(flags);
    return kIccEngine1800;
  }
  auto** rows = static_cast<int32_t(**)[3]>(block);
  auto* entries = reinterpret_cast<int32_t(*)[3]>(static_cast<uint8_t*>(block) + kRows * sizeof(void*));
  for (int k = 0; k < 17; ++k) {
    for (int c = 0; c < 17; ++c) {
      for (int m = 0; m < 17; ++m) {
        const int row = (k * 17 + c) * 17 + m;
        rows[row] = entries + row * 17;
        for (int y = 0; y < 17; ++y) {
          const int32_t* p = proof.values + (((c * 17 + m) * 17 + y) * 17 + k) * 3;
          for (int i = 0; i < 3; ++i) rows[row][y][i] = p[i];
        }
      }
    }
  }
  const LabTable lab = rows;
  ClutStrides strides;
  DescribeClutStrides(2, GridDescriptor{2, 17, 16, proof.values}, &strides);
  const LinkGrid grid{link};
  auto flag = [&](int c, int m, int y, int k) -> int32_t& { return flags[((c * 9 + m) * 9 + y) * 9 + k]; };

  for (int c = 0; c < 9; ++c) {
    for (int m = 0; m < 9; ++m) {
      for (int y = 0; y < 9; ++y) {
        if (c == 0 && m == 0 && y == 0) continue;
        for (int k = 0; k < 9; ++k) {
          int32_t* node = grid.At(v * c, v * m, v * y, v * k);
          int32_t target[3], found[3];
          ProofAt(strides, node, target);
          if (k == 0) {
            SearchInverse(lab, 0, 0, maxInk, 0, proof, target, found);
            node[0] = found[0], node[1] = found[1], node[2] = found[2], node[3] = 0;
            continue;
          }
          const double p = std::sqrt(double(c * c + m * m + y * y));
          const double kLine = grid.At(0, 0, 0, v * k)[3];
          double h = 0;
          found[0] = node[0], found[1] = node[1], found[2] = node[2];
          for (int t = 0; t < 20; ++t) {
            double g = 1 / (1 + std::exp(-((1 + 0.4 * t) * p - 4)));
            if (g > 0.98) g = 1;
            h = std::max(0.0, kLine * (1 - g) + node[3] * g);
            if (g == 1) {
              // The node keeps its own colour, not what an earlier failed try left behind.
              found[0] = node[0], found[1] = node[1], found[2] = node[2];
              flag(c, m, y, k) = 0;
              break;
            }
            int32_t a;
            double x;
            LevelOf(h, &a, &x);
            if (SearchInverse(lab, x, a, maxInk, h, proof, target, found) == 1) {
              flag(c, m, y, k) = 0;
              break;
            }
            flag(c, m, y, k) = 1;
          }
          node[0] = found[0], node[1] = found[1], node[2] = found[2];
          node[3] = SaturateToI32(std::trunc(h));
        }
      }
    }
  }
  FillFailedNodes(link, flags);
  // Corner table refinement.
  for (int corner = 1; corner < 8; ++corner) {
    const int cb = (corner >> 2) & 1, mb = (corner >> 1) & 1, yb = corner & 1;
    const double w = std::min(1.0, std::sqrt((cb + mb + yb) / 3.0) * 0.125);
    for (int level = 1; level < kCornerLevels; ++level) {
      int32_t* entry = link.corners[corner][level];
      if (entry[3] <= 0) continue;
      int32_t target[3], found[3] = {entry[0], entry[1], entry[2]};
      ProofAt(strides, entry, target);
      const double n = std::max(0.0, (1 - w) * link.corners[0][level][3] + w * entry[3]);
      int32_t a;
      double x;
      LevelOf(n, &a, &x);
      SearchInverse(lab, x, a, maxInk, n, proof, target, found);
      entry[0] = found[0], entry[1] = found[1], entry[2] = found[2], entry[3] = SaturateToI32(std::trunc(n));
    }
  }
  IccFreeBlock(block);
  IccFree(flags);
  return kIccOk;
}

int32_t BuildCmykTable17(SampledClut& link) {
  if (!UniformLink(link) || link.gridSizes[0] != kLinkGrid) return kIccBadStage;
  constexpr int64_t kNodes = 17 * 17 * 17 * 17;
  const uint64_t bytes = 4 * sizeof(int32_t) + uint64_t(kNodes) * 4 * sizeof(int32_t);
  void* block = IccAllocBlock(bytes);
  if (!block) return kIccEngine1800;
  auto* sizes = static_cast<int32_t*>(block);
  int32_t* values = sizes + 4;
  ClutStrides strides;
  DescribeClutStrides(1, GridDescriptor{2, kLinkGrid, 16, link.values}, &strides);
  int32_t* out = values;
  for (uint32_t c = 0; c < 17; ++c) {
    for (uint32_t m = 0; m < 17; ++m) {
      for (uint32_t y = 0; y < 17; ++y) {
        for (uint32_t k = 0; k < 17; ++k, out += 4) {
          const uint32_t in[4] = {c * 4096, m * 4096, y * 4096, k * 4096};
          Interpolate4DFixed4(strides, in, out);
        }
      }
    }
  }
  for (int i = 0; i < 4; ++i) sizes[i] = 17;
  if (link.data) IccFreeBlock(link.data);
  link.data = block;
  link.gridSizes = sizes;
  link.values = values;
  return kIccOk;
}

int32_t ApplyTotalInkLimit(const SampledClut& proof, SampledClut& link, const MaxInkNode& maxInk) {
  if (!UniformLink(link) || !IsProof17(proof)) return kIccBadStage;
  if (int32_t r = LightnessToBlackRamp(proof, link); r) return r;
  if (int32_t r = RebuildCmykFromLab(proof, link, maxInk); r) return r;
  const int32_t d = (link.gridSizes[3] - 1) / 8;
  const LinkGrid grid{link};
  for (int c = 0; c < 9; ++c) {
    for (int m = 0; m < 9; ++m) {
      for (int y = 0; y < 9; ++y) {
        for (int k = 0; k < 9; ++k) LimitNode(grid.At(d * c, d * m, d * y, d * k), maxInk.total);
      }
    }
  }
  return BuildCmykTable17(link);
}

namespace {

int32_t BoostChannelRamp(int32_t a, SampledClut& link) {
  const int32_t n = link.gridSizes[a];
  if (n < 1) return kIccBadStage;
  const LinkGrid grid{link};
  auto node = [&](const int32_t idx[4]) { return grid.At(idx[0], idx[1], idx[2], idx[3]); };
  int32_t end[4] = {0, 0, 0, 0};
  end[a] = n - 1;
  const double u = node(end)[a] / 65535.0;
  const double b = u == 0 ? 1.0 : std::clamp(1.0 / u, 1.0, 1.1);
  for (int32_t i = 0; i < n; ++i) {
    int32_t idx[4] = {0, 0, 0, 0};
    idx[a] = i;
    int32_t* v = node(idx);
    const double c = i > 0 ? std::clamp(b * (v[a] / 65535.0), 0.0, 1.0) : 0.0;
    const int32_t value = int32_t(std::min(65535.0, std::trunc(c * 65535)));
    v[0] = v[1] = v[2] = v[3] = 0;
    v[a] = value;
    if (i == 0) continue;
    const int32_t r = std::min(i, 4);
    for (int j = 0; j <= 4; ++j) {
      for (int k = 0; k <= 4; ++k) {
        for (int l = 0; l <= 4; ++l) {
          if (j == 0 && k == 0 && l == 0) continue;
          int32_t at[4];
          at[a] = i;
          at[(a + 1) % 4] = j, at[(a + 2) % 4] = k, at[(a + 3) % 4] = l;
          bool inside = true;
          for (int x = 0; x < 4; ++x) inside = inside && at[x] < link.gridSizes[x];
          if (!inside) continue;
          const double h = std::sqrt(double(j * j + k * k + l * l));
          double e = 1, d = 1;
          if (h < r) {
            e = ((h - 2 * r) * h / (r * r) + 1) * std::max(0.0, b - 1) + 1;
            d = (2 * r - h) * h / (r * r);
          }
          int32_t* w = node(at);
          for (int ch = 0; ch < 4; ++ch) {
            const double scaled = std::trunc(w[ch] * (ch == a ? e : d));
            w[ch] = int32_t(std::clamp(scaled, 0.0, 65535.0));
          }
        }
      }
    }
  }
  return kIccOk;
}

} // namespace

int32_t ApplyCmykOptions(uint32_t options, SampledClut& proof, SampledClut& link, int32_t majorVersion) {
  if (proof.inputSpace != kIccSpaceCmyk || link.inputSpace != kIccSpaceCmyk || link.outputSpace != kIccSpaceCmyk) {
    return kIccBadStage;
  }
  if (!IsCmykLink(link)) return kIccBadStage;
  if (int32_t r = ConvertClutXyzToLab(proof, majorVersion); r) return r;
  if (proof.outputSpace != kIccSpaceLab) return kIccBadStage;
  static constexpr uint32_t kBits[3] = {0x10, 0x20, 0x40};
  for (int32_t channel = 0; channel < 3; ++channel) {
    if (!(options & kBits[channel])) continue;
    if (int32_t r = BoostChannelRamp(channel, link); r) return r;
  }
  return kIccOk;
}

} // namespace icc
