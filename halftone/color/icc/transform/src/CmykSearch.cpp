// The inverse searches of the total-ink-limit path: CMY positions that reproduce a Lab target at
// a given K, found in tetrahedra of the proof table's Lab grid.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FixedMath.h"
#include "icc/transform/CmykPrecompute.h"
#include "icc/transform/Interpolation.h"

namespace icc {

namespace {

constexpr int64_t kFarAway = 999999999;
constexpr int kTetrahedra[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 4, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 6, 7}};
constexpr size_t kMaxCoarseCandidates = 750;

struct Candidate {
  int32_t positions[4][3];
  int64_t weights[4];
  int64_t sum;
};

struct Vec {
  double x, y, z;
};
Vec Sub(const int32_t a[3], const int32_t b[3]) { return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr double kScale = 1.0 / 65536.0;

double FaceDistance(const int32_t a[3], const int32_t b[3], const int32_t c[3], const int32_t q[3]) {
  Vec n = Cross(Sub(b, a), Sub(c, a));
  n = {n.x * kScale, n.y * kScale, n.z * kScale};
  const double length = std::sqrt(Dot(n, n));
  return length == 0 ? 0.0 : std::fabs(Dot(n, Sub(a, q))) / length;
}

double AreaTerm(const int32_t a[3], const int32_t b[3], const int32_t c[3]) {
  const Vec ab = Sub(b, a), bc = Sub(c, b), ca = Sub(a, c);
  const double p = Dot(ab, ab) * kScale, q = Dot(bc, bc) * kScale, r = Dot(ca, ca) * kScale;
  const double inner = 4 * p * q - (p + q - r) * (p + q - r);
  return inner > 0 ? std::sqrt(inner) : 0.0;
}

int64_t Truncated(double v) { return v >= 9.2e18 ? INT64_MAX : int64_t(v); }

// Weights are kept in 64 bits: with 16-bit Lab values they pass 2^31.
bool Locate(const int32_t p[3], const int32_t v[4][3], int64_t out[6]) {
  out[0] = Truncated(AreaTerm(v[1], v[2], v[3]) * FaceDistance(v[1], v[2], v[3], p));
  out[1] = Truncated(AreaTerm(v[0], v[2], v[3]) * FaceDistance(v[0], v[2], v[3], p));
  out[2] = Truncated(AreaTerm(v[0], v[1], v[3]) * FaceDistance(v[0], v[1], v[3], p));
  out[3] = Truncated(AreaTerm(v[0], v[1], v[2]) * FaceDistance(v[0], v[1], v[2], p));
  out[5] = Truncated(AreaTerm(v[0], v[1], v[2]) * FaceDistance(v[0], v[1], v[2], v[3]) + 1);
  const int64_t sum = out[0] + out[1] + out[2] + out[3];
  out[4] = sum == 0 ? out[5] + 1 : sum;
  return out[5] >= out[4] && TetrahedronIsProper(v);
}

int64_t Distance(const int32_t a[3], const int32_t b[3]) {
  int64_t d = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t h = (int64_t(a[i]) - b[i]) >> 1;
    d += h * h;
  }
  return d;
}

void WeightedPosition(const Candidate& c, int32_t out[3]) {
  const double sum = c.sum == 0 ? 1.0 : double(c.sum);
  for (int ch = 0; ch < 3; ++ch) {
    double v = 0;
    for (int i = 0; i < 4; ++i) v += double(c.weights[i]) / sum * c.positions[i][ch];
    out[ch] = int32_t(std::min(65535.0, std::trunc(v)));
  }
}

// The proof record at (C, M, Y, K) on the 16-bit scale.
void ProofLab(const ClutStrides& strides, const int32_t cmy[3], double k, int32_t out[3]) {
  const uint32_t in[4] = {uint32_t(cmy[0]), uint32_t(cmy[1]), uint32_t(cmy[2]), uint32_t(std::clamp(k, 0.0, 65536.0))};
  Interpolate4DFixed3(strides, in, out);
}

struct LabAtK {
  LabTable lab;
  int32_t a;
  int64_t w;
  void operator()(int32_t c, int32_t m, int32_t y, int32_t out[3]) const {
    const int32_t* lo = lab[(a * 17 + c) * 17 + m][y];
    const int32_t* hi = lab[((a + 1) * 17 + c) * 17 + m][y];
    for (int i = 0; i < 3; ++i) out[i] = int32_t((int64_t(lo[i]) * (32768 - w) + int64_t(hi[i]) * w + 0x4000) >> 15);
  }
};

struct Box {
  int32_t lo[3], hi[3];
};

// Tests the six tetrahedra of one cell; the first that holds the target gives the result.
bool SearchCell(const int32_t labCorners[8][3], const int32_t positions[8][3], const int32_t target[3],
                std::vector<Candidate>* candidates, size_t limit, int32_t out[3]) {
  for (const auto& t : kTetrahedra) {
    int32_t vertices[4][3];
    Candidate c{};
    for (int i = 0; i < 4; ++i) {
      for (int ch = 0; ch < 3; ++ch) vertices[i][ch] = labCorners[t[i]][ch], c.positions[i][ch] = positions[t[i]][ch];
    }
    int64_t w[6];
    const bool inside = Locate(target, vertices, w);
    for (int i = 0; i < 4; ++i) c.weights[i] = w[i];
    c.sum = w[4];
    if (inside) {
      WeightedPosition(c, out);
      return true;
    }
    if (candidates->size() < limit) candidates->push_back(c);
  }
  return false;
}

void NearestCandidate(const std::vector<Candidate>& candidates, const ClutStrides& strides, double targetK,
                      const int32_t target[3], int64_t* best, int32_t out[3]) {
  for (const Candidate& c : candidates) {
    // Four zero weights (the target in the plane of a flat tetrahedron) give no position at all:
    // taken as (0, 0, 0) it would replace a result that reproduces the target.
    if (c.sum == 0 || (c.weights[0] == 0 && c.weights[1] == 0 && c.weights[2] == 0 && c.weights[3] == 0)) continue;
    int32_t cmy[3], lab[3];
    WeightedPosition(c, cmy);
    ProofLab(strides, cmy, targetK, lab);
    const int64_t d = Distance(target, lab);
    if (d < *best) {
      *best = d;
      for (int i = 0; i < 3; ++i) out[i] = cmy[i];
    }
  }
}

int32_t SearchInverseCoarse(const LabAtK& labAt, double targetK, const Box& box, const ClutStrides& strides,
                            const int32_t target[3], int32_t out[3]) {
  int32_t grid5[5][5][5][3];
  for (int c = 0; c < 5; ++c) {
    for (int m = 0; m < 5; ++m) {
      for (int y = 0; y < 5; ++y) labAt(4 * c, 4 * m, 4 * y, grid5[c][m][y]);
    }
  }
  int32_t lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = box.lo[i] / 4;
    hi[i] = std::min(4, (box.hi[i] + 3) / 4);
    out[i] = ((lo[i] + hi[i] + 1) >> 1) << 14;
  }
  std::vector<Candidate> candidates;
  for (int c = lo[0]; c < hi[0]; ++c) {
    for (int m = lo[1]; m < hi[1]; ++m) {
      for (int y = lo[2]; y < hi[2]; ++y) {
        int32_t positions[8][3], labCorners[8][3];
        CellCorners(5, c, m, y, positions);
        for (int k = 0; k < 8; ++k) {
          for (int ch = 0; ch < 3; ++ch) labCorners[k][ch] = grid5[c + (k & 1)][m + ((k >> 1) & 1)][y + ((k >> 2) & 1)][ch];
        }
        if (SearchCell(labCorners, positions, target, &candidates, kMaxCoarseCandidates, out)) return 1;
      }
    }
  }
  int64_t best = kFarAway;
  NearestCandidate(candidates, strides, targetK, target, &best, out);
  return 0;
}

} // namespace

int32_t TetrahedronIsProper(const int32_t v[4][3]) {
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (v[i][0] == v[j][0] && v[i][1] == v[j][1] && v[i][2] == v[j][2]) return 0;
    }
  }
  return 1;
}

int32_t LocateInTetrahedron(const int32_t point[3], const int32_t vertices[4][3], int32_t out[6]) {
  int64_t w[6];
  const bool inside = Locate(point, vertices, w);
  for (int i = 0; i < 6; ++i) out[i] = int32_t(std::clamp<int64_t>(w[i], INT32_MIN, INT32_MAX));
  return inside ? 1 : 0;
}

void CellCorners(int32_t grid, int32_t c, int32_t m, int32_t y, int32_t out[8][3]) {
  const int32_t index[3] = {c, m, y};
  int32_t low[3], high[3];
  for (int i = 0; i < 3; ++i) {
    if (grid == 17) {
      low[i] = index[i] * 4096, high[i] = low[i] + 4096;
    } else {
      const double step = 65535.0 / (grid - 1);
      low[i] = int32_t(std::trunc(index[i] * step + 0.5)), high[i] = int32_t(std::trunc((index[i] + 1) * step + 0.5));
    }
  }
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 3; ++i) out[k][i] = (k >> i & 1) ? high[i] : low[i];
  }
}

int32_t SearchInverse(LabTable lab, double x, int32_t a, const MaxInkNode& maxInk, double targetK,
                      const SampledClut& proof, const int32_t target[3], int32_t out[3]) {
  const LabAtK labAt{lab, std::clamp(a, 0, 15), int64_t(std::trunc(x * 32768))};
  const double limit = maxInk.total;
  int64_t best = kFarAway;
  int32_t coarse[3] = {0, 0, 0};
  int32_t v[3];
  for (int c = 0; c < 9; ++c) {
    for (int m = 0; m < 9; ++m) {
      for (int y = 0; y < 9; ++y) {
        if (targetK + (c + m + y) * 8192.0 >= limit) continue;
        labAt(2 * c, 2 * m, 2 * y, v);
        const int64_t d = Distance(target, v);
        if (d < best) best = d, coarse[0] = c, coarse[1] = m, coarse[2] = y;
      }
    }
  }
  best = kFarAway;
  int32_t fine[3] = {0, 0, 0};
  for (int c = std::max(0, 2 * coarse[0] - 1); c <= std::min(16, 2 * coarse[0] + 1); ++c) {
    for (int m = std::max(0, 2 * coarse[1] - 1); m <= std::min(16, 2 * coarse[1] + 1); ++m) {
      for (int y = std::max(0, 2 * coarse[2] - 1); y <= std::min(16, 2 * coarse[2] + 1); ++y) {
        if (targetK + (c + m + y) * 4096.0 >= limit) continue;
        labAt(c, m, y, v);
        const int64_t d = Distance(target, v);
        if (d < best) best = d, fine[0] = c, fine[1] = m, fine[2] = y;
      }
    }
  }
  Box box;
  for (int i = 0; i < 3; ++i) box.lo[i] = std::max(0, fine[i] - 1), box.hi[i] = std::min(16, fine[i] + 1);
  std::vector<Candidate> candidates;
  bool degenerate = false;
  for (int c = box.lo[0]; c < box.hi[0]; ++c) {
    for (int m = box.lo[1]; m < box.hi[1]; ++m) {
      for (int y = box.lo[2]; y < box.hi[2]; ++y) {
        int32_t labCorners[8][3], positions[8][3];
        for (int k = 0; k < 8; ++k) labAt(c + (k & 1), m + ((k >> 1) & 1), y + ((k >> 2) & 1), labCorners[k]);
        for (int i = 0; i < 8 && !degenerate; ++i) {
          for (int j = i + 1; j < 8; ++j) {
            if (labCorners[i][0] == labCorners[j][0] && labCorners[i][1] == labCorners[j][1] &&
                labCorners[i][2] == labCorners[j][2]) {
              degenerate = true;
              break;
            }
          }
        }
        CellCorners(17, c, m, y, positions);
        if (SearchCell(labCorners, positions, target, &candidates, SIZE_MAX, out)) return 1;
      }
    }
  }
  for (int i = 0; i < 3; ++i) out[i] = fine[i] * 4096;
  ClutStrides strides;
  DescribeClutStrides(2, GridDescriptor{2, proof.gridSizes[0], 16, proof.values}, &strides);
  // Candidates and the coarse search must beat the fine point itself, not merely exist.
  int32_t fineLab[3];
  ProofLab(strides, out, targetK, fineLab);
  best = Distance(target, fineLab);
  NearestCandidate(candidates, strides, targetK, target, &best, out);
  if (degenerate) {
    int32_t found[3], lab3[3];
    const int32_t r = SearchInverseCoarse(labAt, targetK, box, strides, target, found);
    ProofLab(strides, found, targetK, lab3);
    if (Distance(target, lab3) < best) {
      for (int i = 0; i < 3; ++i) out[i] = found[i];
      return r;
    }
  }
  return 0;
}

} // namespace icc
