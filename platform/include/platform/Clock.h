#pragma once
// Monotonic time for timings and waits.
//
// Contract: Now100ns() counts 100-nanosecond units from an arbitrary start and never goes back;
// it does not overflow for centuries of uptime. SleepMs() blocks the calling thread.
#include <cstdint>

namespace platform {

int64_t Now100ns();
void SleepMs(uint32_t milliseconds);

// Calendar fields of the local time, for dated file names.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime NowLocal();

} // namespace platform
