#include "JobControllerInterface.h"

namespace pipeline {

// The job controllers are not part of this library yet: creation ends at its controller step.
InstanceHooks LibraryInstanceHooks() {
  return {[](int32_t, const int32_t*) { return std::unique_ptr<JobControllerInterface>(); },
          [](const GeoEdgeRequest&) { return std::unique_ptr<GeoEdgeControllerInterface>(); }};
}

} // namespace pipeline
