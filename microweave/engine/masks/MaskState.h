#pragma once
// The weave masks' job state: pattern groups with their descriptors and buffers, the layout
// tables that place groups 1 and 3 in the composite, and the work buffers.
#include <cstdint>

#include "EngineRecord.h"
#include "WeaveItems.h"
#include "WeaveMasks.h"

namespace weave {

inline constexpr uint16_t kCompositeType = 32869;
inline constexpr uint16_t kFixedPairType = 32969;
inline constexpr int16_t kFixedPairWidth = 64;

struct MaskDescriptor {
  uint16_t type;
  uint8_t doubled;
  int16_t width;
  int32_t height;
  int32_t key1, key2;
  uint8_t ownsData;
  uint8_t hasDuty;
  uint8_t hasExtra;
  const MaskPattern* pattern;
  const MaskPatternData* data; // item 18 entry
  uint8_t* rowTable;           // 3 (101/102) or 2 (201/202) bytes per row, expanded from runs when needed
  uint8_t ownsRowTable;
};

struct MaskLayoutEntry {
  uint16_t buffer; // in group 0
  uint16_t width;
  uint16_t stride;
  int32_t rows;
  int32_t first[3];
};

struct MaskGroupState {
  uint16_t count;
  MaskDescriptor* descriptors;
  MaskBufferList list;
  MaskLayoutEntry* layout; // groups 0, 1, 3
};

struct WeaveMasksState {
  EngineRecord* engine;
  uint8_t hasKind1, hasKind1Or2, hasKind2;
  uint8_t twoBits;
  uint16_t kind0Count;
  int16_t compositeWidth;
  int32_t compositeHalfRows;
  MaskGroupState groups[4];
  const MaskPatternTable* table;
  const MaskGroup* source[3]; // item 17's group of each kind
  const MaskTileRecord* tile;
  MaskBufferList work;
  MaskBufferList empty;
};

// Fills every pattern buffer that owns its data, then the fixed pair and the composite.
uint32_t BuildMaskPatterns(WeaveMasksState& s);

} // namespace weave
