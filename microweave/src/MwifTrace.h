#pragma once
// The API trace of one handle: its own file "<trace prefix>API_MW<n>.log", written only while
// the log's category bit 0x04 is set. Every record opens the file, writes its lines at the
// handle's depth and closes it again; a header raises the depth, a result line lowers it.
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "DiagLog.h"
#include "common/TraceFile.h"

namespace mwif {

inline constexpr uint32_t kTraceCategory = 0x04;

struct TraceState {
  DiagLog* log = nullptr;
  int32_t depth = 0;
  char path[kTracePathCapacity] = {};
};

// Takes the first "%sAPI_MW%d.log" that names no regular file; nothing when a path is already
// chosen, and no path at all when the name does not fit.
void ChooseTraceFile(TraceState& trace);

class TraceRecord {
public:
  explicit TraceRecord(TraceState& trace);
  ~TraceRecord();
  TraceRecord(const TraceRecord&) = delete;
  TraceRecord& operator=(const TraceRecord&) = delete;

  bool On() const { return on_; }
  // Whether argument records are listed too.
  bool Dumps() const { return on_ && trace_.log->trace_on != 0; }
  // Written at the depth, which then grows by one.
  void Header(const char* text);
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Straight after what was written, without indentation.
  void Raw(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A label line's value list, then its line break.
  void Ints(const char* label, const int32_t* values, int32_t count);
  void Bytes(const char* label, const uint8_t* values, int32_t count);
  // The depth drops by one, then "\t return_code = %X\n\n".
  void Result(uint32_t code);
  void Lower() {
    if (on_) --trace_.depth;
  }
  // Appends what this record wrote so far, for writers that open the file themselves.
  void Flush();
  TraceState& State() { return trace_; }

private:
  void Write(int depth, const char* format, va_list args);
  TraceState& trace_;
  bool on_;
  std::unique_ptr<TraceFile> file_;
};

// "%xh": the low 32 bits of an address.
uint32_t Low32(const void* address);
template <typename F>
uint32_t Low32Fn(F function) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
}

} // namespace mwif
