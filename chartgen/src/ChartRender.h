#pragma once
// The second half of a run: the controller, the resolution checks, the pipeline job and the
// clean-up. Gives the exit code.
#include <cstdint>
#include <memory>

#include "ChartRun.h"
#include "DovricController.h"

namespace chartgen {

// The controller for htm2_control_type after printing which one it is; null (after "Unknown
// htm2_control_type.\n") for a type without one.
std::unique_ptr<IDovricController> MakeController(int32_t controlType);

// Drives the controller through the job: 0, or -3 after the message of the failing step.
int32_t DriveController(IDovricController& controller, ChartRun& run);

// Steps from the controller to the exit code, for a run whose chart was composed.
int32_t RenderChart(ChartRun& run);

// Frees what a run holds, on every ending but an assertion.
void ReleaseRun(ChartRun& run);

} // namespace chartgen
