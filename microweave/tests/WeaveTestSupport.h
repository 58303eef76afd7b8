#pragma once
// Test helpers: the system functions of a job, a weave resource loaded outside a job, and a
// module set whose later modules record their calls and answer as a test scripts them.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineRecord.h"
#include "WeaveCodec.h"
#include "WeaveResource.h"

namespace weavetest {

inline void* TestMalloc(size_t size) { return std::malloc(size); }
inline void TestFree(void* p) { std::free(p); }
inline void* TestMemcpy(void* to, const void* from, size_t n) { return std::memcpy(to, from, n); }
inline void* TestMemset(void* to, int v, size_t n) { return std::memset(to, v, n); }
inline int32_t TestSend(void*, int32_t, void*) { return 1; }
inline int32_t TestRequest(void*, int32_t, void*) { return 1; }

inline const weave::CommonFunctions kMemory = {TestMalloc, TestFree, TestMemcpy, TestMemset};
inline const weave::CallbackFunctions kCallbacks = {nullptr, TestSend, nullptr, TestRequest};

// The resource and codec modules of one job, with the job's unit and paper source.
class ResourceHarness {
public:
  explicit ResourceHarness(uint32_t unit = 0, uint32_t paper = 0) {
    common_.unit_no = unit;
    common_.paper_source = paper;
    weave::WeaveCodecEntry(weave::kSlotCreate, &engine_, nullptr, nullptr);
    weave::WeaveResourceEntry(weave::kSlotCreate, &engine_, nullptr, nullptr);
  }
  ~ResourceHarness() {
    weave::WeaveResourceEntry(weave::kSlotDestroy, &engine_, nullptr, nullptr);
    weave::WeaveCodecEntry(weave::kSlotDestroy, &engine_, nullptr, nullptr);
  }
  ResourceHarness(const ResourceHarness&) = delete;
  ResourceHarness& operator=(const ResourceHarness&) = delete;

  uint32_t Load(const std::vector<uint8_t>& blob, const uint8_t* id = nullptr) {
    weave::LoadRequest request{blob.data(), id, static_cast<uint32_t>(blob.size())};
    return weave::WeaveResourceEntry(weave::kResourceLoad, &engine_, &request, nullptr);
  }
  uint32_t Defaults(const weave::DefaultsRecord& defaults) {
    return weave::WeaveResourceEntry(weave::kResourceBuildDefaults, &engine_, const_cast<weave::DefaultsRecord*>(&defaults), nullptr);
  }
  template <typename T>
  const T* Get(int32_t kind, int32_t key1 = 0, int32_t key2 = 0) {
    return static_cast<const T*>(weave::FindItem(&engine_, kind, key1, key2));
  }
  weave::EngineRecord* Engine() { return &engine_; }

private:
  weave::ModuleSlots slots_{};
  weave::SystemRecord system_{kMemory, kCallbacks};
  weave::CommonRecord common_{};
  weave::EngineRecord engine_{&slots_, &system_, &common_};
};

struct ModuleCall {
  uint32_t module;
  uint32_t call;
  bool operator==(const ModuleCall&) const = default;
};

inline std::string Describe(const std::vector<ModuleCall>& calls) {
  std::string text;
  for (const ModuleCall& c : calls) {
    text += std::to_string(c.module) + ((c.call & weave::kInternalCall) != 0 ? ".i" : ".s") +
            std::to_string(c.call & ~weave::kInternalCall) + " ";
  }
  return text;
}

// Modules 3, 5, 6, 7 and 9 record every call and answer through `script` (0 when it is empty);
// modules 8 and 10 are the real ones. One recorder per process test at a time.
class RecordingModules {
public:
  using Script = std::function<uint32_t(uint32_t module, uint32_t call, void* in, void* out)>;

  RecordingModules();
  const weave::ModuleSet& Set() const { return set_; }
  std::vector<ModuleCall> calls;
  Script script;
  // The calls of one module group, without the resource lookups the job API makes in between.
  std::vector<ModuleCall> Without(uint32_t module) const {
    std::vector<ModuleCall> kept;
    for (const ModuleCall& c : calls) {
      if (c.module != module) kept.push_back(c);
    }
    return kept;
  }

private:
  weave::ModuleSet set_{};
};

} // namespace weavetest
