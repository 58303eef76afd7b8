#pragma once
// The toning conversion (separation kind 17): the container's toning table ("abwp", "ctcn",
// "inkd") checked against the ink set, tuned by the job's abwp_adj (tone curves, colour-circle
// tint, total-ink limit), and handed to the band path as a toning chain.
#include <cstdint>

#include "ColorChain.h"
#include "EnginePool.h"
#include "EngineRecords.h"
#include "EngineResources.h"
#include "InkSet.h"
#include "JobTables.h"

namespace halftone {

inline constexpr int32_t kToningMaxRows = 256;
inline constexpr int32_t kToningFullScale = 65280;

struct ToningTable {
  int32_t* values; // rows x channels
  int32_t rows;    // 1..256
  int32_t levels[kToningMaxRows]; // the "abwp" level table, -1 after the last
  int32_t channels;
  int32_t one;
  int32_t gamma;     // the container's toning gamma
  int32_t inkLimit;  // "inkd" for ink code 20; -1 when below 1 (no limit)
  int32_t fullScale; // 65280
  int32_t curveType; // "ctcn" curve type 1 or 2; -1 when negative or absent
  int32_t curvePoints;
  int32_t curveX[3][6];
  int32_t curveValue[3][6];
  int32_t codeChannel[5]; // the channel of toning codes 1..5, -1 when absent
};

// The table (its values in a pool block of their own) or null: inks that do not match the
// "abwp" channel codes one to one, only one of codes 4 and 5, a section missing, a full scale
// other than 65280, rows outside 1..256 or no memory.
ToningTable* BuildToningTable(const LutSet* set, const InkSet* inkSet, EnginePool* pool);
void FreeToningTable(ToningTable* table, EnginePool* pool);

// 0 done, 1 refused (an adjustment out of range, a curve type other than 1 or 2, a negative
// tint factor, codes 1..3 missing for a tint, or no memory).
int32_t ApplyToningAdjust(ToningTable* table, const AbwpAdjust& adjust, EnginePool* pool);

// The toning chain (a pool block) or null; the caller reports 710033. The adjustment runs only
// for an adjustable conversion with an abwp_adj given.
ToningChain* BuildToningChain(const LutSet* set, int32_t lutKind, const ColorConversion& conversion,
                              const ChainStageRecord* stage, const AbwpAdjust* adjust, const InkSet* inkSet,
                              EnginePool* pool);

} // namespace halftone
