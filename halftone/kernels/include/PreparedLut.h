#pragma once
// The LUT record of one colour conversion as the engine prepares it and the separation kernels
// and package writers read it. The engine builds and owns it; a kernel only reads it, and only
// after CheckPreparedLut has accepted it for the job's ink count. Each engine instance owns its
// record (the fields "filled by the caller" and the thresholds are its own); the tables the
// pointers name are shared between instances (SharedTableCache) and never written.
#include <cstdint>

namespace halftone {

inline constexpr int32_t kPreTableSize = 256;
inline constexpr int32_t kDoubleGammaCurveSize = 256;
inline constexpr int32_t kInverseDoubleGammaCurveSize = 257;
inline constexpr int32_t kGridTableSize = 257; // one entry past the last level for 16-bit reads
inline constexpr int32_t kDenseGridPositionCount = 256;
inline constexpr int32_t kInkThresholdCount = 32;

struct PreparedLut {
  int32_t slutTableType;  // filled by the caller
  int32_t inputDimension; // 3 or 4
  // Dense kernel LUT: denseGridCount^inputDimension points, wordsPerPoint words each, first axis
  // slowest. 8-bit values four to a word at bits 0, 16, 8, 24; 16-bit values two to a word.
  const uint32_t* denseLut; // shared between instances: never written
  int32_t denseGridCount;
  int32_t wordsPerPoint; // (N + 3) / 4 for elementSize 1, (N + 1) / 2 for elementSize 2
  // Packed source LUT for the package writers: u8 values (elementSize 1) or u16 (elementSize 2).
  const void* packedSourceLut; // shared like denseLut
  int32_t sourceGridCount;
  int32_t sourceRowSize;       // bytes for elementSize 1, u16 count for elementSize 2
  const uint32_t* neutralAxisOutput; // wordsPerPoint words per dense grid point; null without "egry"; shared
  int32_t elementSize;         // 1 = 8-bit values, 2 = 16-bit values
  // Input level -> dense grid coordinate, 8 fraction bits (8-bit) or 16 (16-bit builds).
  uint32_t preTable[kPreTableSize];
  // Curve C: ink value -> position on the linear axis (8-bit containers only).
  int32_t doubleGammaCurve[kDoubleGammaCurveSize];
  // Curve V: whole linear position -> ink value x 32 (8-bit containers only).
  int32_t inverseDoubleGammaCurve[kInverseDoubleGammaCurveSize];
  int32_t gridTableType; // filled by the caller
  // Grid table T: input level -> source grid coordinate, 7 or 16 fraction bits.
  int32_t gridTable[kGridTableSize];
  int32_t denseGridPositions[kDenseGridPositionCount]; // the first denseGridCount valid, then -1
  int32_t doubleGammaAt0;
  int32_t doubleGammaAt255;
  // Per-plane threshold level (set when the job's ink thresholds are applied).
  int32_t inkThresholds[kInkThresholdCount];
};

// Results of CheckPreparedLut.
inline constexpr int32_t kPreparedLutOk = 0;
inline constexpr int32_t kPreparedLutRefused = 1;

// The one check the kernels rely on, made once per job before a record is bound: a 4-input,
// 8-bit dense LUT of 32 points per axis with ceil(inkCount / 4) words per point, every pre-table
// entry at most 31 x 256 and every double-gamma curve entry below 65536; or a 16-bit one (element
// size 2) with ceil(inkCount / 2) words per point and pre-table entries at most 31 x 65536.
// Anything else (a null record or table included) is refused, since a kernel indexes the tables
// unchecked.
int32_t CheckPreparedLut(const PreparedLut* lut, int32_t inkCount);

} // namespace halftone
