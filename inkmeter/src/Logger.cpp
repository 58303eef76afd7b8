#include "Logger.h"

#include <exception>

#include "inkmeter/SvResults.h"
#include "platform/FileSystem.h"

namespace sorvel {

namespace {

constexpr const char* kLevelNames[] = {"trace", "debug", "info", "warn", "error", "fatal"};

const char* LevelName(int level) {
  return level >= kLogTrace && level <= kLogFatal ? kLevelNames[level] : "";
}

} // namespace

Logger::Logger(std::string folder, LocalClock clock)
    : folder_(std::move(folder)), clock_(clock != nullptr ? clock : platform::NowLocal) {}

Logger& Logger::Global() {
  static Logger logger;
  return logger;
}

std::string Logger::Timestamp() const {
  const platform::LocalTime t = clock_();
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void Logger::Init() {
  try {
    std::lock_guard lock(mutex_);
    if (!platform::IsPrivateFolder(folder_)) return;
    std::string stamp;
    for (char c : Timestamp()) {
      if (c == ' ') stamp.push_back('_');
      else if (c != '-' && c != ':') stamp.push_back(c);
    }
    const std::string path = platform::JoinPath(folder_, "sorvel_log_" + stamp + ".log");
    // A file that cannot be opened (a link planted in the folder, say) still replaces the old
    // one: the lines are then lost, as for any unusable log file.
    file_.reset(platform::OpenStreamNoFollow(path, "a"));
    open_.store(file_ != nullptr, std::memory_order_release);
  } catch (const std::exception&) {
    std::fputs(msg::kLoggerInitFailed, stderr);
    std::fputc('\n', stderr);
  }
}

void Logger::WatchFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
  file_.reset();
  open_.store(false, std::memory_order_release);
}

void Logger::Write(int level, const std::string& message) {
  const std::string line = fmt::format("[{}] [{}] {}\n", Timestamp(), LevelName(level), message);
  std::lock_guard lock(mutex_);
  if (file_ == nullptr) return;
  // Write errors are ignored: logging never fails a call.
  std::fwrite(line.data(), 1, line.size(), file_.get());
  std::fflush(file_.get());
}

} // namespace sorvel
