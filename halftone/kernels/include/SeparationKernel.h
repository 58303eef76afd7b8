#pragma once
// The one signature every separation kernel has. A kernel turns one band line pair of CMYK
// input into the band's 8-bit ink planes; it returns nothing and the caller checks the
// arguments before the call (the kernels trust them, except for the recorded-span test).
#include <cstdint>

namespace halftone {

struct BandBuffer;
struct PreparedLut;

// luts: the 64 class LUT records (entry 0 general, entry 1 class 1); auxTable: the user colour
// table or null; rows: address of a cell holding the 8-entry row table (channels 0-3 of input
// row 0, then of row 1), which the kernel advances in place; attributeRows: the two attribute
// row pointers, read through copies; pixelOffset and intentOffset count samples and bytes
// between pixels; the input pixels are firstPixel .. endPixel - 1.
using SeparationKernel = void (*)(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band,
                                  uint32_t seed, int32_t pixelOffset, int32_t elementSize, int32_t factor,
                                  const uint8_t*** rows, const uint8_t* const* attributeRows, int32_t intentOffset,
                                  int32_t firstPixel, int32_t endPixel);

// Stands in the table slots that have no member: reads nothing and writes nothing.
void KernelNoOp(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band, uint32_t seed,
                int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel, int32_t endPixel);

} // namespace halftone
