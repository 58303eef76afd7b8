// The modules that later parts of the engine fill in stand here as stubs with the shared
// dispatcher form: every slot answers 0 and leaves its out record as the caller set it.
#include "EngineRecord.h"
#include "LineBuffer.h"
#include "LogicSequencer.h"
#include "ModuleDispatch.h"
#include "ModuleRecords.h"
#include "WeaveCodes.h"
#include "WeaveCodec.h"
#include "WeaveResource.h"

namespace weave {
namespace {

template <uint32_t Module, size_t InternalCount>
uint32_t StubEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  static constexpr ModuleTables<InternalCount> kEmpty{};
  return Dispatch(Module, kEmpty, call, engine, in, out);
}

// Until the pass output lands, its stand-in prints nothing but reports every ready pass printed
// and releases the lines the logic calls complete, so that a job runs to its page end instead of
// asking for the same pass forever.
uint32_t PassOutputStandIn(uint32_t call, EngineRecord* engine, void* in, void* out) {
  if (engine == nullptr) return ModuleCode(kModulePassOutput, 0x0102);
  if (call != (kInternalCall | kPassEmit) && call != (kInternalCall | kPassRelease)) {
    return StubEntry<kModulePassOutput, 8>(call, engine, in, out);
  }
  if (call == (kInternalCall | kPassEmit)) {
    if (uint32_t code = WeaveLogicEntry(kLogicPassDone, engine, nullptr, nullptr)) return code;
  }
  int32_t complete = -1;
  ModuleQuery query{4, nullptr};
  if (uint32_t code = WeaveLogicEntry(kLogicInfo, engine, &query, &complete)) return code;
  return complete < 0 ? kOk : LineBufferEntry(kBufferReleaseLines, engine, &complete, nullptr);
}

constexpr ModuleSet kDefaultModules = {
    {
        nullptr,
        nullptr,
        nullptr,
        StubEntry<kModuleCommandWriter, 15>,
        nullptr,
        LineBufferEntry,
        PassOutputStandIn,
        WeaveLogicEntry,
        WeaveResourceEntry,
        StubEntry<kModuleMasks, 4>,
        WeaveCodecEntry,
    },
    nullptr,
    nullptr,
};

} // namespace

const ModuleSet& DefaultModuleSet() { return kDefaultModules; }

} // namespace weave
