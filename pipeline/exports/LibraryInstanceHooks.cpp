#include "JobControllerInterface.h"
#include "JobControllerVariants.h"
#include "MicroweaveStage.h"

namespace pipeline {

// The controllers of this library with its output stages; no page gets edge processing.
InstanceHooks LibraryInstanceHooks() {
  return {[](int32_t spoolType, const int32_t* value1610) { return CreateJobController(spoolType, value1610, &CreateOutputStage); },
          [](const GeoEdgeRequest&) { return std::unique_ptr<GeoEdgeControllerInterface>(); }};
}

} // namespace pipeline
