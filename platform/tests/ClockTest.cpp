#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, CountsHundredNanosecondUnitsForward) {
  int64_t before = platform::Now100ns();
  platform::SleepMs(20);
  int64_t after = platform::Now100ns();
  EXPECT_GE(after - before, 20 * 10'000); // 20 ms in 100-ns units, at least
}

TEST(Clock, LocalTimeFieldsAreInRange) {
  auto t = platform::NowLocal();
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_GE(t.hour, 0);
  EXPECT_LE(t.hour, 23);
}

} // namespace
