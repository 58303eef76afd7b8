#include "common/FormatText.h"

#include <cstdio>
#include <cstring>

int FormatTextV(char* buffer, size_t capacity, const char* format, va_list args) {
  if (buffer == nullptr || format == nullptr || capacity == 0) return -1;
  int written = std::vsnprintf(buffer, capacity, format, args);
  if (written < 0 || static_cast<size_t>(written) >= capacity) {
    buffer[0] = '\0';
    return -1;
  }
  return written;
}

int FormatText(char* buffer, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatTextV(buffer, capacity, format, args);
  va_end(args);
  return result;
}

int FormatTextCutV(char* buffer, size_t capacity, const char* format, va_list args) {
  if (buffer == nullptr || format == nullptr || capacity == 0) return -1;
  const int needed = std::vsnprintf(buffer, capacity, format, args);
  if (needed < 0) {
    buffer[0] = '\0';
    return -1;
  }
  return static_cast<size_t>(needed) < capacity ? needed : static_cast<int>(capacity - 1);
}

int FormatTextCut(char* buffer, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatTextCutV(buffer, capacity, format, args);
  va_end(args);
  return result;
}

int BoundedStrLen(const char* text, size_t* length, size_t limit) {
  size_t found = 0;
  int result = -1;
  if (text != nullptr) {
    size_t n = strnlen(text, limit);
    if (n < limit) {
      found = n;
      result = 0;
    }
  }
  if (length != nullptr) *length = found;
  return result;
}
