#pragma once
// The dense kernel LUT of a colour conversion and the small tables that go with it: the grid
// table (input level -> source grid coordinate), the pre-table (input level -> dense grid
// coordinate), the default dense grid positions and the single-point interpolators.
#include <cstdint>

#include "EnginePool.h"
#include "InkSet.h"

namespace halftone {

inline constexpr int32_t kMaxSourceGrid = 32;
inline constexpr int32_t kMaxLutOutputs = 32;
inline constexpr int32_t kMaxNeutralRows = 64;
inline constexpr int32_t kGridScaleOne = 1024;
inline constexpr int32_t kFullScale8 = 255;
inline constexpr int32_t kFullScale16 = 65280;

// What BuildKernelLut reads of a conversion (filled by the colour chain).
struct KernelLutContext {
  const void* sourceLut; // point-major, first axis slowest: u8 (element size 1) or u16 values
  int32_t sourceGridCount;
  int32_t sourceGridPositions[kMaxSourceGrid]; // -1 after the last
  int32_t outputCount;                         // N, values per point
  int32_t dimension;                           // 3 or 4
  int32_t gamma;                               // 50..300
  int32_t blankFlag;
  int32_t blankInk; // below 0: no blank rule
  int32_t gridScale; // 1024 = none; 4-D builds only
  int32_t inkCodes[kMaxLutOutputs]; // -1 after the last
  int32_t neutralAxisMode;          // the container mode; 2 is refused by 8-bit neutral rows
};

// The neutral-axis rows of "egry": `rows` rows of `channels` values keyed by strictly rising levels.
struct NeutralAxisSource {
  int32_t rows;
  int32_t keys[kMaxNeutralRows];
  int32_t* values; // rows x channels
  int32_t channels;
  int32_t gamma;
  int32_t blankFlag;
  int32_t blankInk;
};

struct TetrahedronPick {
  uint32_t w[4];
  uint32_t o1, o2, o3;
};

TetrahedronPick SelectTetrahedron(uint32_t fx, uint32_t fy, uint32_t fz, uint32_t sx, uint32_t sy, uint32_t sz,
                                  uint32_t unit);

// 0, or 1 when no positions can be given for (n, D, element size).
int32_t DefaultGridPositions(int32_t out[], int32_t n, const int32_t* given, int32_t dimension, int32_t elementSize);

// T (257 entries) from g source positions rising strictly from 0 to full scale (255, or 65280 for
// element size 2), 2 <= g <= 32. 1 for null pointers or positions that do not qualify.
int32_t BuildGridCoordinateTable(int32_t out[], int32_t elementSize, int32_t gridCount, const int32_t* positions);

// out[256] from n dense positions rising strictly from 0 to full scale; 1 otherwise.
int32_t BuildPreTable(uint32_t out[], const int32_t* positions, int32_t elementSize, int32_t n);

// The interpolators of one grid point (N outputs into out[]). Levels are 8-bit or 16-bit input
// levels (the 4-D ones accept levels above full scale: the excess raises ink codes 0..3);
// g >= 2 and T built for g.
void Interp3D8(int32_t out[], const uint32_t level[3], const int32_t* c, const int32_t* v, const uint8_t* lut,
               int32_t g, int32_t n, const int32_t* t);
void Interp3D16(int32_t out[], const uint32_t level[3], const uint16_t* lut, int32_t g, int32_t n, const int32_t* t);
void Interp4D8(int32_t out[], const uint32_t level[4], const int32_t* c, const int32_t* v, const uint8_t* lut,
               int32_t g, int32_t n, const int32_t* t, const int32_t* inkCodes);
void Interp4D16(int32_t out[], const uint32_t level[4], const uint16_t* lut, int32_t g, int32_t n, const int32_t* t,
                const int32_t* inkCodes);

// floor(sqrt(e)) by Newton's iteration.
uint64_t IntegerSquareRoot(uint64_t e);

// One 8-bit point; the N results as bytes in the memory order of packed words
// (byte i = result (i / 4) x 4 + {0, 2, 1, 3}[i mod 4]), ceil(N / 4) x 4 bytes; nothing is
// written for N outside 1..32 or g below 2.
void InterpolatePoint3(uint8_t out[], const uint32_t level[3], const int32_t* c, const int32_t* v, const uint8_t* lut,
                       int32_t g, int32_t n, const int32_t* t);
void InterpolatePoint4(uint8_t out[], const uint32_t level[4], const int32_t* c, const int32_t* v, const uint8_t* lut,
                       int32_t g, int32_t n, const int32_t* t, const InkSet* inkSet);

// The dense LUT (a pool block) or null: missing C, V, T or positions output, no positions for
// (n, D), a dimension other than 3 or 4, a size past the pool's largest block, no memory, or a
// failed neutral-axis step.
uint32_t* BuildKernelLut(const KernelLutContext* context, const NeutralAxisSource* neutral, int32_t elementSize,
                         const int32_t* c, const int32_t* v, const int32_t* t, int32_t n, int32_t outPositions[],
                         const int32_t* givenPositions, EnginePool* pool, uint32_t* neutralOutput);

// The same LUT from the module's shared tables (SharedTableCache): built once for every caller
// whose inputs are the same bytes, never written afterwards, and held by `pool` until it is
// destroyed. c, v and t are the colour chain's full tables (kDoubleGammaCurveSize,
// kInverseDoubleGammaCurveSize and kGridTableSize entries); outPositions and neutralOutput are
// written as BuildKernelLut writes them. Null where BuildKernelLut fails, or a null pool.
const uint32_t* ShareKernelLut(const KernelLutContext* context, const NeutralAxisSource* neutral, int32_t elementSize,
                               const int32_t* c, const int32_t* v, const int32_t* t, int32_t n,
                               int32_t outPositions[], const int32_t* givenPositions, EnginePool* pool,
                               uint32_t* neutralOutput);

} // namespace halftone
