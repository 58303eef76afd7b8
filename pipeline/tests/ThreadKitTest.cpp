#include "ThreadKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using namespace pipeline;

uint32_t CountUp(void* argument) {
  static_cast<std::atomic<int>*>(argument)->fetch_add(1);
  return 7;
}

TEST(ThreadKit, SixteenThreadsForkJoinAndClose) {
  std::atomic<int> counter{0};
  ThreadDesc descs[kMaxJoinedThreads];
  for (auto& d : descs) {
    d.routine = CountUp;
    d.argument = &counter;
    ASSERT_EQ(StartThread(&d), TROV_OK);
    EXPECT_NE(d.handle, nullptr);
  }
  ASSERT_EQ(JoinThreads(descs, kMaxJoinedThreads), TROV_OK);
  EXPECT_EQ(counter.load(), kMaxJoinedThreads);
  EXPECT_EQ(descs[3].ExitCode(), 7u);
  ASSERT_EQ(CloseThreads(descs, kMaxJoinedThreads), TROV_OK);
  for (auto& d : descs) EXPECT_EQ(d.handle, nullptr);
}

TEST(ThreadKit, JoinRefusesCountsOutsideOneToSixteen) {
  std::atomic<int> counter{0};
  ThreadDesc descs[kMaxJoinedThreads + 1];
  for (auto& d : descs) {
    d.routine = CountUp;
    d.argument = &counter;
    ASSERT_EQ(StartThread(&d), TROV_OK);
  }
  EXPECT_EQ(JoinThreads(descs, kMaxJoinedThreads + 1), TROV_ERR_PARAM);
  EXPECT_EQ(JoinThreads(descs, 0), TROV_ERR_PARAM);
  EXPECT_EQ(JoinThreads(nullptr, 1), TROV_ERR_PARAM);
  EXPECT_EQ(CloseThreads(descs, kMaxJoinedThreads + 1), TROV_ERR_PARAM);
  EXPECT_EQ(JoinThreads(descs, kMaxJoinedThreads), TROV_OK);
  EXPECT_EQ(JoinThreads(descs + kMaxJoinedThreads, 1), TROV_OK);
  EXPECT_EQ(CloseThreads(descs, kMaxJoinedThreads), TROV_OK);
  EXPECT_EQ(CloseThreads(descs + kMaxJoinedThreads, 1), TROV_OK);
}

TEST(ThreadKit, ClosingTwiceFailsOnTheFirstClearedHandle) {
  std::atomic<int> counter{0};
  ThreadDesc descs[2];
  for (auto& d : descs) {
    d.routine = CountUp;
    d.argument = &counter;
    ASSERT_EQ(StartThread(&d), TROV_OK);
  }
  ASSERT_EQ(JoinThreads(descs, 2), TROV_OK);
  ASSERT_EQ(CloseThreads(descs, 2), TROV_OK);
  EXPECT_EQ(CloseThreads(descs, 2), TROV_ERR_INTERNAL);
}

TEST(ThreadKit, StartRefusesMissingDescriptorOrRoutine) {
  ThreadDesc desc;
  EXPECT_EQ(StartThread(nullptr), TROV_ERR_PARAM);
  EXPECT_EQ(StartThread(&desc), TROV_ERR_PARAM);
  EXPECT_EQ(desc.handle, nullptr);
  EXPECT_EQ(JoinThreads(&desc, 1), TROV_ERR_INTERNAL); // never started
}

TEST(ThreadKit, LocksSerialiseAndNullIsIgnored) {
  EXPECT_EQ(EnterLock(nullptr), 1);
  LeaveLock(nullptr);

  struct Shared {
    CriticalSection lock;
    long total = 0;
  } shared;
  auto work = [](void* argument) -> uint32_t {
    auto* s = static_cast<Shared*>(argument);
    for (int i = 0; i < 10000; ++i) {
      EnterLock(&s->lock);
      EnterLock(&s->lock); // sections re-enter on one thread
      ++s->total;
      LeaveLock(&s->lock);
      LeaveLock(&s->lock);
    }
    return 0;
  };
  ThreadDesc descs[4];
  for (auto& d : descs) {
    d.routine = work;
    d.argument = &shared;
    ASSERT_EQ(StartThread(&d), TROV_OK);
  }
  ASSERT_EQ(JoinThreads(descs, 4), TROV_OK);
  ASSERT_EQ(CloseThreads(descs, 4), TROV_OK);
  EXPECT_EQ(shared.total, 40000);
}

} // namespace
