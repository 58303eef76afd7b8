#include "common/TraceFile.h"

#include <cstring>
#include <new>
#include <string_view>

#include "common/FormatText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace {

struct ModeInfo {
  const char* fopenText;
  bool canRead;
  bool canWrite;
};

// Index = mode. The "w+" modes open for update but no trace of the system reads or writes through them.
constexpr ModeInfo kModes[16] = {
    {nullptr, false, false}, {"r", true, false},    {"w", false, true},    {"r+", true, true},
    {"w+", false, false},    {"a+", true, true},    {"rb", true, false},   {"wb", false, true},
    {"rb+", true, true},     {"wb+", false, false}, {"ab+", true, true},   {"rt", true, false},
    {"wt", false, true},     {"rt+", true, true},   {"wt+", false, false}, {"at+", true, true},
};

const ModeInfo* InfoOf(int8_t mode) { return mode >= 1 && mode <= 15 ? &kModes[mode] : nullptr; }

constexpr int kOpenAttempts = 10;
constexpr uint32_t kRetryDelayMs = 100;
constexpr int kMaxIndent = 2047;

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

} // namespace

bool TraceFile::Open() {
  Close();
  const ModeInfo* info = InfoOf(mode_);
  if (info == nullptr || path_.empty()) return false;
  std::string_view text = info->fopenText;
  bool writes = text.front() != 'r' || text.find('+') != std::string_view::npos;
  // Trace folders live under the shared /tmp: never write through a planted link. A file read is
  // one the caller named (a resource), so a link to it is followed.
  file_ = writes ? platform::OpenStreamNoFollow(path_, text) : platform::OpenRegularStream(path_, text);
  return file_ != nullptr;
}

size_t TraceFile::Read(void* buffer, size_t length) {
  const ModeInfo* info = InfoOf(mode_);
  if (buffer == nullptr || file_ == nullptr || info == nullptr || !info->canRead) return 0;
  return std::fread(buffer, 1, length, file_);
}

size_t TraceFile::Write(const void* data, size_t length) {
  const ModeInfo* info = InfoOf(mode_);
  if (data == nullptr || file_ == nullptr || info == nullptr || !info->canWrite) return 0;
  return std::fwrite(data, 1, length, file_);
}

void TraceFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

bool IsRegularFile(const char* path) { return path != nullptr && platform::IsRegularFile(path); }

uint32_t FileSize(const char* path) {
  if (path == nullptr) return 0;
  int64_t size = platform::FileSize(path);
  if (size < 0) return 0;
  return size > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(size);
}

std::unique_ptr<TraceFile> OpenTraceFile(const char* path) {
  size_t length = 0;
  if (BoundedStrLen(path, &length, kTracePathCapacity) != 0 || length == 0) return nullptr;
  std::unique_ptr<TraceFile> file;
  for (int attempt = 0; attempt < kOpenAttempts && !file; ++attempt) {
    file.reset(new (std::nothrow) TraceFile(std::string(path, length), kTraceAppendText));
    if (!file) platform::SleepMs(kRetryDelayMs);
  }
  if (!file) return nullptr;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (file->Open()) return file;
    platform::SleepMs(kRetryDelayMs);
  }
  return nullptr;
}

void CloseTraceFile(TraceFile* file) { delete file; }

void WriteTraceLine(const char* text, TraceFile* file, int depth) {
  if (!HasText(text) || file == nullptr || !file->IsOpen()) return;
  if (depth > 0) {
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    int remaining = depth > kMaxIndent ? kMaxIndent : depth;
    while (remaining > 0) {
      int chunk = remaining < 16 ? remaining : 16;
      file->Write(kTabs, static_cast<size_t>(chunk));
      remaining -= chunk;
    }
  }
  file->Write(text, std::strlen(text));
}

void WriteTraceOnce(const char* path, const char* text, int depth) {
  if (!HasText(path)) return;
  TraceFile file(path, kTraceAppendText);
  if (!file.Open()) return;
  WriteTraceLine(text, &file, depth);
}

void AppendTraceBytes(const char* path, const void* data, size_t length) {
  if (!HasText(path)) return;
  TraceFile file(path, kTraceAppendBinary);
  if (!file.Open()) return;
  file.Write(data, length);
}

void WriteErrorLog(const char* errorLogPath, char (&lastError)[kErrorTextCapacity], const char* message,
                   std::mutex* lock) {
  if (!HasText(errorLogPath) || !HasText(message)) return;
  size_t length = 0;
  BoundedStrLen(message, &length, kErrorTextCapacity - 1);
  if (length == 0) length = kErrorTextCapacity - 1; // longer than the text holds: keep its head
  std::memcpy(lastError, message, length);
  lastError[length] = '\0';
  std::unique_lock<std::mutex> guard;
  if (lock != nullptr) guard = std::unique_lock<std::mutex>(*lock);
  WriteTraceOnce(errorLogPath, message, 0);
}
