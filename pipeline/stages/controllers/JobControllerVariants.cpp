/*
 * Chooses the job controller for a spool type and manages the stages of the standard one. The
 * output stage factory is passed into whichever controller is chosen. Initialize then supplies and
 * wires the halftone stage before the base class set-up runs, and DeleteStages drops it again.
 */
#include "JobControllerVariants.h"

#include <new>

#include "Ct3JobController.h"
#include "NormalHalftoneStage.h"
#include "StageMessages.h"

namespace pipeline {

namespace {
constexpr int32_t kSpoolConvertOnly = 2;
constexpr int32_t kSpoolCommandLanguage = 5;
} // namespace

StandardJobController::~StandardJobController() {
  // The band buffers first, then the stages: the halftone stage ends what instances are left.
  JobController::FreeBandBuffers();
}

void StandardJobController::DeleteStages() {
  halftone_.reset();
  if (!replacing_) output_.reset();
}

TrovResult StandardJobController::Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) {
  // A halftone stage that already exists is kept, so a repeated call only wires it again.
  if (halftone_ == nullptr) {
    halftone_.reset(new (std::nothrow) NormalHalftoneStage);
    if (halftone_ == nullptr) return TROV_ERR_MEMORY;
  }
  WireStage(*halftone_);
  return JobController::Initialize(spoolType, spoolFunction, userData);
}

std::unique_ptr<JobControllerInterface> CreateJobController(int32_t spoolType, const int32_t* value1610,
                                                            OutputStageFactory createOutputStage) {
  // The spool type wins over stacking: type 2 with a value of 3 still gets the standard
  // controller. Null, zero and negative values mean not stacked.
  const bool stacked = value1610 != nullptr && *value1610 > 0;
  if (spoolType == kSpoolConvertOnly) return std::make_unique<StandardJobController>(std::move(createOutputStage));
  if (spoolType == kSpoolCommandLanguage) return std::make_unique<Ct3JobController>(std::move(createOutputStage));
  if (stacked) return std::make_unique<StackedJobController>(std::move(createOutputStage));
  return std::make_unique<StandardJobController>(std::move(createOutputStage));
}

} // namespace pipeline
