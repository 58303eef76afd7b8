#include "WeaveTestSupport.h"

namespace weavetest {
namespace {

// The recorder in use: the module entries are plain functions and find it here.
RecordingModules* current = nullptr;

template <uint32_t Module>
uint32_t Recorded(uint32_t call, weave::EngineRecord*, void* in, void* out) {
  if (current != nullptr && current->script) return current->script(Module, call, in, out);
  return 0;
}

void Record(void* context, uint32_t module, uint32_t call) {
  static_cast<RecordingModules*>(context)->calls.push_back({module, call});
}

} // namespace

RecordingModules::RecordingModules() {
  current = this;
  set_.entry[weave::kModuleCommandWriter] = Recorded<weave::kModuleCommandWriter>;
  set_.entry[weave::kModuleLineBuffer] = Recorded<weave::kModuleLineBuffer>;
  set_.entry[weave::kModulePassOutput] = Recorded<weave::kModulePassOutput>;
  set_.entry[weave::kModuleLogic] = Recorded<weave::kModuleLogic>;
  set_.entry[weave::kModuleMasks] = Recorded<weave::kModuleMasks>;
  set_.entry[weave::kModuleResource] = weave::WeaveResourceEntry;
  set_.entry[weave::kModuleCodec] = weave::WeaveCodecEntry;
  set_.recorder = Record;
  set_.recorderContext = this;
}

} // namespace weavetest
