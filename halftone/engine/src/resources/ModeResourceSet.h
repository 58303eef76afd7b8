#pragma once
// The print-mode resource set of one job start: the mode table row of the job and every resource
// it names, loaded through one resource cache and closed again before the job start returns.
// Where the resource reader names its bytes' identity, the parsed set is shared by every instance
// that opens it from the same bytes and halftone record (SharedModeResources.cpp): the instance's
// set is then a view of the shared records, which its pool holds.
#include <cstdint>

#include "EngineInstance.h"
#include "EngineResources.h"
#include "ModeIndexTable.h"
#include "SelectionTable.h"

namespace halftone {

struct ModeResourceSet {
  ResourceCache* cache;
  ModeIndexTable* modeTable;
  SelectedModeRow* row;
  LutSetArray* lutSets;
  InkTableArray* inkTables[2]; // the second is optional
  CorrectionData* correction;  // optional
  DitherSetArray* ditherSets;
  SelectionTable* selection; // optional
  ModeTextCallbacks text;
  ParserCallbacks parse;
  EnginePool* pool;
  int32_t sharedRecords; // 1: the records are a shared set's, closing frees only this view
};

// Null on failure (codes recorded); `inkSet` receives the job's ink set.
ModeResourceSet* OpenResourceSet(InkSet** inkSet, const EngineHalftoneRecord& halftone,
                                 const EngineCallbackSet& callbacks, EnginePool* pool);
int32_t OpenModeTable(ModeResourceSet* set, const EngineHalftoneRecord& halftone);
int32_t LoadModeResources(ModeResourceSet* set, const EngineHalftoneRecord& halftone, const InkSet* inkSet);
// Frees the cache, the parsed table and every distinct record once; the first failing free ends it.
int32_t CloseResourceSet(ModeResourceSet* set);

// One entry serves every index when the array has exactly one; null otherwise out of range.
const LutSet* GetModeLutSet(const ModeResourceSet* set, int32_t index);
const InkTable* GetModeInkTable(const ModeResourceSet* set, int32_t which, int32_t index);
const CorrectionFlags* GetModeCorrection(const ModeResourceSet* set, int32_t index);
const CorrectionTable* GetModeCorrectionTable(const ModeResourceSet* set, int32_t index);

} // namespace halftone
