#pragma once
// The job API with a chosen set of modules (tests put recording modules in place of the ones
// that do not exist yet). The set is taken at CreateJob and kept for the job's life.
#include <cstdint>

#include "EngineRecord.h"

namespace weave {

uint32_t WeaveJobApiWith(const ModuleSet& modules, uint32_t call, WeaveJob* job, void* in);

} // namespace weave
