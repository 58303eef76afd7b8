#include "MwifTrace.h"

#include <cstdarg>
#include <cstdio>

#include "common/FormatText.h"
#include "common/TraceValues.h"

namespace mwif {

namespace {
constexpr int32_t kLastTraceNumber = 99998;
constexpr size_t kLineCapacity = 2048;
} // namespace

uint32_t Low32(const void* address) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)); }

void ChooseTraceFile(TraceState& trace) {
  if (trace.log == nullptr || trace.path[0] != '\0') return;
  char candidate[kTracePathCapacity] = {};
  // The folder comes from the caller's log record: a name that does not fit means no trace.
  size_t length = 0;
  if (BoundedStrLen(trace.log->trace_prefix, &length, sizeof trace.log->trace_prefix) != 0) return;
  for (int32_t i = 1; i <= kLastTraceNumber; ++i) {
    if (FormatTextTo(candidate, "%sAPI_MW%d.log", trace.log->trace_prefix, i) < 0) {
      trace.path[0] = '\0';
      return;
    }
    FormatTextTo(trace.path, "%s", candidate);
    if (!IsRegularFile(candidate)) return;
  }
}

TraceRecord::TraceRecord(TraceState& trace)
    : trace_(trace), on_(trace.log != nullptr && (trace.log->category_bits & kTraceCategory) != 0) {
  if (on_ && trace_.path[0] != '\0') file_ = OpenTraceFile(trace_.path);
}

TraceRecord::~TraceRecord() = default;

void TraceRecord::Header(const char* text) {
  if (!on_) return;
  WriteTraceLine(text, file_.get(), trace_.depth);
  ++trace_.depth;
}

void TraceRecord::Write(int depth, const char* format, va_list args) {
  if (!on_ || !file_) return;
  char line[kLineCapacity];
  if (FormatTextV(line, sizeof line, format, args) > 0) WriteTraceLine(line, file_.get(), depth);
}

void TraceRecord::Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(trace_.depth, format, args);
  va_end(args);
}

void TraceRecord::Raw(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(0, format, args);
  va_end(args);
}

void TraceRecord::Ints(const char* label, const int32_t* values, int32_t count) {
  if (!on_ || !file_) return;
  WriteTraceLine(label, file_.get(), trace_.depth);
  TraceInts(values, count, file_.get());
  WriteTraceLine("\n", file_.get(), 0);
}

void TraceRecord::Bytes(const char* label, const uint8_t* values, int32_t count) {
  if (!on_ || !file_) return;
  WriteTraceLine(label, file_.get(), trace_.depth);
  TraceBytes(values, count, file_.get());
  WriteTraceLine("\n", file_.get(), 0);
}

void TraceRecord::Result(uint32_t code) {
  if (!on_) return;
  --trace_.depth;
  Line("\t return_code = %X\n\n", code);
}

void TraceRecord::Flush() {
  if (file_ && file_->Stream() != nullptr) std::fflush(file_->Stream());
}

} // namespace mwif
