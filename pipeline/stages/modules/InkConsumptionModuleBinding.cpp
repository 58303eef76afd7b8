/*
 * Builds the table of export names from the entry list and ends the module's job and instance
 * through the bound entries.
 */
#include "InkConsumptionModuleBinding.h"

namespace pipeline {

#define TROV_ENTRY_NAME(name, required) ModuleEntryName{#name, required},
const std::array<ModuleEntryName, InkConsumptionModuleBinding::kEntryCount>
    InkConsumptionModuleBinding::kEntryNames = {TROV_INKMETER_ENTRIES(TROV_ENTRY_NAME)};
#undef TROV_ENTRY_NAME

TrovResult InkConsumptionModuleBinding::DeleteInstance() {
  SvDeleteInstanceFn* remove = SvDeleteInstance();
  if (remove == nullptr || remove(instance_) != SV_OK) return TROV_ERR_INTERNAL;
  // Cleared only after the module reported success, so a failed delete keeps the handle and can be
  // tried again.
  instance_ = nullptr;
  callState_ = kInkNoInstance;
  return TROV_OK;
}

TrovResult InkConsumptionModuleBinding::EndJob() {
  if (repeatFlag_ != 0) {
    SvEndRepeatModeFn* endRepeat = SvEndRepeatMode();
    if (endRepeat != nullptr && endRepeat(instance_) == SV_OK) repeatFlag_ = 0;
  }
  // Runs even when repeat mode could not be ended.
  SvEndJobFn* endJob = SvEndJob();
  if (endJob == nullptr || endJob(instance_) != SV_OK) return TROV_ERR_INTERNAL;
  callState_ = kInkJobEnded;
  return TROV_OK;
}

} // namespace pipeline
