// Engine module 9: the weave masks.
#include "WeaveMasks.h"

#include "EngineMemory.h"
#include "ModuleDispatch.h"
#include "WeaveCodes.h"

namespace weave {

namespace mc = maskcode;

namespace {

uint32_t Query(EngineRecord* engine, void* in, void* out) {
  if (in == nullptr) return mc::kQueryNoIn;
  if (out == nullptr) return mc::kQueryNoOut;
  const auto& q = *static_cast<const MaskQueryRequest*>(in);
  switch (q.id) {
    case kMaskQueryBuffers: *static_cast<const MaskBufferList**>(out) = nullptr; return kOk;
    case kMaskQueryWidest:
    case kMaskQueryGroup0Count: *static_cast<int16_t*>(out) = 0; return kOk;
    case kMaskQueryMostRows: *static_cast<int32_t*>(out) = 0; return kOk;
    default: (void)engine; return mc::kQueryId;
  }
}

constexpr ModuleTables<5> kTables = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {Query, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

uint32_t WeaveMasksEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return Dispatch(kModuleMasks, kTables, call, engine, in, out);
}

} // namespace weave
