#pragma once
// PCS conversions between XYZ and Lab at 16-bit and fixed-point precision, linear black point
// scaling, and the preparation of 3x3 colour matrices.
#include <cstdint>

#include "icc/IccCodes.h"
#include "icc/IccStages.h"

namespace icc {

inline constexpr double kD50X = 0.9642;
inline constexpr double kD50Z = 0.82491;

// Samples of the fixed-point routines: {input bits, output bits, input, output}.
struct FixedSamples {
  int32_t inBits, outBits;
  const int32_t* input;
  int32_t* output;
};

double LabF(double t);
double LabFInverse(double t);
int32_t XyzToLab16(const uint16_t xyz[3], uint16_t lab[3], int32_t version);
int32_t Lab16ToXyz16(const uint16_t lab[3], uint16_t xyz[3], int32_t version);
int32_t Lab8ToXyz16(const uint8_t lab[3], uint16_t xyz[3]);
void XyzToLabFixed(const FixedSamples& samples, int32_t version);
void LabToXyzFixed(const FixedSamples& samples, int32_t version, int32_t clamp);
// Black point data: source and destination, each {L, X, Y, Z} rationals.
void ScaleBlackPoint(const IccBlackPoint& source, const IccBlackPoint& destination, int32_t space,
                     const FixedSamples& samples, int32_t version);

// Rows are three pointers to three rationals each.
int32_t CombineMatrices(const IccFraction* const first[3], const IccFraction* const second[3],
                        IccFraction* const out[3]);
int32_t NormalizeXyzToRgbRows(const IccFraction* const in[3], IccFraction* const out[3]);
int32_t NormalizeXyzToRgbMatrix(const IccFraction in[9], IccFraction out[9]);
int32_t NormalizeRgbToXyzRows(const IccFraction* const in[3], IccFraction* const out[3]);
int32_t NormalizeRgbToXyzMatrix(const IccFraction in[9], IccFraction out[9]);

} // namespace icc
