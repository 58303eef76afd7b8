#pragma once
// Matrix screening: each pixel's level is compared with the ink's tiled threshold matrix and
// the dot codes are packed most significant bits first (2-bit: pixel 4i+k in bits 7-2k and
// 6-2k of byte i; 1-bit: pixel 8i+k in bit 7-k of byte i).
//
// A kernel screens pixels x0 .. x0+n-1 of line y. It computes whole output bytes from byte
// x0/g (g = 4 for 2-bit, 8 for 1-bit output) and finishes with its edge merge, so the pixels of
// the first byte before x0 keep what the row held and those of the last byte from x0+n on
// become 0: a row drawn span by span from left to right comes out whole.
//
// Pixels of an edge byte outside the span are computed from the planes like the others (they
// decide the all-zero short cut of their group of four), except that a 1-bit kernel does not
// read a group of four pixels lying wholly before x0 or wholly from x0+n on: its bits are put
// right by the merge. So the planes are read only inside the span rounded out to multiples of
// four pixels, which the band's stride covers for 8-bit and 16-bit planes alike.
//
// 16-bit kernels read levels above kLastFilledLevel16 at kLastFilledLevel16.
// Nothing is kept between calls and nothing is allocated; the kernels cannot fail.
#include <cstdint>

#include "EnginePool.h"
#include "KernelIsa.h"
#include "LevelThresholdTable.h"
#include "ScreenMatrix.h"

namespace halftone {

// levels and attributes are u8 planes for the 8-bit members and u16 planes for the 16-bit
// members, indexed from pixel 0 of the row; attributes may be null (table 0 for every pixel).
// reserved is handed to the merge and never read (callers pass 0).
using ScreenKernel = void (*)(uint8_t* out, int32_t reserved, const void* levels, const void* attributes,
                              LevelThresholdPair tables, const ScreenMatrix* matrix, const MatrixOrigin* origin,
                              int32_t x0, int32_t n, int32_t y);

// One body for the eight members: OutputBits 1 or 2, Level uint8_t or uint16_t; Mono members
// compute every pixel from the tables, the others give 0 for a group of four pixels at level 0.
// Isa: the instruction set of its vector runs (flat stretches of 32 pixels at once).
template <int OutputBits, typename Level, bool Mono, KernelIsa Isa = KernelIsa::Scalar>
void ScreenSpan(uint8_t* out, int32_t reserved, const void* levels, const void* attributes, LevelThresholdPair tables,
                const ScreenMatrix* matrix, const MatrixOrigin* origin, int32_t x0, int32_t n, int32_t y);

extern template void ScreenSpan<2, uint8_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                   const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
extern template void ScreenSpan<2, uint16_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                    const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
extern template void ScreenSpan<1, uint8_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                   const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
extern template void ScreenSpan<1, uint16_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                    const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
extern template void ScreenSpan<2, uint8_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                  const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
extern template void ScreenSpan<2, uint16_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                   const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
extern template void ScreenSpan<1, uint8_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                  const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
extern template void ScreenSpan<1, uint16_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                                   const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);

inline constexpr ScreenKernel Screen2Bit8 = &ScreenSpan<2, uint8_t, false>;
inline constexpr ScreenKernel Screen2Bit16 = &ScreenSpan<2, uint16_t, false>;
inline constexpr ScreenKernel Screen1Bit8 = &ScreenSpan<1, uint8_t, false>;
inline constexpr ScreenKernel Screen1Bit16 = &ScreenSpan<1, uint16_t, false>;
inline constexpr ScreenKernel Screen2Bit8Mono = &ScreenSpan<2, uint8_t, true>;
inline constexpr ScreenKernel Screen2Bit16Mono = &ScreenSpan<2, uint16_t, true>;
inline constexpr ScreenKernel Screen1Bit8Mono = &ScreenSpan<1, uint8_t, true>;
inline constexpr ScreenKernel Screen1Bit16Mono = &ScreenSpan<1, uint16_t, true>;

// Finish a 2-bit / 1-bit span: byte x0/g takes savedFirst's pixels before x0 (when x0 is not on
// a byte boundary); the pixels of byte (x0+n)/g from x0+n on become 0 (when x0+n is not on one).
void MergeEdgeBytes2(uint8_t* out, int32_t reserved, uint8_t savedFirst, int32_t x0, int32_t n);
void MergeEdgeBytes1(uint8_t* out, int32_t reserved, uint8_t savedFirst, int32_t x0, int32_t n);

// A row of a screening kernel table; key = bit_per_color (-1 ends the table).
struct ScreenKernelTableRow {
  int32_t key;
  ScreenKernel kernel8;  // for 8-bit levels
  ScreenKernel kernel16; // for 16-bit levels
};

inline constexpr int32_t kScreenKernelTableRows = 4; // keys 1, 2, 34 and the end row
// The general table, and the one for separation kinds 4 and 6 (the mono members): the scalar
// members, ready before any code runs.
extern const ScreenKernelTableRow* const kScreenKernelTable;
extern const ScreenKernelTableRow* const kScreenKernelTableMono;
// The same tables in one instruction set (the scalar ones when the set does not run here).
const ScreenKernelTableRow* ScreenKernelTableIn(KernelIsa isa, bool mono);

struct ScreenKernelPair {
  int32_t separationKind;
  int32_t levelSampleSize;
  ScreenKernel kernel8;  // set only for level sample size 1
  ScreenKernel kernel16; // set only for level sample size 2
};

// The pair for a separation kind (4 and 6 take the mono table), level sample size and
// bit_per_color, from the tables of the best set the processor runs; null without a row, without
// a kernel for the size, or without memory.
ScreenKernelPair* SelectScreenKernels(int32_t separationKind, int32_t levelSampleSize, int32_t bitPerColor,
                                      EnginePool* pool);

} // namespace halftone
