#pragma once
// chartgen reports on standard output with printf formats; warnings go to standard error.
#include <cstdarg>

namespace chartgen {

void Report(const char* format, ...);
void ReportError(const char* format, ...);
void ReportErrorV(const char* format, va_list args);

} // namespace chartgen
