#include "JobControllerInterface.h"
#include "JobControllerVariants.h"

namespace pipeline {

// The controllers of this library. No output stage is part of it yet, so a controller's
// Initialize ends at its output stage; no page gets edge processing.
InstanceHooks LibraryInstanceHooks() {
  return {[](int32_t spoolType, const int32_t* value1610) { return CreateJobController(spoolType, value1610, {}); },
          [](const GeoEdgeRequest&) { return std::unique_ptr<GeoEdgeControllerInterface>(); }};
}

} // namespace pipeline
