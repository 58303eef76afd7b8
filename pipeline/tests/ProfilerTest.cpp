/*
 * Checks the conversion of clock counters to 100 ns units and the log the profiler writes. Marks
 * count only between Start() and Stop(), and Flush() writes them to the path given to Start().
 */
#include "Profiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

// Thirty days of nanoseconds is about 2.6e15; multiplying that by 10,000,000 before dividing would
// exceed 64 bits. A frequency of 0 gives 0 instead of a division by zero.
TEST(CounterTo100ns, ConvertsWithoutOverflow) {
  struct Case {
    int64_t counter;
    int64_t frequency;
    int64_t expected;
  } cases[] = {
      {0, 1'000'000'000, 0},
      {1'500'000'000, 1'000'000'000, 15'000'000},     // 1.5 s of a nanosecond clock
      {999, 1'000'000'000, 9},                        // sub-unit rest is truncated
      {86'400'000'000'000 * 30, 1'000'000'000, 864'000'000'000 * 30}, // 30 days of uptime
      {3'000'000'000LL * 86'400 * 2, 3'000'000'000, 864'000'000'000 * 2}, // 2 days at 3 GHz
      {INT64_MAX, INT64_MAX, 10'000'000},
      {12345, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CounterTo100ns(c.counter, c.frequency), c.expected) << c.counter;
}

TEST(Profiler, FlushWritesMillisecondsSinceTheFirstMark) {
  testkit::TempDir dir;
  std::string path = dir.File("time.log");
  Profiler profiler;
  profiler.Mark("before start"); // off: not kept
  profiler.Start(path.c_str());
  profiler.Mark("TROV_CreateInstance \t In");
  profiler.Mark("TROV_CreateInstance \t Out");
  profiler.Flush();
  std::string text = testkit::ReadFileText(path);
  // The first mark kept is the zero point, so its time is exactly 0.00 and can be compared as
  // text; the second varies and is parsed.
  const std::string first = "TROV_CreateInstance \t In\t:\t0.00\t[ms]\n";
  const std::string second = "TROV_CreateInstance \t Out\t:\t";
  ASSERT_EQ(text.substr(0, first.size()), first) << text;
  ASSERT_EQ(text.substr(first.size(), second.size()), second) << text;
  char* end = nullptr;
  double elapsed = std::strtod(text.c_str() + first.size() + second.size(), &end);
  EXPECT_GE(elapsed, 0.0);
  EXPECT_EQ(std::string(end), "\t[ms]\n");
  // strtod stops just after the last digit, so with two decimals the point is three characters
  // back.
  EXPECT_EQ(end[-3], '.'); // two decimals
  profiler.Flush(); // the log is rewritten, not appended
  EXPECT_EQ(testkit::ReadFileText(path), text);

  profiler.Stop();
  profiler.Mark("after stop");
  profiler.Flush();
  EXPECT_EQ(testkit::ReadFileText(path), text);
}

} // namespace
