#pragma once
// The dispatch tables of the RGB 8-bit separation families (3-channel input, 8-bit ink planes),
// read with PickKernelRow like the CMYK tables.
#include <cstdint>

#include "KernelDispatch.h"

namespace halftone {

inline constexpr int32_t kSepRgb8LastInkCount = 16;      // rows 1 and 4..16
inline constexpr int32_t kSepRgb8SpecialLastInkCount = 12; // rows 1 and 4..12
inline constexpr int32_t kSepRgb8ThreshLastInkCount = 12; // rows 4..12 after a null row for 1

// SpecialInkSettings::mode values the special-ink members act on: which planes receive ink values.
inline constexpr int32_t kSpecialModeOnlySpecial = 0;
inline constexpr int32_t kSpecialModeAllButSpecial = 1;
inline constexpr int32_t kSpecialModeAll = 2;
inline constexpr int32_t kSpecialInkPlaneCount = 32; // entries of the per-plane limit arrays

// SepRgb8: main {SingleRow, TwoRow, Scaled}, auxiliary {TwoRowAux, TwoRowAux, KernelNoOp}.
extern const KernelDispatchTable kSepRgb8MainTable;
extern const KernelDispatchTable kSepRgb8AuxTable;
// SepRgb8Special: {SingleRow, TwoRow, KernelNoOp}; its members take the job's SpecialInkSettings
// as their auxiliary argument. Its auxiliary pair is the plain family's.
extern const KernelDispatchTable kSepRgb8SpecialTable;
// SepRgb8Thresh: the planes 0 and 2 threshold substitution; its first row (1 ink) has no members.
extern const KernelDispatchTable kSepRgb8ThreshMainTable;
extern const KernelDispatchTable kSepRgb8ThreshAuxTable;

} // namespace halftone
