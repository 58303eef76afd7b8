#include "Report.h"

#include <cstdio>

namespace chartgen {

void Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportErrorV(format, args);
  va_end(args);
}

void ReportErrorV(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

} // namespace chartgen
