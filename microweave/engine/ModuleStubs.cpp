// The modules that later parts of the engine fill in stand here as stubs with the shared
// dispatcher form: every slot answers 0 and leaves its out record as the caller set it.
#include "EngineRecord.h"
#include "ModuleDispatch.h"
#include "WeaveCodec.h"
#include "WeaveResource.h"

namespace weave {
namespace {

template <uint32_t Module, size_t InternalCount>
uint32_t StubEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  static constexpr ModuleTables<InternalCount> kEmpty{};
  return Dispatch(Module, kEmpty, call, engine, in, out);
}

constexpr ModuleSet kDefaultModules = {
    {
        nullptr,
        nullptr,
        nullptr,
        StubEntry<kModuleCommandWriter, 15>,
        nullptr,
        StubEntry<kModuleLineBuffer, 5>,
        StubEntry<kModulePassOutput, 8>,
        StubEntry<kModuleLogic, 4>,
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
