#pragma once
// The selection table ("HL<c", id 991): two name lists and rows that map two key bytes and two
// names to the level block of a print mode.
#include <cstdint>

#include "EnginePool.h"
#include "InkSet.h"
#include "ResourceBlock.h"

namespace halftone {

inline constexpr int32_t kSelectionTableId = 991;

struct SelectionTable {
  ResourceBytes bytes;
  uint32_t listA; // offsets from the resource start
  uint32_t listB;
  uint32_t rows;
  int32_t kind; // 1 for format 2, 2 for format 3
};

// A level block inside the table: its bytes from `offset` to the resource's end.
struct SelectionBlock {
  ResourceBytes bytes;
  uint32_t offset;
};

struct SelectionLevelValues {
  int32_t count;
  int32_t values[4];
};

// Null (code recorded) when the bytes are no valid table.
SelectionTable* LoadSelectionTable(ResourceBytes bytes, StrncmpFunc strncmp, EnginePool* pool);
// The level block of the first row matching the keys and the names' values; false when none.
bool SelectionTableLookup(const SelectionTable* table, int32_t key, int32_t key2, const char* nameA,
                          const char* nameB, StrncmpFunc strncmp, SelectionBlock& block);
// The level values of ink `inkCode` at `levelIndex` (elements of 255 / 65535 skipped); an empty
// result for an ink without levels or a block too short (470057) or malformed (470056).
void SelectionLevels(SelectionLevelValues& out, const SelectionBlock& block, int32_t inkCode, int32_t levelIndex,
                     int32_t elementSize, const InkSet* inkSet);

} // namespace halftone
