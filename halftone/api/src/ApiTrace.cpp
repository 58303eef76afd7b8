/*
 * Builds the indented text of an API call trace and appends it to a numbered log file, with binary
 * dumps written to files of their own. The path prefix is copied early, but free file numbers are
 * looked for only when Named runs, so calls that trace nothing do not probe the disk. Header and
 * the two return-code writers share `depth`: each header needs one matching return code, or the
 * lines after it are indented wrongly. Text is first built as strings, and Append is the one place
 * where it reaches the log.
 */
#include "ApiTrace.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/FormatText.h"
#include "common/TraceFile.h"

namespace halftone {
namespace {

// A name under the prefix, or false when it does not fit a path.
bool NameAt(char (&out)[260], const char* format, const char* prefix, int32_t n) {
  return FormatTextTo(out, format, prefix, n) >= 0;
}

// Each form casts to the exact type its format expects, whatever T is. The byte form keeps the low
// 8 bits, so 0x1A5 gives "A5h" and -1 gives "FFh".
template <typename T> std::string Value(T v, ListForm form) {
  char text[48];
  switch (form) {
  case ListForm::kInt64: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v)); break;
  case ListForm::kByteHex: std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(v) & 0xFF); break;
  case ListForm::kPointer: std::snprintf(text, sizeof text, "%xh", static_cast<unsigned>(v)); break;
  default: std::snprintf(text, sizeof text, "%d", static_cast<int>(v)); break;
  }
  return text;
}

// Only the low 32 bits of an address are kept, so 0x7FF612345678 is traced as 12345678h and two
// distinct addresses can look alike.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// Value cannot static_cast a pointer to a number, so List passes each element through here first.
// The plain overloads win over the template for the pointer types, and numbers pass unchanged.
template <typename T> auto AsNumber(T v) { return v; }
inline uint32_t AsNumber(void* p) { return Low32(p); }
inline uint32_t AsNumber(const uint8_t* p) { return Low32(p); }
inline uint32_t AsNumber(uint8_t* p) { return Low32(p); }

} // namespace

// Does nothing once names are pending or chosen, so a second call cannot move the trace to another
// file.
void ApiTrace::NameFiles() {
  if (log_ == nullptr || namesPending_ || tracePath_[0] != '\0') return;
  size_t length = 0;
  // A prefix that is not a terminated path gives no files.
  if (BoundedStrLen(log_->trace_prefix, &length, sizeof log_->trace_prefix) != 0) return;
  // The extra byte is the terminator, which Named relies on when it formats the prefix.
  std::memcpy(namePrefix_, log_->trace_prefix, length + 1);
  namesPending_ = true;
}

// Takes the first number whose file does not exist: with API_HT1.log and API_HT2.log present, the
// log becomes API_HT3.log. The flag is cleared first, so the search runs once per NameFiles.
const ApiTrace& ApiTrace::Named() const {
  if (!namesPending_) return *this;
  namesPending_ = false;
  const char* prefix = namePrefix_;
  for (int32_t n = 1; n <= kTraceLastNumber; ++n) {
    if (!NameAt(tracePath_, "%sAPI_HT%d.log", prefix, n)) {
      // An empty path is the sign for "no log", which Append tests.
      tracePath_[0] = '\0';
      break;
    }
    if (!IsRegularFile(tracePath_)) {
      NameAt(dumpBase_, "%sAPI_HT%d", prefix, n);
      break;
    }
  }
  // Numbered apart from the log, so the two files of one run can carry different numbers.
  for (int32_t m = 1; m <= kTraceLastNumber; ++m) {
    if (!NameAt(cmcPath_, "%sCMC_C%d.bin", prefix, m)) {
      cmcPath_[0] = '\0';
      break;
    }
    if (!IsRegularFile(cmcPath_)) break;
  }
  return *this;
}

// TracePath() is called before `tracePath_` is used directly. The file is opened for each piece
// and released on return; if it cannot be opened, the text is dropped.
void ApiTrace::Append(const std::string& text) {
  if (text.empty() || TracePath()[0] == '\0') return;
  std::unique_ptr<TraceFile> file = OpenTraceFile(tracePath_);
  if (file) WriteTraceLine(text.c_str(), file.get(), 0);
}

// Only a piece that starts with a tab is indented. At call depth 2 with `extra` 1 it gets three
// tabs before its own; the sum must not be negative, as it becomes an unsigned count.
std::string ApiTrace::Piece(const char* piece, int32_t extra) const {
  std::string out;
  if (piece[0] == '\t') out.assign(static_cast<size_t>(CallDepth() + extra), '\t');
  return out + piece;
}

std::string ApiTrace::Printf(const char* format, ...) const {
  char text[2048];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof text, format, args);
  va_end(args);
  return Piece(text);
}

void ApiTrace::Write(const std::string& pieces) {
  if (On()) Append(pieces);
}

// The depth rises after the line is written, so the header stands one level outside what follows
// it.
void ApiTrace::Header(const char* name) {
  if (!On()) return;
  char text[300];
  FormatTextTo(text, "[%s]\n", name);
  Append(std::string(static_cast<size_t>(depth), '\t') + text);
  ++depth;
}

// Steps back to the header's level before writing. The test for zero keeps an unmatched return
// from making the depth negative, which would turn into a huge tab count. A code of 0x0A000000
// reads "A000000h(167772160)".
void ApiTrace::ReturnCode(uint32_t code) {
  if (!On()) return;
  if (depth > 0) --depth;
  char text[96];
  FormatTextTo(text, "\t return_code = %Xh(%d)\n\n", code, static_cast<int32_t>(code));
  Append(std::string(static_cast<size_t>(depth), '\t') + text);
}

void ApiTrace::ReturnCodeDetail(uint32_t code, int32_t detail) {
  if (!On()) return;
  if (depth > 0) --depth;
  char text[128];
  FormatTextTo(text, "\t return_code = %Xh(%d):%Xh(%d)\n\n", code, static_cast<int32_t>(code),
               static_cast<uint32_t>(detail), detail);
  Append(std::string(static_cast<size_t>(depth), '\t') + text);
}

void ApiTrace::Log(const char* text) {
  if (!On() || text == nullptr) return;
  char line[1100];
  FormatTextTo(line, "LOG:%s\n", text);
  Append(std::string(static_cast<size_t>(depth), '\t') + line);
}

// `values` must hold at least one element, since the first is read before `count` is looked at.
// With `count` 5 and `limit` 3, three values are written and then "...".
template <typename T>
std::string ApiTrace::List(const char* name, const T* values, int64_t count, int64_t limit, int32_t indent,
                           ListForm form) const {
  std::string out(static_cast<size_t>(indent), '\t');
  if (values == nullptr) return out + " " + name + " = NULL\n";
  out += std::string(" ") + name + " = { " + Value(AsNumber(values[0]), form);
  for (int64_t i = 1; i < count && i < limit; ++i) out += ", " + Value(AsNumber(values[i]), form);
  if (count > limit) out += "...";
  return out + " }\n";
}

// The template's body is only in this source file, so a new element type needs its own line here
// to link from elsewhere.
template std::string ApiTrace::List<int32_t>(const char*, const int32_t*, int64_t, int64_t, int32_t, ListForm) const;
template std::string ApiTrace::List<uint32_t>(const char*, const uint32_t*, int64_t, int64_t, int32_t, ListForm) const;
template std::string ApiTrace::List<uint64_t>(const char*, const uint64_t*, int64_t, int64_t, int32_t, ListForm) const;
template std::string ApiTrace::List<uint8_t>(const char*, const uint8_t*, int64_t, int64_t, int32_t, ListForm) const;
template std::string ApiTrace::List<const uint8_t*>(const char*, const uint8_t* const*, int64_t, int64_t, int32_t,
                                                    ListForm) const;
template std::string ApiTrace::List<void*>(const char*, void* const*, int64_t, int64_t, int32_t, ListForm) const;
template std::string ApiTrace::List<uint8_t*>(const char*, uint8_t* const*, int64_t, int64_t, int32_t,
                                              ListForm) const;

void ApiTrace::DumpBlock(const char* suffix, const void* data, int32_t length) {
  // Not gated by the category bits; an empty prefix names the dumps in the current folder.
  if (log_ == nullptr || data == nullptr || length < 0) return;
  char path[300];
  if (FormatTextTo(path, "%s%s%s", DumpBase(), suffix, ".bin") < 0) return;
  AppendTraceBytes(path, data, static_cast<size_t>(length));
}

// Reads a tag byte, a length and one more byte, which the length counts but the payload leaves
// out. `known` is set by the tag alone, so a recognised block whose length does not fit stays
// known without data.
PrinterIdPayload PrinterIdOf(const uint8_t* block, int64_t length) {
  PrinterIdPayload p;
  if (block == nullptr || length < 1) return p;
  if (block[0] == ' ' && length >= 2) {
    // Bytes 20h 05h give l = 5: the block needs 7 bytes, and the payload is 4 bytes from offset 3.
    const int64_t l = block[1];
    p.known = true;
    // A length of 0 would give a payload of -1 bytes: nothing is dumped.
    if (l >= 1 && l + 2 <= length) p = {block + 3, l - 1, true};
  } else if (block[0] == '0' && length >= 3) {
    // The length is two bytes, low one first: 02h 01h gives 258, so the block needs 261 bytes and
    // the payload is 257 bytes from offset 4.
    const int64_t l = block[1] | static_cast<int64_t>(block[2]) << 8;
    p.known = true;
    if (l >= 1 && l + 3 <= length) p = {block + 4, l - 1, true};
  }
  return p;
}

void ApiTrace::DumpPrinterId(const uint8_t* block, int64_t length) {
  if (!Category(kTracePrinterIdBit) || CmcPath()[0] == '\0') return;
  const PrinterIdPayload p = PrinterIdOf(block, length);
  if (p.data == nullptr || p.length <= 0) return;
  std::unique_ptr<TraceFile> file = OpenTraceFile(cmcPath_);
  if (file) file->Write(p.data, static_cast<size_t>(p.length));
}

} // namespace halftone
