#pragma once
// Engine module 7: the weave logic. It decides, pass after pass, where the head stands and which
// raster line every nozzle prints, and tells the job API after every change whether a pass is
// ready, more lines are needed or the page is done.
#include <cstdint>

#include "EngineRecord.h"
#include "LogicState.h"

namespace weave {

enum LogicCall : uint32_t {
  kLogicStep = kInternalCall | 0,
  kLogicInfo = kInternalCall | 1,
  kLogicRasterUpdate = kInternalCall | 2,
  kLogicPassDone = kInternalCall | 3,
};

uint32_t WeaveLogicEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

} // namespace weave
