#pragma once
// libinkmeter's eleven exports, bound from the path of internal value 312 (settings key AM), with
// the module instance made through them and the call state the ink consumption client keeps in
// step with its calls. The repeat-mode pair may be missing; the client treats that as success.
#include <array>
#include <cstdint>

#include "ModuleBinding.h"
#include "TrovErrors.h"
#include "inkmeter/SvInterface.h"

namespace pipeline {

using SvCreateInstanceFn = decltype(::SvCreateInstance);
using SvDeleteInstanceFn = decltype(::SvDeleteInstance);
using SvStartJobFn = decltype(::SvStartJob);
using SvEndJobFn = decltype(::SvEndJob);
using SvStartPageFn = decltype(::SvStartPage);
using SvEndPageFn = decltype(::SvEndPage);
using SvSetValueFn = decltype(::SvSetValue);
using SvGetValueFn = decltype(::SvGetValue);
using SvAddDotCountFn = decltype(::SvAddDotCount);
using SvStartRepeatModeFn = decltype(::SvStartRepeatMode);
using SvEndRepeatModeFn = decltype(::SvEndRepeatMode);

#define TROV_INKMETER_ENTRIES(X)                                                                     \
  X(SvCreateInstance, true) X(SvDeleteInstance, true) X(SvStartJob, true) X(SvEndJob, true)          \
  X(SvStartPage, true) X(SvEndPage, true) X(SvSetValue, true) X(SvGetValue, true)                    \
  X(SvAddDotCount, true) X(SvStartRepeatMode, false) X(SvEndRepeatMode, false)

// Call states of the module instance.
enum InkCallState : int32_t {
  kInkNoInstance = 0, // none yet, or deleted
  kInkCreated = 1,
  kInkJobStarted = 2,
  kInkPageStarted = 3,
  kInkPageEnded = 4,
  kInkJobEnded = 5,
};

class InkConsumptionModuleBinding final : public ModuleBinding {
public:
#define TROV_ENTRY_INDEX(name, required) k##name,
  enum Entry : size_t { TROV_INKMETER_ENTRIES(TROV_ENTRY_INDEX) kEntryCount };
#undef TROV_ENTRY_INDEX
  static const std::array<ModuleEntryName, kEntryCount> kEntryNames;

  explicit InkConsumptionModuleBinding(const char* path) : ModuleBinding(path, kEntryNames, slots_) {}

#define TROV_ENTRY_GETTER(name, required) \
  name##Fn* name() const { return EntryAs<name##Fn>(k##name); }
  TROV_INKMETER_ENTRIES(TROV_ENTRY_GETTER)
#undef TROV_ENTRY_GETTER

  // SvDeleteInstance of the instance: TROV_ERR_INTERNAL (nothing changed) when the entry is
  // missing or fails; else the instance is gone and the call state 0.
  TrovResult DeleteInstance();
  // Ends repeat mode first when it is on (clearing the flag only when that succeeded, its failure
  // not reported), then SvEndJob: TROV_ERR_INTERNAL (state unchanged) when missing or failing,
  // else the call state becomes 5.
  TrovResult EndJob();

  SvHandle Instance() const { return instance_; }
  // Where SvCreateInstance puts the new instance.
  SvHandle* InstanceSlot() { return &instance_; }
  int32_t CallState() const { return callState_; }
  void SetCallState(int32_t state) { callState_ = state; }
  int32_t RepeatFlag() const { return repeatFlag_; }
  void SetRepeatFlag(int32_t flag) { repeatFlag_ = flag; }

private:
  std::array<void*, kEntryCount> slots_{};
  SvHandle instance_ = nullptr;
  int32_t callState_ = kInkNoInstance;
  int32_t repeatFlag_ = 0;
};

} // namespace pipeline
