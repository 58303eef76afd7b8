#pragma once
// The parameter table's reader-writer lock. The halftone controllers read some forty values each
// through the value callback at every initialisation, and a std::shared_mutex costs about sixty
// instructions a read; here taking and leaving the lock to read is one atomic step each while no
// writer holds it. Readers are preferred, as with the default POSIX lock: a reader that reads
// again while a writer waits goes on. Waiting blocks on the state word (C++20 atomic wait).
// Meets the SharedMutex requirements std::shared_lock and std::unique_lock use.
#include <atomic>
#include <cstdint>

namespace pipeline {

class ReadMostlyLock {
public:
  void lock_shared() noexcept {
    uint32_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
      if ((state & kWriter) != 0) {
        state_.wait(state, std::memory_order_relaxed);
        state = state_.load(std::memory_order_relaxed);
      } else if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
        return;
      }
    }
  }

  void unlock_shared() noexcept {
    // The last reader out wakes the writer that waits for the readers to leave.
    if (state_.fetch_sub(1, std::memory_order_release) == (kWriterWaiting | 1)) state_.notify_all();
  }

  void lock() noexcept {
    uint32_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
      if ((state & ~kWriterWaiting) == 0) {
        // Taking the lock drops the waiting flag: another waiting writer is woken by the unlock.
        if (state_.compare_exchange_weak(state, kWriter, std::memory_order_acquire, std::memory_order_relaxed))
          return;
        continue;
      }
      if ((state & kWriterWaiting) == 0 &&
          !state_.compare_exchange_weak(state, state | kWriterWaiting, std::memory_order_relaxed,
                                        std::memory_order_relaxed))
        continue;
      state_.wait(state | kWriterWaiting, std::memory_order_relaxed);
      state = state_.load(std::memory_order_relaxed);
    }
  }

  void unlock() noexcept {
    state_.store(0, std::memory_order_release);
    state_.notify_all();
  }

private:
  // The state word: the count of readers holding the lock, or kWriter while a writer holds it;
  // kWriterWaiting while a writer waits for the readers to leave.
  static constexpr uint32_t kWriter = 1u << 31;
  static constexpr uint32_t kWriterWaiting = 1u << 30;
  std::atomic<uint32_t> state_{0};
};

} // namespace pipeline
