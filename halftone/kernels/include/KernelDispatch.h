#pragma once
// The dispatch tables of the CMYK 8-bit separation families and the pick of a job's kernel pair.
#include <cstdint>

#include "KernelIsa.h"
#include "SeparationKernel.h"

namespace halftone {

// One ink count's members; inkCount -1 ends a table. A null pointer: no member for that case.
struct KernelDispatchRow {
  int32_t inkCount;
  SeparationKernel singleRow; // whole even factor, both input rows one row
  SeparationKernel twoRow;    // two distinct rows, or an odd factor
  SeparationKernel scaled;    // a ratio factor (above 65536)
};

// A table: rows in ascending ink count, ended by {-1, null, null, null}.
using KernelDispatchTable = const KernelDispatchRow*;

inline constexpr int32_t kSepCmyk8FirstInkCount = 4;
inline constexpr int32_t kSepCmyk8LastInkCount = 16;
inline constexpr int32_t kSepCmyk8BlankLastInkCount = 12;

// SepCmyk8: rows 4..16, main {SingleRow, TwoRow, Scaled}, auxiliary {TwoRowAux, TwoRowAux, KernelNoOp}.
// SepCmyk8Blank: rows 4..12, main {SingleRow, TwoRow, KernelNoOp}, auxiliary as SepCmyk8's.
// These (and the other families' k...Table constants) hold the scalar members, ready before any
// code runs; a job takes its family's tables from SeparationTables.
extern const KernelDispatchTable kSepCmyk8MainTable;
extern const KernelDispatchTable kSepCmyk8AuxTable;
extern const KernelDispatchTable kSepCmyk8BlankMainTable;
extern const KernelDispatchTable kSepCmyk8BlankAuxTable;

enum class SeparationFamily {
  Cmyk8,
  Cmyk8Blank,
  Cmyk8Thresh,
  Cmyk8ThreshBlank,
  Cmyk16,
  Rgb8,
  Rgb8Special, // main only: the special-ink table (its auxiliary pair is Rgb8's)
  Rgb8Thresh,
  Rgb16,
};
inline constexpr int32_t kSeparationFamilyCount = 9;

// A family's main and auxiliary tables in one instruction set; a set that does not run here gives
// the scalar members. Every set's tables come from the same list of members.
struct FamilyTablePair {
  KernelDispatchTable main;
  KernelDispatchTable aux;
};
FamilyTablePair SeparationTables(SeparationFamily family, KernelIsa isa);

// Clears pair, finds the row of inkCount and fills pair[0] (distinct rows) and pair[1] (one
// row) by the factor: above 65536 both the third pointer, odd both the second, even the second
// and the first. 0 when both entries are set; 1 without a row, a table or a member.
int32_t PickKernelRow(SeparationKernel pair[2], int32_t inkCount, int32_t factor, KernelDispatchTable table);

} // namespace halftone
