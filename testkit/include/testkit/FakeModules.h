#pragma once
// The control side of a fake module (testkit/fakes): opens the same library file as the code
// under test, so both share one image and one call log, and wraps the fake's control exports.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Library.h"
#include "testkit/FakeControl.h"

namespace testkit {

class FakeModule {
public:
  explicit FakeModule(const std::string& path) : library_(platform::Library::Open(path)) {
    if (!library_.IsLoaded()) throw std::runtime_error("cannot load fake " + path + ": " + library_.Error());
    reset_ = Find<FakeResetFn>("FakeReset");
    setResult_ = Find<FakeSetResultFn>("FakeSetResult");
    setSetting_ = Find<FakeSetSettingFn>("FakeSetSetting");
    callCount_ = Find<FakeCallCountFn>("FakeCallCount");
    getCall_ = Find<FakeGetCallFn>("FakeGetCall");
    reset_();
  }

  void Reset() const { reset_(); }
  // The result the export answers at its call-th call (0-based; -1 every call).
  void SetResult(const char* exportName, int32_t call, uint32_t result) const { setResult_(exportName, call, result); }
  void SetSetting(const char* key, int64_t value) const { setSetting_(key, value); }

  std::vector<FakeCall> Calls() const {
    std::vector<FakeCall> calls(static_cast<size_t>(callCount_()));
    for (size_t i = 0; i < calls.size(); ++i) getCall_(static_cast<int32_t>(i), &calls[i]);
    return calls;
  }
  std::vector<FakeCall> CallsOf(std::string_view exportName) const {
    std::vector<FakeCall> matching;
    for (const FakeCall& call : Calls())
      if (exportName == call.name) matching.push_back(call);
    return matching;
  }
  // The names of the logged calls in order.
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const FakeCall& call : Calls()) names.emplace_back(call.name);
    return names;
  }

  // An export of the fake, for driving it directly.
  template <typename Fn> Fn* Find(const char* name) const {
    auto* fn = reinterpret_cast<Fn*>(library_.Find(name));
    if (fn == nullptr) throw std::runtime_error(std::string("fake lacks ") + name);
    return fn;
  }

private:
  platform::Library library_;
  FakeResetFn* reset_ = nullptr;
  FakeSetResultFn* setResult_ = nullptr;
  FakeSetSettingFn* setSetting_ = nullptr;
  FakeCallCountFn* callCount_ = nullptr;
  FakeGetCallFn* getCall_ = nullptr;
};

} // namespace testkit
