#pragma once
// The print-mode index table: a CR LF text whose rows name, for one set of print conditions, the
// resources of the mode. ParseModeTable reads it; LookupModeRow picks the job's row.
#include <cstdint>

#include "EngineCallbackSet.h"
#include "EnginePool.h"
#include "EngineRecords.h"
#include "ResourceBytes.h"

namespace halftone {

inline constexpr int kModeTextColumn = 32;

struct ModeRow {
  int32_t cmmId;
  int32_t inkId;
  int32_t correctExeId;
  int32_t cSmbId;
  int32_t mSmbId;
  int32_t smbId;
  int32_t bSmbId;
  int32_t ditherId;
  int32_t vinfoId;
  char inkSet[kModeTextColumn];
  char micro[kModeTextColumn];
  int32_t halftoneIndex;
  int32_t mediaId;
  int32_t hRes;
  int32_t vRes;
  int32_t docTypeC; // its id in list C (output_type not 0)
  int32_t docTypeD; // its id in list D (output_type 0)
  int32_t subType;
  int32_t outBit;
  int32_t cDbg0;
  int32_t cDbg255;
  int32_t mDbg0;
  int32_t mDbg255;
};
static_assert(sizeof(ModeRow) == 148);

struct ModeIndexTable {
  ModeRow* rows;
  int32_t count;
};

struct SelectedModeRow {
  int32_t lutListId;
  int32_t inkId;
  int32_t correctExeId;
  int32_t inkTableListId;
  int32_t secondInkTableListId;
  int32_t ditherListId;
  int32_t vinfoListId;
  char inkSet[kModeTextColumn];
  char micro[kModeTextColumn];
  int32_t inkSetNumber;
  int32_t doubleGamma0;
  int32_t doubleGamma255;
};
static_assert(sizeof(SelectedModeRow) == 104);

// The string callbacks the text functions use.
struct ModeTextCallbacks {
  decltype(EngineCallbackSet::strcmpFn) strcmp;
  decltype(EngineCallbackSet::strcpyFn) strcpy;
  decltype(EngineCallbackSet::atoiFn) atoi;
  decltype(EngineCallbackSet::strlenFn) strlen;
};

// Null for a malformed text (a code recorded where the table has one).
ModeIndexTable* ParseModeTable(ResourceBytes text, EnginePool* pool, const ModeTextCallbacks& callbacks);
// The one row matching the job's conditions, or null (410051 none, 410052 several recorded).
SelectedModeRow* LookupModeRow(const ModeIndexTable* table, const EngineHalftoneRecord& halftone, EnginePool* pool,
                               const ModeTextCallbacks& callbacks);
// 0 or the pool's code.
int32_t FreeModeTable(ModeIndexTable* table, EnginePool* pool);

} // namespace halftone
