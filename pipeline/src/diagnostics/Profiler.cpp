/*
 * Collects named time marks in memory and writes them as milliseconds since the first mark. Start
 * clears the list and sets the path, Mark appends, Flush writes the file, and Stop drops the marks
 * unwritten, so Flush has to come before Stop. One lock guards the list and the path, while the
 * atomic flag lets Mark return early when off.
 */
#include "Profiler.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <new>

#include "common/FormatText.h"
#include "common/TraceFile.h"

namespace pipeline {

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;

// The performance counter and its ticks per second.
int64_t ReadCounter() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
constexpr int64_t kCounterFrequency =
    std::chrono::steady_clock::period::den / std::chrono::steady_clock::period::num;

} // namespace

int64_t CounterTo100ns(int64_t counter, int64_t frequency) {
  if (frequency <= 0) return 0;
  // Whole seconds are split off so the multiplication cannot overflow for a large counter:
  // 2,500,000,000 ticks at 1,000,000,000 per second give 2 s and 5,000,000 units, together
  // 25,000,000.
  const int64_t seconds = counter / frequency;
  const int64_t rest = counter % frequency; // |rest| < frequency
  int64_t fraction;
  if (frequency <= std::numeric_limits<int64_t>::max() / kUnitsPerSecond)
    fraction = rest * kUnitsPerSecond / frequency;
  else
    fraction = static_cast<int64_t>(static_cast<long double>(rest) * kUnitsPerSecond / frequency);
  return seconds * kUnitsPerSecond + fraction;
}

void Profiler::Start(const char* path) {
  std::lock_guard<std::mutex> guard(lock_);
  marks_.clear();
  frequency_ = kCounterFrequency;
  path_[0] = '\0';
  if (path != nullptr) {
    std::strncpy(path_, path, sizeof path_ - 1);
    path_[sizeof path_ - 1] = '\0';
  }
  // Set last, so a thread that sees the flag finds the list and path ready.
  on_.store(true, std::memory_order_release);
}

void Profiler::Mark(const char* text) {
  if (!IsOn()) return;
  ProfileMark mark{};
  if (text != nullptr) std::strncpy(mark.text, text, sizeof mark.text - 1);
  std::lock_guard<std::mutex> guard(lock_);
  // Read under the lock, so the list stays in time order and its front is the earliest mark.
  mark.time = CounterTo100ns(ReadCounter(), frequency_);
  try {
    marks_.push_back(mark);
  } catch (const std::bad_alloc&) {
    // A mark that cannot be kept is lost; timing never fails a call.
  }
}

void Profiler::Flush() {
  if (!IsOn()) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (path_[0] == '\0' || marks_.empty()) return;
  TraceFile file(path_, kTraceWrite);
  if (!file.Open()) return;
  const int64_t first = marks_.front().time;
  char line[kProfileLineCapacity];
  for (const ProfileMark& mark : marks_) {
    // A unit is 100 ns, so 25,000 units print as 2.50 ms.
    int written = FormatTextCut(line, sizeof line, "%s\t:\t%.2lf\t[ms]\n", mark.text,
                             static_cast<double>(mark.time - first) / 10000.0);
    if (written > 0) file.Write(line, static_cast<size_t>(written));
  }
}

void Profiler::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  on_.store(false, std::memory_order_release);
  std::vector<ProfileMark>().swap(marks_);
}

} // namespace pipeline
