// The stacked job controller: owns a stacked halftone stage (engine-1 pass only) and ends each
// page by draining the lines the base instances hold back, without the stage's EndPage.
#include <algorithm>
#include <new>

#include "CPRTInfoSet.h"
#include "JobControllerVariants.h"
#include "StackedHalftoneStage.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

// Builds the stage when a job is initialised, readies stage and output when a page starts, and
// pushes out held lines when it ends. StartPage prepares the output, starts the stage, then passes
// the stage's ink order to the output's own page start, so these steps depend on their order.
// EndPage goes through FlushPage first, so held lines reach the output before its page is closed.
// EndJob and Terminate leave the output alone while replacing_ is set.
TrovResult StackedJobController::Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) {
  halftone_.reset();
  halftone_.reset(new (std::nothrow) StackedHalftoneStage(1, 0));
  if (halftone_ == nullptr) return TROV_ERR_MEMORY;
  WireStage(*halftone_);
  return JobController::Initialize(spoolType, spoolFunction, userData);
}

// The default page start, without the halftone input dumps.
TrovResult StackedJobController::StartPage(CPRTInfoSet* records) {
  if (records == nullptr) {
    Report(msg::kPageBaseInfoNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (TrovResult r = StartLayerPage(records); r != TROV_OK) return r;
  if (output_ == nullptr) return TROV_ERR_INTERNAL;
  if (TrovResult r = output_->PreparePage(records); r != TROV_OK) return r;
  records_ = records;
  // The result of the read is ignored, so a read that stores nothing leaves the mode at 0.
  pageMode_ = 0;
  ReadStageInt(store_, paramid::kPageMode, &pageMode_);
  if (TrovResult r = CheckPage(*records); r != TROV_OK) return r;
  previousBottom_ = 0;
  lastBottom_ = 0;
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL;
  halftone_->SetPageRecords(records);
  if (TrovResult r = halftone_->StartPage(records, pageMode_); r != TROV_OK) return r;
  int32_t inkNum = 0;
  std::array<int32_t, kStageInkMax> inks{};
  std::array<uint8_t, kStageInkMax> bytes{};
  if (TrovResult r = halftone_->GetInkOrder(&inkNum, inks.data(), bytes.data(), 0, nullptr); r != TROV_OK) return r;
  if (TrovResult r = output_->StartPage(records, inkNum, inks.data(), bytes.data(), 0, pageMode_); r != TROV_OK)
    return r;
  SetValueChanged(0);
  dumpCount_ = 0;
  try {
    // A negative imageNum counts as 0, since the cast would otherwise turn it into a huge size.
    ditherStates_.assign(static_cast<size_t>(std::max(records->imageNum, 0)), kDitherStart);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult StackedJobController::FlushPage() {
  // The lines the colour-edge detector held back go out first: the stage's own flush below
  // reuses the band outputs they sit in.
  if (halftone_ != nullptr) {
    if (TrovResult r = halftone_->DetectEdgeFlush(); r != TROV_OK) return r;
    HalftoneBandResult& held = halftone_->GetBandResult();
    // Lines pending in the output call for OutputResult even when the detector gave no rows.
    if (held.lineNum > 0 || (output_ != nullptr && output_->HasPendingLines()))
      if (TrovResult r = OutputResult(held, 1); r != TROV_OK) return r;
  }
  // Without a first instance the stage's own flush is skipped and the page still ends normally.
  if (halftone_ == nullptr || halftone_->GetInstance(0, 0) == nullptr) return TROV_OK;
  // The module bits are added to the error code to tell a halftone failure from one in the output.
  if (TrovResult r = halftone_->FlushPage(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  HalftoneBandResult& result = halftone_->GetBandResult();
  if (result.lineNum <= 0) return TROV_OK;
  if (output_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_OUTPUT;
  if (TrovResult r = output_->OutputBand(result, halftone_->OutputInkCount(), halftone_->OutputInks(), 0); r != TROV_OK)
    return r | TROV_MODULE_OUTPUT;
  return TROV_OK;
}

TrovResult StackedJobController::EndPage(int32_t terminate) {
  if (TrovResult r = FlushPage(); r != TROV_OK) return r;
  if (output_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_OUTPUT;
  if (TrovResult r = output_->EndPage(terminate, pageMode_); r != TROV_OK) return r | TROV_MODULE_OUTPUT;
  return TROV_OK;
}

TrovResult StackedJobController::EndJob() {
  // A failure here is dropped so that the stage still gets its EndJob.
  if (!replacing_ && output_ != nullptr) (void)output_->EndJob();
  if (halftone_ == nullptr) return TROV_OK;
  if (TrovResult r = halftone_->EndJob(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return TROV_OK;
}

TrovResult StackedJobController::Terminate() {
  if (halftone_ != nullptr) halftone_->ReleaseAll();
  TrovResult result = TROV_OK;
  // The output's result is held back until the band buffers are freed, so a failing Terminate does
  // not leave them behind.
  if (!replacing_ && output_ != nullptr) result = output_->Terminate();
  FreeBandBuffers();
  return result;
}

} // namespace pipeline
