// Tetrahedral grid interpolation: nodes, faces, the outside, degenerate cells and affine values.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "color/TetraGrid.h"

namespace {

using color::TetraGrid3;
using color::TetraGrid4;

// An affine function of the point, per channel: exactly what tetrahedral interpolation reproduces.
double Affine(const double* p, int dims, int c) {
  double v = 3.0 + c;
  for (int d = 0; d < dims; ++d) v += (d + 1.5) * (c + 1) * p[d] - 0.25 * d;
  return v;
}

struct Grid3 {
  uint32_t g[3];
  std::vector<double> pos[3];
  std::vector<std::vector<double>> nodes; // [node][channel]
  std::vector<const double*> rows;

  Grid3(uint32_t a, uint32_t b, uint32_t c, int channels) : g{a, b, c} {
    for (int d = 0; d < 3; ++d)
      for (uint32_t i = 0; i < g[d]; ++i) pos[d].push_back(i * i * 0.5 + i * (d + 1.0)); // non-uniform
    for (uint32_t i0 = 0; i0 < g[0]; ++i0)
      for (uint32_t i1 = 0; i1 < g[1]; ++i1)
        for (uint32_t i2 = 0; i2 < g[2]; ++i2) {
          const double p[3] = {pos[0][i0], pos[1][i1], pos[2][i2]};
          std::vector<double> v;
          for (int ch = 0; ch < channels; ++ch) v.push_back(Affine(p, 3, ch));
          nodes.push_back(v);
        }
    for (auto& n : nodes) rows.push_back(n.data());
  }
  int Build(TetraGrid3& grid) {
    const double* p[3] = {pos[0].data(), pos[1].data(), pos[2].data()};
    return grid.Build(static_cast<uint32_t>(nodes[0].size()), g, p, rows.data(), false);
  }
};

TEST(TetraGrid3Test, ReproducesNodesAndAffineValuesInsideTheCells) {
  Grid3 f(9, 9, 17, 2);
  TetraGrid3 grid;
  ASSERT_EQ(f.Build(grid), 0);
  std::mt19937 rng(3);
  for (int trial = 0; trial < 500; ++trial) {
    double p[3];
    for (int d = 0; d < 3; ++d) {
      std::uniform_real_distribution<double> u(f.pos[d].front(), f.pos[d].back());
      p[d] = u(rng);
    }
    double out[2];
    grid.Evaluate(p, out);
    for (int c = 0; c < 2; ++c) ASSERT_NEAR(out[c], Affine(p, 3, c), 1e-9) << trial;
  }
  // A node of the numbering with input 2 fastest.
  const double node[3] = {f.pos[0][3], f.pos[1][5], f.pos[2][11]};
  double out[2];
  grid.Evaluate(node, out);
  EXPECT_NEAR(out[1], f.nodes[(3 * 9 + 5) * 17 + 11][1], 1e-12);
}

TEST(TetraGrid3Test, PicksTheFirstTetrahedronAndGivesZeroOutsideOrInFlatCells) {
  Grid3 f(3, 3, 3, 1);
  TetraGrid3 grid;
  ASSERT_EQ(f.Build(grid), 0);
  double w[4];
  // The diagonal of the first cell lies in T0.
  const double diagonal[3] = {f.pos[0][1] * 0.5, f.pos[1][1] * 0.5, f.pos[2][1] * 0.5};
  const int32_t t0[4] = {0, 9, 10, 13};
  EXPECT_TRUE(grid.FindWeights(diagonal, t0, &w[0], &w[1], &w[2], &w[3]));
  EXPECT_EQ(w[1], 0.0);
  EXPECT_EQ(w[2], 0.0);
  const double outside[][3] = {{-0.5, 1, 1}, {1, 1, f.pos[2].back() + 0.1}};
  for (const auto& p : outside) {
    double out[1] = {42};
    grid.Evaluate(p, out);
    EXPECT_EQ(out[0], 0.0);
  }
  // Two equal positions on input 1: the cell between them is flat.
  Grid3 flat(3, 3, 3, 1);
  flat.pos[1][1] = flat.pos[1][0];
  TetraGrid3 flatGrid;
  ASSERT_EQ(flat.Build(flatGrid), 0);
  const double in[3] = {0.5, flat.pos[1][0], 0.5};
  double out[1] = {42};
  flatGrid.Evaluate(in, out);
  EXPECT_EQ(out[0], 0.0);
  // A one-node axis reads nothing past its arrays and has no cell.
  Grid3 single(1, 2, 2, 1);
  TetraGrid3 singleGrid;
  ASSERT_EQ(single.Build(singleGrid), 0);
  const double any[3] = {0, 0.5, 0.5};
  singleGrid.Evaluate(any, out);
  EXPECT_EQ(out[0], 0.0);
  // Missing arrays are refused.
  const double* none[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(grid.Build(1, f.g, none, f.rows.data(), false), 1);
}

TEST(TetraGrid4Test, InterpolatesBetweenSlicesOfTheFourthInput) {
  const uint32_t g[4] = {3, 4, 3, 2};
  std::vector<double> pos[4];
  for (int d = 0; d < 4; ++d)
    for (uint32_t i = 0; i < g[d]; ++i) pos[d].push_back(i * (1.0 + 0.25 * i) + d);
  std::vector<std::vector<double>> nodes;
  for (uint32_t i0 = 0; i0 < g[0]; ++i0)
    for (uint32_t i1 = 0; i1 < g[1]; ++i1)
      for (uint32_t i2 = 0; i2 < g[2]; ++i2)
        for (uint32_t i3 = 0; i3 < g[3]; ++i3) {
          const double p[4] = {pos[0][i0], pos[1][i1], pos[2][i2], pos[3][i3]};
          nodes.push_back({Affine(p, 4, 0), Affine(p, 4, 1), Affine(p, 4, 2)});
        }
  std::vector<const double*> rows;
  for (auto& n : nodes) rows.push_back(n.data());
  const double* p[4] = {pos[0].data(), pos[1].data(), pos[2].data(), pos[3].data()};
  TetraGrid4 grid;
  EXPECT_EQ(grid.Build(3, 3, g, p, rows.data()), 1);
  ASSERT_EQ(grid.Build(4, 3, g, p, rows.data()), 0);
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    double x[4];
    for (int d = 0; d < 4; ++d) x[d] = std::uniform_real_distribution<double>(pos[d].front(), pos[d].back())(rng);
    double out[3];
    grid.Evaluate(x, out);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[c], Affine(x, 4, c), 1e-9);
  }
  // Equal fourth positions give the lower slice.
  pos[3][1] = pos[3][0];
  ASSERT_EQ(grid.Build(4, 3, g, p, rows.data()), 0);
  double x[4] = {1.0, 2.0, 2.5, pos[3][0]}, out[3];
  grid.Evaluate(x, out);
  double lower[4] = {x[0], x[1], x[2], pos[3][0]};
  EXPECT_NEAR(out[0], Affine(lower, 4, 0), 1e-9);
}

} // namespace
