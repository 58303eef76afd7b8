#include "GeoEdgeJobController.h"
#include "JobControllerInterface.h"
#include "JobControllerVariants.h"
#include "MicroweaveStage.h"

namespace pipeline {

// The controllers of this library with its output stages; the geometric edge decorator converts
// its pages through one of them.
InstanceHooks LibraryInstanceHooks() {
  JobControllerFactory controllers = [](int32_t spoolType, const int32_t* value1610) {
    return CreateJobController(spoolType, value1610, &CreateOutputStage);
  };
  return {controllers, [controllers](const GeoEdgeRequest& request) { return CreateGeoEdgeController(request, controllers); }};
}

} // namespace pipeline
