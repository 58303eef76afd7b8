#pragma once
// Interpolation routines shared by the stage walk, the CMYK precomputation and curve tabulation.
#include <cstdint>

#include "icc/IccStream.h"

namespace icc {

// Three values per node, normalised by 2^bits - 1.
void Interpolate3D(const GridDescriptor& grid, const double in[3], double out[3]);
void Interpolate4D(const GridDescriptor& grid, const double in[4], double out[3]);
// Inputs are 16-bit positions 0..65536 (65536: the last node).
void Interpolate4DFixed3(const ClutStrides& strides, const uint32_t in[4], int32_t out[3]);
void Interpolate4DFixed4(const ClutStrides& strides, const uint32_t in[4], int32_t out[4]);
// InterpolateCurveValue with interpretation 1: the n entries span n intervals of the samples
// (the last entry is reached one interval early); any other value spans n - 1.
inline constexpr int32_t kCurveValueOverN = 1;
inline constexpr int32_t kCurveValueOverNMinusOne = 0;
uint16_t InterpolateCurveValue(int32_t n, const int32_t* table, int32_t samples, int32_t j, int32_t interpretation);

} // namespace icc
