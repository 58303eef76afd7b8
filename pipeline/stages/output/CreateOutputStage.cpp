/*
 * Picks the output stage for a spool type, with MicroweaveStage for all types other than 5, 6 and
 * 7, and turns running out of memory into a null pointer.
 */
#include <new>

#include "Ct3OutputStage.h"
#include "MicroweaveStage.h"
#include "RasterLineStage.h"

namespace pipeline {

std::unique_ptr<OutputStage> CreateOutputStage(int32_t spoolType, int32_t, const int32_t*) {
  try {
    if (spoolType == 5) return std::make_unique<Ct3OutputStage>();
    if (spoolType == 6) return std::make_unique<CallbackOutputStageD>();
    if (spoolType == 7) return std::make_unique<CallbackOutputStageU>();
    return std::make_unique<MicroweaveStage>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace pipeline
