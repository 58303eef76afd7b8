#pragma once
// The readable trace of one controller: every HTIF_ call and every engine call it makes, nested
// by call depth, in a file of its own beside a few binary dumps. Each step opens the file,
// appends and closes it again; a step that cannot be written is dropped and the depth is kept as
// if it had been.
#include <cstdint>
#include <string>

#include "DiagLog.h"

namespace halftone {

inline constexpr uint32_t kTraceApiBit = 0x04;
inline constexpr uint32_t kTracePrinterIdBit = 0x01;
inline constexpr uint32_t kTraceColorDumpBit = 0x20;
inline constexpr int32_t kTraceLastNumber = 99998;

// How DumpList writes its values.
enum class ListForm { kInt32, kInt64, kByte, kByteHex, kPointer };

class ApiTrace {
public:
  void Attach(DiagLog* log) { log_ = log; }
  DiagLog* Log() const { return log_; }
  // First free "%sAPI_HT%d.log" and "%sCMC_C%d.bin" under the log's prefix; once per controller.
  // The search runs when a name is first used, so that a controller writing no trace and no dump
  // (every controller while the trace is off) looks at no file. It finds what a search right
  // away would: only a controller writing its trace takes a number, and it writes the header of
  // the same HTIF_Initialize first.
  void NameFiles();
  bool On() const { return log_ != nullptr && (log_->category_bits & kTraceApiBit) != 0; }
  bool DumpRecords() const { return On() && log_->trace_on != 0; }
  bool Category(uint32_t bit) const { return log_ != nullptr && (log_->category_bits & bit) != 0; }

  void Header(const char* name);
  void ReturnCode(uint32_t code);
  void ReturnCodeDetail(uint32_t code, int32_t detail);
  // "LOG:%s\n" at the current depth.
  void Log(const char* text);
  // Pieces of the running call's lines: a piece starting with a TAB gets the call's depth in TABs.
  void Write(const std::string& pieces);
  // A piece as Write would put it, for assembling one step from several.
  std::string Piece(const char* piece, int32_t extra = 0) const;
  std::string Printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // " name = { v0, v1, ... }\n" after `indent` TABs; "..." after `limit` values when count exceeds it.
  template <typename T>
  std::string List(const char* name, const T* values, int64_t count, int64_t limit, int32_t indent,
                   ListForm form) const;
  void DumpBlock(const char* suffix, const void* data, int32_t length);
  void DumpPrinterId(const uint8_t* block, int64_t length);

  int32_t depth = 0;
  int32_t outInkCount = 0;
  int32_t inChannelCount = 0;
  const char* TracePath() const { return Named().tracePath_; }
  const char* DumpBase() const { return Named().dumpBase_; }
  const char* CmcPath() const { return Named().cmcPath_; }

private:
  // The trace with its names searched when NameFiles asked for them.
  const ApiTrace& Named() const;
  // The call's own depth: its header raised the depth by one.
  int32_t CallDepth() const { return depth > 0 ? depth - 1 : 0; }
  void Append(const std::string& text);

  DiagLog* log_ = nullptr;
  // The prefix NameFiles took, kept until the names are searched.
  mutable bool namesPending_ = false;
  mutable char namePrefix_[260] = {};
  mutable char dumpBase_[260] = {};
  mutable char tracePath_[260] = {};
  mutable char cmcPath_[260] = {};
};

// The payload of a printer-id block of `length` bytes: empty for a form without one or a length
// word past the block.
struct PrinterIdPayload {
  const uint8_t* data = nullptr;
  int64_t length = 0;
  bool known = false;
};
PrinterIdPayload PrinterIdOf(const uint8_t* block, int64_t length);

} // namespace halftone
