#pragma once
// The two ways a job start opens its print-mode resource set: parsed by the instance itself, or
// taken from the set parsed once for every instance that reads the same resource bytes.
#include <memory>

#include "ModeResourceSet.h"

namespace halftone {

// The instance's own parse through its resource cache, as OpenResourceSet specifies it.
ModeResourceSet* ParseResourceSet(InkSet** inkSet, const EngineHalftoneRecord& halftone,
                                  const EngineCallbackSet& callbacks, EnginePool* pool);
// The set parsed from the bytes `identity` stands for: a view of the shared records in `pool`,
// which holds them; null (codes recorded) where the parse fails.
ModeResourceSet* OpenSharedResourceSet(InkSet** inkSet, const EngineHalftoneRecord& halftone,
                                       const EngineCallbackSet& callbacks, EnginePool* pool,
                                       std::shared_ptr<const void> identity);

} // namespace halftone
