#include "FakeState.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/TraceFile.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fake {

namespace {

struct ModuleState {
  std::mutex lock;
  std::vector<FakeCall> calls;
  std::map<std::string, int32_t> callsByName;
  // export -> call index (-1 every call) -> result
  std::map<std::string, std::map<int32_t, uint32_t>> results;
  std::map<std::string, int64_t> settings;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

void CopyTail(char* out, size_t capacity, const char* text) {
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  const char* tail = length >= capacity ? text + (length - capacity + 1) : text;
  std::snprintf(out, capacity, "%s", tail);
}

} // namespace

std::mutex& ModuleLock() { return State().lock; }

uint32_t Record(const char* name, const void* handle, std::initializer_list<int64_t> args, uint32_t fallback,
                const char* text) {
  ModuleState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const int32_t index = s.callsByName[name]++;
  uint32_t result = fallback;
  if (auto byName = s.results.find(name); byName != s.results.end()) {
    if (auto exact = byName->second.find(index); exact != byName->second.end()) {
      result = exact->second;
    } else if (auto every = byName->second.find(-1); every != byName->second.end()) {
      result = every->second;
    }
  }
  FakeCall call{};
  std::snprintf(call.name, sizeof call.name, "%s", name);
  call.handle = reinterpret_cast<uintptr_t>(handle);
  call.thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  size_t i = 0;
  for (int64_t a : args) {
    if (i < kFakeArgCount) call.args[i++] = a;
  }
  CopyTail(call.text, sizeof call.text, text);
  call.result = result;
  s.calls.push_back(call);
  return result;
}

int64_t Setting(const char* key, int64_t fallback) {
  ModuleState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.settings.find(key);
  return it == s.settings.end() ? fallback : it->second;
}

void ReportFailure(DiagLog* log, const char* prefix, const char* name, uint32_t result) {
  if (log == nullptr || result == 0) return;
  char text[128];
  std::snprintf(text, sizeof text, "%s%s answered 0x%08X\n", prefix, name, result);
  // The writer copies the shared last-error text before it takes a lock: workers failing at once
  // must not write it together.
  std::lock_guard<std::mutex> hold(ModuleLock());
  WriteErrorLog(log->error_log_path, log->last_error, text, nullptr);
}

} // namespace fake

FAKE_EXPORT void FakeReset() {
  auto& s = fake::State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.clear();
  s.callsByName.clear();
  s.results.clear();
  s.settings.clear();
}

FAKE_EXPORT void FakeSetResult(const char* name, int32_t call, uint32_t result) {
  if (name == nullptr) return;
  auto& s = fake::State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.results[name][call < 0 ? -1 : call] = result;
}

FAKE_EXPORT void FakeSetSetting(const char* key, int64_t value) {
  if (key == nullptr) return;
  auto& s = fake::State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.settings[key] = value;
}

FAKE_EXPORT int32_t FakeCallCount() {
  auto& s = fake::State();
  std::lock_guard<std::mutex> hold(s.lock);
  return static_cast<int32_t>(s.calls.size());
}

FAKE_EXPORT int32_t FakeGetCall(int32_t index, FakeCall* out) {
  auto& s = fake::State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (out == nullptr || index < 0 || static_cast<size_t>(index) >= s.calls.size()) return 0;
  *out = s.calls[static_cast<size_t>(index)];
  return 1;
}
