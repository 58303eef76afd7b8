#pragma once
// Bounded text formatting and measuring for fixed-size message and path buffers.
#include <cstdarg>
#include <cstddef>

// printf-style formatting into buffer[capacity]. Gives the number of characters written without
// the terminator, or -1 when the buffer or format is null, the capacity is 0 or the text does not
// fit; a text that does not fit leaves an empty string, never a cut one.
int FormatText(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatTextV(char* buffer, size_t capacity, const char* format, va_list args);

template <size_t N>
int FormatTextTo(char (&buffer)[N], const char* format, auto... args) {
  return FormatText(buffer, N, format, args...);
}

// The pipeline's form for trace lines and messages: a text that does not fit is cut to
// capacity - 1 characters, always terminated. Gives the characters written without the
// terminator, or -1 when the buffer or format is null or the capacity is 0. A path or prefix
// that must fit whole is formatted with FormatText instead, whose -1 tells it did not.
int FormatTextCut(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatTextCutV(char* buffer, size_t capacity, const char* format, va_list args);

template <size_t N>
int FormatTextCutTo(char (&buffer)[N], const char* format, auto... args) {
  return FormatTextCut(buffer, N, format, args...);
}

// Looks for a NUL within the first limit bytes: 0 and the length when found, else -1 and 0.
int BoundedStrLen(const char* text, size_t* length, size_t limit);
