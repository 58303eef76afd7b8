#pragma once
// The controllers the factory hands out. The standard one owns a normal halftone stage, the
// stacked one a stacked halftone stage; the command-language one (Ct3JobController.h) either of
// them, with the command-language output stage.
#include <cstdint>
#include <memory>

#include "JobController.h"

namespace pipeline {

class StandardJobController : public JobController {
public:
  using JobController::JobController;
  ~StandardJobController() override;
  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  // Deletes both stages (the output stage stays with a controller under replacement).
  void FreeBandBuffers() override { DeleteStages(); }
  void DeleteStages();
};

class StackedJobController : public StandardJobController {
public:
  using StandardJobController::StandardJobController;
  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  TrovResult CreateHalftoneStage() override { return TROV_OK; }
  // Defined in StackedJobController.cpp: the stacked stage's page, job and flush flow.
  TrovResult StartPage(CPRTInfoSet* pageRecords) override;
  TrovResult EndPage(int32_t terminate) override;
  TrovResult EndJob() override;
  TrovResult Terminate() override;
  TrovResult FlushPage() override;
};

// value1610: the first element of internal value 1610, or null.
std::unique_ptr<JobControllerInterface> CreateJobController(int32_t spoolType, const int32_t* value1610,
                                                            OutputStageFactory createOutputStage);

} // namespace pipeline
