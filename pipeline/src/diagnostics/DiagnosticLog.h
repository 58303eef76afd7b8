#pragma once
// The pipeline's diagnostic log: which diagnostics are on and where they go, the last-error text
// that TROV_GetErrDetails hands out, and the error log. It owns the shared DiagLog record that
// dotscreen64 and passweave64 receive by address; the lock that makes the last-error text safe
// for the halftone workers sits beside the record, so the record's layout stays as they expect.
//
// Nothing is on by default. Trace files are written by common's trace-file writer (one open,
// append and close per line; files opened without following links).
#include <cstdint>
#include <mutex>
#include <string>

#include "DiagLog.h"
#include "platform/Clock.h"

namespace pipeline {

// The fixed diagnostic folders. They lie in the shared /tmp, so they switch diagnostics on only
// when they are the running user's own directories and not symbolic links.
struct DiagFolders {
  std::string trace = "/tmp/trovlog";
  std::string dump = "/tmp/trovimg";
};

inline constexpr char kTraceLogSettingsName[] = "trovlog.ini";
inline constexpr char kErrorLogName[] = "ErrStrInfo.log";
// The API log of a trace prefix; a prefix whose API log exists is taken.
inline constexpr char kApiLogName[] = "API.log";
inline constexpr int32_t kMaxTraceSequence = 99998;
inline constexpr int32_t kMaxMarkerFile = 4096;

class DiagnosticLog {
public:
  using LocalClock = platform::LocalTime (*)();

  explicit DiagnosticLog(DiagFolders fixedFolders = {}, LocalClock clock = platform::NowLocal);
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  // The record handed to the other modules.
  DiagLog* Record() { return &record_; }
  const DiagLog& View() const { return record_; }

  // Sets up the dated trace prefix in an existing folder (a trailing separator is dropped), the
  // error-log path and the category bits from the marker files and "trovlog.ini". True when the
  // category bits are non-zero afterwards.
  bool SetTraceFolder(const char* folder);
  // SetTraceFolder with the fixed trace folder, only when it is a private folder.
  bool SetFixedTraceFolder();
  // Sets the three image-dump prefixes in an existing folder; 1 on success, else 0.
  int32_t SetDumpFolders(const char* folder);
  int32_t SetFixedDumpFolder();
  // ORs the bits of the keys of "trovlog.ini" set above 0, and extra, into the category bits.
  void LoadCategories(uint32_t extra);

  // Appends the text to the last-error text (the innermost failure first, the callers' messages
  // after it; what does not fit is cut) and to the error log when there is one. A null or empty
  // text does nothing. Safe to call from several threads.
  void SetErrorMessage(const char* text);
  void ClearLastError();
  std::string LastError() const;
  // The record's last-error text, for the error-details query once the call's workers are done.
  const char* LastErrorText() const { return record_.last_error; }

  uint32_t Categories() const { return record_.category_bits; }
  bool IsOn(uint32_t category) const { return (record_.category_bits & category) != 0; }

private:
  // folder trimmed as given into out[kDiagPathCapacity]; false when it does not fit.
  static bool TrimFolder(const char* folder, char (&out)[kDiagPathCapacity]);
  bool FindFreePrefix(const char* folder, const platform::LocalTime& now);
  uint32_t MarkerBits(const char* folder) const;

  DiagLog record_{};
  DiagFolders fixedFolders_;
  LocalClock clock_;
  mutable std::mutex errorLock_;
};

} // namespace pipeline
