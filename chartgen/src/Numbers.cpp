#include "Numbers.h"

#include <cctype>
#include <limits>

namespace chartgen {

namespace {

struct IntRead {
  size_t used = 0; // characters read; 0 when there was no digit
  int32_t value = 0;
  bool saturated = false;
};

// White space, a sign and digits from the front of the text.
IntRead ReadInt(std::string_view text) {
  IntRead read;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t firstDigit = i;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMagnitudeLimit = kMax + 1; // the magnitude of the smallest value
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kMagnitudeLimit) {
      magnitude = kMagnitudeLimit + 1;
      read.saturated = true;
    }
  }
  if (i == firstDigit) return read;
  read.used = i;
  const int64_t limit = negative ? kMagnitudeLimit : kMax;
  if (magnitude > limit) {
    magnitude = limit;
    read.saturated = true;
  }
  read.value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return read;
}

} // namespace

int32_t ParseLeadingInt(std::string_view text) { return ReadInt(text).value; }

bool ParseWholeInt(std::string_view text, int32_t& value) {
  const IntRead read = ReadInt(text);
  value = read.value;
  return read.used != 0 && read.used == text.size() && !read.saturated;
}

} // namespace chartgen
