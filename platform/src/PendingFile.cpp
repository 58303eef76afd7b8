#include "platform/PendingFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

// The paths a signal handler removes. A signal can come at any moment, so the handler reads
// only these fixed slots: a slot's path is written before it is marked in use and is cleared
// only after it is marked free. This table is the one process-wide state the handler needs.
constexpr int kSignalSlots = 8;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotInUse };
struct SignalSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' state");
SignalSlot gSignalSlots[kSignalSlots];

int TakeSignalSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSignalSlots; ++i) {
    int expected = kSlotFree;
    if (!gSignalSlots[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(gSignalSlots[i].path, path.c_str(), path.size() + 1);
    gSignalSlots[i].state.store(kSlotInUse);
    return i;
  }
  return -1; // more files than slots: these are still removed on any failure but a signal
}

void FreeSignalSlot(int slot) {
  if (slot >= 0) gSignalSlots[slot].state.store(kSlotFree);
}

extern "C" void RemovePendingFilesAndEnd(int signal) {
  const int saved = errno;
  for (SignalSlot& slot : gSignalSlots) {
    if (slot.state.load() == kSlotInUse) ::unlink(slot.path);
  }
  errno = saved;
  // The handler was installed to run once: the signal now ends the process as it would have.
  ::raise(signal);
}

// Six letters or digits, from the kernel's random source or, failing that, the clock and pid.
std::string RandomSuffix(unsigned attempt) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(::getpid()) << 20) ^ (attempt * 0x9E3779B97F4A7C15ull);
    for (unsigned char& n : noise) {
      n = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string suffix;
  for (unsigned char n : noise) suffix.push_back(kLetters[n % (sizeof kLetters - 1)]);
  return suffix;
}

constexpr unsigned kNameAttempts = 100;

} // namespace

PendingFile::~PendingFile() { Abandon(); }

bool PendingFile::Open(std::string_view finalPath) {
  if (stream_ != nullptr || finalPath.empty() || finalPath.back() == '/') return false;
  final_.assign(finalPath);
  struct stat st{};
  if (::stat(final_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  const size_t cut = final_.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string() : final_.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? final_ : final_.substr(cut + 1);
  for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = folder + "." + name + "." + RandomSuffix(attempt);
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    stream_ = ::fdopen(fd, "w+b");
    if (stream_ == nullptr) {
      ::close(fd);
      ::unlink(candidate.c_str());
      return false;
    }
    temporary_ = std::move(candidate);
    signalSlot_ = TakeSignalSlot(temporary_);
    return true;
  }
  return false;
}

bool PendingFile::Commit() {
  if (stream_ == nullptr) return false;
  // fclose flushes too, but an error there cannot tell the flush from the close: both are checked.
  const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (flushed && closed && std::rename(temporary_.c_str(), final_.c_str()) == 0) {
    Forget();
    return true;
  }
  ::unlink(temporary_.c_str());
  Forget();
  return false;
}

void PendingFile::Abandon() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
  ::unlink(temporary_.c_str());
  Forget();
}

void PendingFile::Forget() {
  FreeSignalSlot(signalSlot_);
  signalSlot_ = -1;
  temporary_.clear();
}

void RemovePendingFilesOnSignal() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction previous{};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = &RemovePendingFilesAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

} // namespace platform
