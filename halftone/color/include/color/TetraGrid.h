#pragma once
// Tetrahedral interpolation over grids whose node positions are given per input (not
// necessarily uniform): three inputs inside one of six tetrahedra of a cell, four inputs as one
// three-input grid per node of the fourth input with linear interpolation between two of them.
#include <array>
#include <cstdint>
#include <vector>

namespace color {

double Det3(const double a[3], const double b[3], const double c[3]);

class TetraGrid3 {
public:
  // values[c][n] when byChannel, else values[n][c]. 0, or 1 for a missing array or no memory.
  int Build(uint32_t outputChannels, const uint32_t gridPoints[3], const double* const positions[3],
            const double* const* values, bool byChannel);
  // out[0..outputChannels) = the value at `point`; all 0 outside the grid.
  void Evaluate(const double point[3], double* out);
  // Whether `point` lies in the tetrahedron of the four node numbers, and its weights.
  bool FindWeights(const double point[3], const int32_t corners[4], double* w0, double* w1, double* w2,
                   double* w3) const;
  void Release();

  uint32_t OutputChannels() const { return outputChannels_; }

private:
  void Position(int32_t node, double out[3]) const;

  uint32_t outputChannels_ = 0;
  uint32_t gridPoints_[3] = {0, 0, 0};
  std::array<std::vector<double>, 3> positions_;
  std::vector<std::vector<double>> values_; // per channel, per node
  int32_t cell_[6][4] = {};
};

class TetraGrid4 {
public:
  // values[n][c]. 0, or 1 for a missing array, inputChannels other than 4, no memory or a slice
  // that cannot be built.
  int Build(int32_t inputChannels, uint32_t outputChannels, const uint32_t gridPoints[4],
            const double* const positions[4], const double* const* values);
  void Evaluate(const double point[4], double* out);
  void Release();

private:
  uint32_t inputChannels_ = 4;
  uint32_t outputChannels_ = 0;
  uint32_t gridPoints_[4] = {0, 0, 0, 0};
  std::array<std::vector<double>, 4> positions_;
  std::vector<double> upper_, lower_;
  uint8_t nodeOrder_ = 0;
  std::vector<TetraGrid3> slices_;
};

} // namespace color
