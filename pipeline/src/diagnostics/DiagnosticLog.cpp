/*
 * Fills one shared record with the trace prefix, the error-log path and the category bits, and
 * gathers error text in it. SetTraceFolder checks the folder, lets FindFreePrefix choose an unused
 * dated prefix, then joins the bits from MarkerBits with those LoadCategories reads from the
 * settings file. SetDumpFolders puts the sequence number found there into its own three prefixes,
 * so the trace folder is set first. Only the error-text methods take the lock; the folder setup
 * changes the record without it.
 */
#include "DiagnosticLog.h"

#include <cstring>
#include <utility>

#include "IniFile.h"
#include "common/FormatText.h"
#include "common/TraceFile.h"
#include "platform/FileSystem.h"

namespace pipeline {

namespace {

// Keys of "trovlog.ini" in the order they are read, with the bit each one adds.
struct CategoryKey {
  const char* key;
  uint32_t bit;
};
constexpr CategoryKey kCategoryKeys[] = {
    {"InputImage", kDiagInputImage},
    {"InternalAPI", kDiagInternalApi},
    {"InternalImage", kDiagInternalImage},
    {"InternalData", kDiagInternalData},
    {"CMC_C", kDiagColorConvDump},
    {"GeoEdgeData", kDiagGeoEdgeData},
    {"SV_API", kDiagInkMeterApi},
    {"__PrivateAPI__", kDiagPrivateApi},
    {"ColorEdgeData", kDiagColorEdgeData},
    {"WhiteMultiLayerParam", kDiagWhiteMultiLayerParam},
    {"WhiteMultiLayerCCC", kDiagWhiteMultiLayerCcc},
};

// Start bits when no marker file exists: the API trace alone.
constexpr uint32_t kDefaultStartBits = kDiagApiTrace;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Cuts the text at N - 1 characters and terminates it, so the source needs no terminator within
// that range.
template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  size_t length = strnlen(text, N - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

} // namespace

DiagnosticLog::DiagnosticLog(DiagFolders fixedFolders, LocalClock clock)
    : fixedFolders_(std::move(fixedFolders)), clock_(clock != nullptr ? clock : platform::NowLocal) {}

bool DiagnosticLog::TrimFolder(const char* folder, char (&out)[kDiagPathCapacity]) {
  size_t length = 0;
  // A folder too long for the record is refused rather than cut, which could name another folder.
  if (BoundedStrLen(folder, &length, kDiagPathCapacity) != 0) return false;
  std::string text = platform::NormalizeSeparators(std::string_view(folder, length));
  // Texts of up to three characters keep their separator, so a root such as "C:/" stays a root,
  // while "/tmp/trovlog/" loses its last slash.
  if (text.size() > 3 && IsSeparator(text.back())) text.pop_back();
  CopyText(out, text.c_str());
  return true;
}

bool DiagnosticLog::FindFreePrefix(const char* folder, const platform::LocalTime& now) {
  char prefix[kDiagPathCapacity];
  char apiLog[kDiagPathCapacity];
  for (int32_t n = 1; n <= kMaxTraceSequence; ++n) {
    // On 5 March at 14 h the first try is "HTM2_0305_14h_1_"; when its API log exists, the next is
    // "HTM2_0305_14h_2_".
    if (FormatText(prefix, sizeof prefix, "%s%cHTM2_%02d%02d_%02dh_%d_", folder, '/', now.month, now.day, now.hour,
                   n) < 0)
      return false;
    // Every trace file name must fit behind the prefix; the API log is the one probed here.
    if (FormatText(apiLog, sizeof apiLog, "%s%s", prefix, kApiLogName) < 0) return false;
    if (IsRegularFile(apiLog)) continue;
    char errorLog[kDiagPathCapacity];
    // This name is longer than the API log's and can fail where that one fitted, so it is built
    // before the record changes; prefix, path and number are stored together or not at all.
    if (FormatText(errorLog, sizeof errorLog, "%s%s", prefix, kErrorLogName) < 0) return false;
    CopyText(record_.trace_prefix, prefix);
    CopyText(record_.error_log_path, errorLog);
    record_.sequence_no = n;
    return true;
  }
  return false;
}

uint32_t DiagnosticLog::MarkerBits(const char* folder) const {
  char marker[kDiagPathCapacity];
  // The file's name is itself the bit value: a file "6" gives bits 0x2 and 0x4. Counting down
  // makes the highest number win, so "6" beside "9" gives 9, not their union.
  for (int32_t k = kMaxMarkerFile; k >= 2; --k) {
    if (FormatText(marker, sizeof marker, "%s%c%d", folder, '/', k) >= 0 && IsRegularFile(marker))
      return static_cast<uint32_t>(k);
  }
  return kDefaultStartBits;
}

bool DiagnosticLog::SetTraceFolder(const char* folder) {
  // Cleared before any check, so a refused folder leaves the diagnostics off. trace_on stays 0
  // here, and ApiTraceLog::On needs it non-zero besides the category bit.
  record_.category_bits = 0;
  record_.trace_on = 0;
  char trimmed[kDiagPathCapacity];
  if (!TrimFolder(folder, trimmed) || !platform::IsDirectory(trimmed)) return false;
  // Stored before LoadCategories runs, which looks for the settings file in this folder.
  CopyText(record_.log_folder, trimmed);
  if (!FindFreePrefix(trimmed, clock_())) return false;
  LoadCategories(MarkerBits(trimmed));
  return record_.category_bits != 0;
}

bool DiagnosticLog::SetFixedTraceFolder() {
  return platform::IsPrivateFolder(fixedFolders_.trace) && SetTraceFolder(fixedFolders_.trace.c_str());
}

int32_t DiagnosticLog::SetDumpFolders(const char* folder) {
  char trimmed[kDiagPathCapacity];
  if (!TrimFolder(folder, trimmed) || !platform::IsDirectory(trimmed)) return 0;
  const platform::LocalTime now = clock_();
  const int n = record_.sequence_no;
  char dump[kDiagPathCapacity], img[kDiagPathCapacity], hto[kDiagPathCapacity];
  // All three names are built before any is stored, so a folder that is too long leaves the
  // earlier prefixes as they were.
  if (FormatText(dump, sizeof dump, "%s%cHTM2_%02d%02d_%02dh_%d_", trimmed, '/', now.month, now.day, now.hour, n) < 0 ||
      FormatText(img, sizeof img, "%s%cImg_%02d%02d_%02dh_%d_", trimmed, '/', now.month, now.day, now.hour, n) < 0 ||
      FormatText(hto, sizeof hto, "%s%cHto_%02d%02d_%02dh_%d_", trimmed, '/', now.month, now.day, now.hour, n) < 0)
    return 0;
  CopyText(record_.dump_prefix, dump);
  CopyText(record_.img_prefix, img);
  CopyText(record_.hto_prefix, hto);
  return 1;
}

int32_t DiagnosticLog::SetFixedDumpFolder() {
  return platform::IsPrivateFolder(fixedFolders_.dump) ? SetDumpFolders(fixedFolders_.dump.c_str()) : 0;
}

void DiagnosticLog::LoadCategories(uint32_t extra) {
  // Without a trace folder the fixed one is asked, but only when it is private: another user's
  // settings file must not switch diagnostics on.
  const char* folder = record_.log_folder;
  if (folder[0] == '\0') folder = platform::IsPrivateFolder(fixedFolders_.trace) ? fixedFolders_.trace.c_str() : "";
  char settings[kDiagPathCapacity];
  if (folder[0] != '\0' && FormatText(settings, sizeof settings, "%s/%s", folder, kTraceLogSettingsName) >= 0) {
    for (const CategoryKey& key : kCategoryKeys) {
      // Bits are only added: a key set to 0 does not switch off a bit that a marker file has
      // given.
      if (GetIniInt(settings, key.key, 0) > 0) record_.category_bits |= key.bit;
    }
  }
  record_.category_bits |= extra;
}

void DiagnosticLog::SetErrorMessage(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  std::lock_guard<std::mutex> guard(errorLock_);
  size_t used = strnlen(record_.last_error, kDiagErrorCapacity - 1);
  // When the buffer is full, room is 0 and nothing is copied; the error log below still gets the
  // whole text.
  size_t room = kDiagErrorCapacity - 1 - used;
  size_t length = strnlen(text, room);
  std::memcpy(record_.last_error + used, text, length);
  record_.last_error[used + length] = '\0';
  // Under the same lock, so that messages of several workers reach the error log whole.
  if (record_.error_log_path[0] != '\0') WriteTraceOnce(record_.error_log_path, text, 0);
}

void DiagnosticLog::ClearLastError() {
  std::lock_guard<std::mutex> guard(errorLock_);
  std::memset(record_.last_error, 0, sizeof record_.last_error);
}

std::string DiagnosticLog::LastError() const {
  // The text is copied out under the lock, so workers may go on appending while the caller reads
  // its copy.
  std::lock_guard<std::mutex> guard(errorLock_);
  return std::string(record_.last_error, strnlen(record_.last_error, kDiagErrorCapacity));
}

} // namespace pipeline
