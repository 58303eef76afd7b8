// Tetrahedral grid interpolation in double precision.
#include "color/TetraGrid.h"

#include <cmath>
#include <new>

namespace color {
namespace {

constexpr double kTiny = 1e-16;

// The six tetrahedra of a cell as (input 0, input 1, input 2) choices of lo (0) or hi (1); all
// share the diagonal from (lo, lo, lo) to (hi, hi, hi).
constexpr uint8_t kTetrahedra[6][4][3] = {
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}},
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 1}},
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 1, 1}}};

// First index from 1 upward whose position is at or above `x`; 0 when there is none (a one-node
// axis has no cell).
uint32_t UpperIndex(const std::vector<double>& positions, double x) {
  for (uint32_t u = 1; u < positions.size(); ++u)
    if (positions[u] >= x) return u;
  return 0;
}

} // namespace

double Det3(const double a[3], const double b[3], const double c[3]) {
  return a[0] * b[1] * c[2] + b[0] * c[1] * a[2] + c[0] * a[1] * b[2] - c[0] * b[1] * a[2] - b[0] * a[1] * c[2] -
         a[0] * c[1] * b[2];
}

void TetraGrid3::Release() {
  outputChannels_ = 0;
  for (uint32_t& g : gridPoints_) g = 0;
  for (auto& p : positions_) p.clear();
  values_.clear();
}

int TetraGrid3::Build(uint32_t outputChannels, const uint32_t gridPoints[3], const double* const positions[3],
                      const double* const* values, bool byChannel) {
  if (gridPoints == nullptr || positions == nullptr || values == nullptr) return 1;
  for (int d = 0; d < 3; ++d)
    if (positions[d] == nullptr) return 1;
  Release();
  try {
    const uint64_t nodes = uint64_t{gridPoints[0]} * gridPoints[1] * gridPoints[2];
    if (nodes > INT32_MAX) return 1;
    for (int d = 0; d < 3; ++d) {
      gridPoints_[d] = gridPoints[d];
      positions_[d].assign(positions[d], positions[d] + gridPoints[d]);
    }
    values_.assign(outputChannels, std::vector<double>(nodes));
    for (uint32_t c = 0; c < outputChannels; ++c)
      for (uint64_t n = 0; n < nodes; ++n) values_[c][n] = byChannel ? values[c][n] : values[n][c];
    outputChannels_ = outputChannels;
  } catch (const std::bad_alloc&) {
    Release();
    return 1;
  }
  return 0;
}

void TetraGrid3::Position(int32_t node, double out[3]) const {
  const uint32_t n = static_cast<uint32_t>(node);
  const uint32_t i2 = n % gridPoints_[2], i1 = (n / gridPoints_[2]) % gridPoints_[1],
                 i0 = n / (gridPoints_[2] * gridPoints_[1]);
  out[0] = positions_[0][i0];
  out[1] = positions_[1][i1];
  out[2] = positions_[2][i2];
}

bool TetraGrid3::FindWeights(const double point[3], const int32_t corners[4], double* w0, double* w1, double* w2,
                             double* w3) const {
  double c[4][3];
  for (int k = 0; k < 4; ++k) Position(corners[k], c[k]);
  double e[3][3], q[4][3];
  for (int k = 0; k < 3; ++k)
    for (int d = 0; d < 3; ++d) e[k][d] = c[k + 1][d] - c[0][d];
  const double d0 = Det3(e[0], e[1], e[2]);
  if (std::fabs(d0) < kTiny) return false;
  for (int k = 0; k < 4; ++k)
    for (int d = 0; d < 3; ++d) q[k][d] = c[k][d] - point[d];
  const double dk[4] = {Det3(q[1], q[2], q[3]), Det3(q[0], q[3], q[2]), Det3(q[0], q[1], q[3]),
                        Det3(q[0], q[2], q[1])};
  for (double v : dk)
    if ((v >= kTiny && d0 <= -kTiny) || (v <= -kTiny && d0 >= kTiny)) return false;
  *w0 = std::fabs(dk[0]);
  *w1 = std::fabs(dk[1]);
  *w2 = std::fabs(dk[2]);
  *w3 = std::fabs(dk[3]);
  return true;
}

void TetraGrid3::Evaluate(const double point[3], double* out) {
  if (out == nullptr || point == nullptr || values_.size() != outputChannels_) return;
  for (uint32_t ch = 0; ch < outputChannels_; ++ch) out[ch] = 0;
  if (positions_[0].empty() || positions_[1].empty() || positions_[2].empty()) return;
  uint32_t lo[3], hi[3];
  for (int d = 0; d < 3; ++d) {
    hi[d] = UpperIndex(positions_[d], point[d]);
    if (hi[d] == 0) return;
    lo[d] = hi[d] - 1;
  }
  for (int t = 0; t < 6; ++t)
    for (int k = 0; k < 4; ++k) {
      const uint8_t* s = kTetrahedra[t][k];
      const uint32_t i0 = s[0] ? hi[0] : lo[0], i1 = s[1] ? hi[1] : lo[1], i2 = s[2] ? hi[2] : lo[2];
      cell_[t][k] = static_cast<int32_t>((i0 * gridPoints_[1] + i1) * gridPoints_[2] + i2);
    }
  for (int t = 0; t < 6; ++t) {
    double w[4];
    if (!FindWeights(point, cell_[t], &w[0], &w[1], &w[2], &w[3])) continue;
    const double sum = w[0] + w[1] + w[2] + w[3];
    if (!(sum > 0)) continue;
    for (uint32_t ch = 0; ch < outputChannels_; ++ch) {
      const std::vector<double>& v = values_[ch];
      out[ch] = (w[0] * v[cell_[t][0]] + w[1] * v[cell_[t][1]] + w[2] * v[cell_[t][2]] + w[3] * v[cell_[t][3]]) / sum;
    }
    return;
  }
}

void TetraGrid4::Release() {
  for (TetraGrid3& s : slices_) s.Release();
  slices_.clear();
  for (auto& p : positions_) p.clear();
  upper_.clear();
  lower_.clear();
  outputChannels_ = 0;
  for (uint32_t& g : gridPoints_) g = 0;
}

int TetraGrid4::Build(int32_t inputChannels, uint32_t outputChannels, const uint32_t gridPoints[4],
                      const double* const positions[4], const double* const* values) {
  if (gridPoints == nullptr || positions == nullptr || values == nullptr || inputChannels != 4) return 1;
  for (int d = 0; d < 4; ++d)
    if (positions[d] == nullptr) return 1;
  Release();
  try {
    nodeOrder_ = 0;
    inputChannels_ = 4;
    for (int d = 0; d < 4; ++d) {
      gridPoints_[d] = gridPoints[d];
      positions_[d].assign(positions[d], positions[d] + gridPoints[d]);
    }
    const uint64_t sliceNodes = uint64_t{gridPoints[0]} * gridPoints[1] * gridPoints[2];
    if (sliceNodes * gridPoints[3] > INT32_MAX) return 1;
    outputChannels_ = outputChannels;
    upper_.assign(outputChannels, 0.0);
    lower_.assign(outputChannels, 0.0);
    slices_.resize(gridPoints[3]);
    std::vector<std::vector<double>> gathered(outputChannels, std::vector<double>(sliceNodes));
    std::vector<const double*> rows(outputChannels);
    const double* const slicePositions[3] = {positions_[0].data(), positions_[1].data(), positions_[2].data()};
    for (uint32_t m = 0; m < gridPoints[3]; ++m) {
      for (uint64_t n = 0; n < sliceNodes; ++n)
        for (uint32_t c = 0; c < outputChannels; ++c) gathered[c][n] = values[n * gridPoints[3] + m][c];
      for (uint32_t c = 0; c < outputChannels; ++c) rows[c] = gathered[c].data();
      if (slices_[m].Build(outputChannels, gridPoints_, slicePositions, rows.data(), true) != 0) {
        Release();
        return 1;
      }
    }
  } catch (const std::bad_alloc&) {
    Release();
    return 1;
  }
  return 0;
}

void TetraGrid4::Evaluate(const double point[4], double* out) {
  if (slices_.empty() || point == nullptr || out == nullptr) return;
  const std::vector<double>& p3 = positions_[3];
  // A single fourth node serves as both ends of the interval.
  uint32_t u = UpperIndex(p3, point[3]);
  if (u == 0) u = 1;
  const uint32_t below = slices_.size() > 1 ? u - 1 : 0, above = slices_.size() > 1 ? u : 0;
  slices_[below].Evaluate(point, lower_.data());
  slices_[above].Evaluate(point, upper_.data());
  const double a = p3[below], b = p3[above];
  for (uint32_t c = 0; c < outputChannels_; ++c) {
    if (a == b || point[3] == a)
      out[c] = lower_[c];
    else
      out[c] = lower_[c] + (upper_[c] - lower_[c]) / (b - a) * (point[3] - a);
  }
}

} // namespace color
