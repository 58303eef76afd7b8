#pragma once
// The dispatch tables of the CMYK 8-bit threshold families: the SepCmyk8 and SepCmyk8Blank
// members with the threshold step on ink 0 and ink 2, for 4 to 12 inks.
#include <cstdint>

#include "KernelDispatch.h"

namespace halftone {

inline constexpr int32_t kSepCmyk8ThreshFirstInkCount = 4;
inline constexpr int32_t kSepCmyk8ThreshLastInkCount = 12;

// SepCmyk8Thresh: main {SingleRow, TwoRow, Scaled}, auxiliary {TwoRowAux, TwoRowAux, KernelNoOp}.
// SepCmyk8ThreshBlank: main {SingleRow, TwoRow, KernelNoOp}, auxiliary as SepCmyk8Thresh's.
extern const KernelDispatchTable kSepCmyk8ThreshMainTable;
extern const KernelDispatchTable kSepCmyk8ThreshAuxTable;
extern const KernelDispatchTable kSepCmyk8ThreshBlankMainTable;
extern const KernelDispatchTable kSepCmyk8ThreshBlankAuxTable;

} // namespace halftone
