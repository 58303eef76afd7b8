#pragma once
// The dispatch tables of the separation families with 16-bit ink planes: SepCmyk16 (4-channel
// input) and SepRgb16 (3-channel input), read with PickKernelRow like the 8-bit tables.
#include <cstdint>

#include "KernelDispatch.h"

namespace halftone {

inline constexpr int32_t kSepCmyk16FirstInkCount = 4;
inline constexpr int32_t kSepCmyk16LastInkCount = 16; // rows 4..16
inline constexpr int32_t kSepRgb16LastInkCount = 16;  // rows 1 and 4..16

// Main {SingleRow, TwoRow, Scaled}, auxiliary {TwoRowAux, TwoRowAux, KernelNoOp}. The auxiliary
// members read a user colour table of 16-bit values, ceil(N / 2) words per entry.
extern const KernelDispatchTable kSepCmyk16MainTable;
extern const KernelDispatchTable kSepCmyk16AuxTable;
extern const KernelDispatchTable kSepRgb16MainTable;
extern const KernelDispatchTable kSepRgb16AuxTable;

} // namespace halftone
