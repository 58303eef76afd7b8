#pragma once
// Call-timing log: marks with a text and a time, written as milliseconds since the first mark
// when the instance is deleted. On only when the settings file names a timing log (key Time).
// Marks may be set from worker threads; Start, Flush and Stop run on the calling thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pipeline {

inline constexpr size_t kProfileTextCapacity = 256;
inline constexpr size_t kProfileLineCapacity = 1024;

struct ProfileMark {
  char text[kProfileTextCapacity];
  int64_t time; // 100-ns units
  int64_t reserved;
};

// counter / frequency in 100-ns units without overflowing the intermediate product (a counter of
// a nanosecond clock times 10^7 would overflow after a quarter of an hour); 0 for frequency 0.
int64_t CounterTo100ns(int64_t counter, int64_t frequency);

class Profiler {
public:
  void Start(const char* path);
  void Mark(const char* text);
  // Rewrites the timing log with every mark; nothing without a path or marks.
  void Flush();
  void Stop();
  bool IsOn() const { return on_.load(std::memory_order_acquire); }

private:
  std::mutex lock_;
  std::vector<ProfileMark> marks_;
  int64_t frequency_ = 0;
  std::atomic<bool> on_{false};
  char path_[260] = {};
};

} // namespace pipeline
