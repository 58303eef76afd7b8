#pragma once
// The module's diagnostic log, shared by every instance of the process.
//
// Contract:
// - Init() opens a new log file, named by the local time, in the log folder when that folder is
//   private (a real folder owned by the running user); otherwise the open file, if any, stays.
//   The file is opened for appending without following a symbolic link. Init() never fails
//   towards its caller.
// - Log() writes one line "[YYYY-MM-DD HH:MM:SS] [level] message" when a file is open and the
//   level is at least info; lines are written through the module's own file, never through the
//   process-wide standard streams, which other modules share.
// - Init() and Log() may be called from several threads at once.
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace sorvel {

enum LogLevel : int { kLogTrace = 0, kLogDebug, kLogInfo, kLogWarn, kLogError, kLogFatal };

inline constexpr const char* kLogFolder = "/tmp/sorvel_log";

class Logger {
public:
  using LocalClock = platform::LocalTime (*)();

  explicit Logger(std::string folder = kLogFolder, LocalClock clock = platform::NowLocal);

  // The process-wide logger, watching kLogFolder.
  static Logger& Global();

  void Init();

  template <typename... Args>
  void Log(int level, std::string_view format, const Args&... args) {
    if (level < kThreshold || !open_.load(std::memory_order_acquire)) return;
    Write(level, fmt::format(fmt::runtime(format), args...));
  }

  // Local time as "YYYY-MM-DD HH:MM:SS".
  std::string Timestamp() const;

  // Points the logger at another folder and closes its file (tests give it their own folder).
  void WatchFolder(std::string folder);

private:
  static constexpr int kThreshold = kLogInfo;
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void Write(int level, const std::string& message);

  std::mutex mutex_;
  std::string folder_;
  LocalClock clock_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::atomic<bool> open_{false};
};

} // namespace sorvel
