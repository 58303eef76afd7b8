#pragma once
// Fork and join inside one call: workers are started, joined (at most 16 per join) and closed
// before the call that forked them returns. Only the spool delivery thread lives across calls.
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "TrovErrors.h"

namespace pipeline {

inline constexpr int kMaxJoinedThreads = 16;

using ThreadRoutine = uint32_t (*)(void* argument);

struct ThreadHandle;

// Filled by its owner before StartThread; the handle is set by the start and cleared by the close.
struct ThreadDesc {
  ThreadDesc();
  ~ThreadDesc();
  ThreadDesc(ThreadDesc&&) noexcept;
  ThreadDesc& operator=(ThreadDesc&&) noexcept;

  std::unique_ptr<ThreadHandle> handle;
  ThreadRoutine routine = nullptr;
  void* argument = nullptr;
  uint32_t threadId = 0;
  // The routine's result, readable after the join.
  uint32_t ExitCode() const;
};

// TROV_ERR_PARAM for a missing descriptor or routine, TROV_ERR_INTERNAL when the thread cannot be
// created (the handle stays empty and the descriptor must not be joined), else 0.
TrovResult StartThread(ThreadDesc* desc);
// Waits for all without a time limit. TROV_ERR_PARAM for a null array or a count outside 1..16,
// TROV_ERR_INTERNAL when a descriptor has no started thread.
TrovResult JoinThreads(ThreadDesc* descs, int count);
// Releases the handles in order, clearing each; the first one already released gives
// TROV_ERR_INTERNAL at once. A thread not yet joined is joined first.
TrovResult CloseThreads(ThreadDesc* descs, int count);

// A re-entrant lock, as the sections the pipeline guards are entered again on the same thread.
class CriticalSection {
public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

private:
  std::recursive_mutex mutex_;
};

// Always 1; a null section is not entered.
int EnterLock(CriticalSection* section);
void LeaveLock(CriticalSection* section);

} // namespace pipeline
