// The parameter table's lock: a writer excludes readers and other writers, readers share it, and
// a reader may read-lock again while a writer waits (as it could with the POSIX lock).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "ReadMostlyLock.h"

namespace {

using pipeline::ReadMostlyLock;

TEST(ReadMostlyLockThreadTest, WritersExcludeReadersAndEachOther) {
  constexpr int kReaders = 4, kWriters = 3, kRounds = 2000;
  ReadMostlyLock lock;
  // Written by the writers under the lock only: a reader finds the two equal.
  int64_t first = 0, second = 0;
  std::atomic<int> inside{0}, torn{0}, overlapped{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const std::unique_lock<ReadMostlyLock> guard(lock);
        if (inside.fetch_add(1) != 0) ++overlapped;
        ++first;
        ++second;
        inside.fetch_sub(1);
      }
    });
  for (int r = 0; r < kReaders; ++r)
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const std::shared_lock<ReadMostlyLock> guard(lock);
        if (first != second) ++torn;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(overlapped.load(), 0);
  EXPECT_EQ(first, int64_t{kWriters} * kRounds);
}

TEST(ReadMostlyLockThreadTest, AReaderReadsAgainWhileAWriterWaits) {
  ReadMostlyLock lock;
  std::atomic<bool> written{false};
  lock.lock_shared();
  std::thread writer([&] {
    const std::unique_lock<ReadMostlyLock> guard(lock);
    written = true;
  });
  // Give the writer time to wait for the reader; the second read must not wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lock.lock_shared();
  EXPECT_FALSE(written.load());
  lock.unlock_shared();
  lock.unlock_shared();
  writer.join();
  EXPECT_TRUE(written.load());
}

} // namespace
