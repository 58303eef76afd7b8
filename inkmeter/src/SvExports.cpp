// The exported functions: each goes from the handle to the instance's call-order state and then
// to the dictionary or the calculator; every exception becomes the code it carries.
#include <memory>
#include <string>

#include "Except.h"
#include "InstanceImpl.h"
#include "Sorvel.h"
#include "ValueAccess.h"
#include "inkmeter/SvInterface.h"

namespace {

using sorvel::InstanceImpl;
using sorvel::Sorvel;
using sorvel::SorvelState;

// Keeps exceptions from crossing the exported interface: an Except gives its own code, anything
// else thrown gives SV_ERR_OTHER.
template <typename Fn>
SvResult Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const sorvel::Except& e) {
    return e.Code();
  } catch (...) {
    return SV_ERR_OTHER;
  }
}

using StateCall = uint32_t (SorvelState::*)(Sorvel&);

// The state moves before the work runs and stays moved when the work fails.
template <typename Work>
SvResult HandleCall(SvHandle h, StateCall call, Work&& work) {
  if (h == nullptr) return SV_ERR_ARGUMENT;
  Sorvel& instance = *static_cast<Sorvel*>(h);
  return Guarded([&]() -> SvResult {
    // The member pointer still dispatches virtually, so the current state object answers. A
    // refusal returns here, before the instance's data is touched.
    if (const SvResult allowed = (instance.State().*call)(instance); allowed != SV_OK) return allowed;
    return work(instance.Impl());
  });
}

// For calls whose whole effect is the state change.
SvResult NoWork(InstanceImpl&) { return SV_OK; }

} // namespace

SvResult SvCreateInstance(SvHandle* out, const char* resourcePath) {
  if (out == nullptr || resourcePath == nullptr) return SV_ERR_ARGUMENT;
  return Guarded([&]() -> SvResult {
    auto instance = std::make_unique<Sorvel>();
    // If building the data throws, the unique_ptr frees the half-made instance and the caller's
    // handle is left unwritten; it is stored only after everything has succeeded.
    instance->Attach(std::make_unique<InstanceImpl>(std::string(resourcePath)));
    *out = instance.release();
    return SV_OK;
  });
}

SvResult SvDeleteInstance(SvHandle h) {
  return Guarded([&]() -> SvResult {
    // Deleting null does nothing, so a null handle gives SV_OK here, unlike in the other handle
    // calls. No state is asked, so an instance can be deleted in the middle of a job or page.
    delete static_cast<Sorvel*>(h);
    return SV_OK;
  });
}

SvResult SvStartJob(SvHandle h) { return HandleCall(h, &SorvelState::StartJob, NoWork); }

SvResult SvEndJob(SvHandle h) {
  return HandleCall(h, &SorvelState::EndJob, [](InstanceImpl& impl) {
    // The instance is already back in Init when this runs.
    impl.calculator->EndJob();
    return SV_OK;
  });
}

SvResult SvStartPage(SvHandle h) { return HandleCall(h, &SorvelState::StartPage, NoWork); }

SvResult SvEndPage(SvHandle h) {
  return HandleCall(h, &SorvelState::EndPage, [](InstanceImpl& impl) {
    // By now the instance is in Job, or in RepMode when the page was part of a repeat.
    impl.calculator->EndPage();
    return SV_OK;
  });
}

SvResult SvStartRepeatMode(SvHandle h) { return HandleCall(h, &SorvelState::StartRepeatMode, NoWork); }

SvResult SvEndRepeatMode(SvHandle h) { return HandleCall(h, &SorvelState::EndRepeatMode, NoWork); }

SvResult SvSetValue(SvHandle h, SvParamId id, const void* data, int32_t num) {
  return HandleCall(h, &SorvelState::SetValue,
                    [&](InstanceImpl& impl) { return sorvel::SetValue(impl, id, data, num); });
}

SvResult SvGetValue(SvHandle h, SvParamId id, void* buf, int32_t* num) {
  return HandleCall(h, &SorvelState::GetValue, [&](InstanceImpl& impl) { return sorvel::GetValue(impl, id, buf, num); });
}

SvResult SvAddDotCount(SvHandle h, int32_t num, DotCountArray counts) {
  return HandleCall(h, &SorvelState::AddDotCount, [&](InstanceImpl& impl) {
    // Reached only in Page and RepPage, the two states that accept dot counts.
    impl.calculator->AddDotCount(num, counts);
    return SV_OK;
  });
}
