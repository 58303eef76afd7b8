#include "ThreadKit.h"

#include <functional>
#include <new>
#include <system_error>

namespace pipeline {

struct ThreadHandle {
  std::thread thread;
  uint32_t exitCode = 0;
};

ThreadDesc::ThreadDesc() = default;
ThreadDesc::~ThreadDesc() {
  // An owner that never closed its descriptor must not terminate the process.
  if (handle && handle->thread.joinable()) handle->thread.join();
}
ThreadDesc::ThreadDesc(ThreadDesc&&) noexcept = default;
ThreadDesc& ThreadDesc::operator=(ThreadDesc&&) noexcept = default;

uint32_t ThreadDesc::ExitCode() const { return handle ? handle->exitCode : 0; }

TrovResult StartThread(ThreadDesc* desc) {
  if (desc == nullptr || desc->routine == nullptr) return TROV_ERR_PARAM;
  desc->handle.reset();
  auto handle = std::unique_ptr<ThreadHandle>(new (std::nothrow) ThreadHandle);
  if (!handle) return TROV_ERR_INTERNAL;
  try {
    ThreadHandle* raw = handle.get();
    ThreadRoutine routine = desc->routine;
    void* argument = desc->argument;
    raw->thread = std::thread([raw, routine, argument] { raw->exitCode = routine(argument); });
    desc->threadId = static_cast<uint32_t>(std::hash<std::thread::id>{}(raw->thread.get_id()));
  } catch (const std::system_error&) {
    return TROV_ERR_INTERNAL;
  }
  desc->handle = std::move(handle);
  return TROV_OK;
}

TrovResult JoinThreads(ThreadDesc* descs, int count) {
  if (descs == nullptr || count < 1 || count > kMaxJoinedThreads) return TROV_ERR_PARAM;
  TrovResult result = TROV_OK;
  for (int i = 0; i < count; ++i) {
    ThreadHandle* handle = descs[i].handle.get();
    if (handle == nullptr) {
      result = TROV_ERR_INTERNAL;
      continue;
    }
    if (handle->thread.joinable()) handle->thread.join();
  }
  return result;
}

TrovResult CloseThreads(ThreadDesc* descs, int count) {
  if (descs == nullptr || count < 1 || count > kMaxJoinedThreads) return TROV_ERR_PARAM;
  for (int i = 0; i < count; ++i) {
    if (!descs[i].handle) return TROV_ERR_INTERNAL;
    if (descs[i].handle->thread.joinable()) descs[i].handle->thread.join();
    descs[i].handle.reset();
  }
  return TROV_OK;
}

int EnterLock(CriticalSection* section) {
  if (section != nullptr) section->Enter();
  return 1;
}

void LeaveLock(CriticalSection* section) {
  if (section != nullptr) section->Leave();
}

} // namespace pipeline
