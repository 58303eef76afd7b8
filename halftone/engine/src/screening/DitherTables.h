#pragma once
// Threshold tables for the screening and error-diffusion kernels, built from a job's dither set:
// one ScreenMatrix per ink (inks sharing a matrix share the record) and each ink's scaled matrix
// size, which the kernels use as the ink's tiling offset.
#include <cstdint>

#include "EngineRecords.h"
#include "EngineResources.h"
#include "ScreenMatrix.h"

namespace halftone {

inline constexpr int kDitherTableSlots = 64; // 32 first tables by ink index, 32 second ones

struct DitherTableSet {
  int32_t count; // inks that built a table of their own
  const ScreenMatrix* tables[kDitherTableSlots]; // shared between instances, never written
};

// Null when a matrix is missing or a cell lookup fails. `separationStage` is the job's
// separation stage; without one nothing is built.
DitherTableSet* BuildDitherTables(const DitherSet* set, const void* separationStage, int32_t outputKind,
                                  int32_t intentType, const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet,
                                  EnginePool* pool);
// Per ink {horizontal, vertical} matrix size through the vinfo table; {0, 0} beyond the inks.
MatrixOrigin* DitherSizes(const DitherSet* set, const InkSet* inkSet, EnginePool* pool);

} // namespace halftone
