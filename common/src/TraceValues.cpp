#include "common/TraceValues.h"

#include "common/FormatText.h"
#include "common/TraceFile.h"

namespace {

constexpr int32_t kTracedByteMax = 32;

// Writes each value with the format; the null list and null file rules are shared by all writers.
template <typename T, typename Print>
void TraceList(const T* values, int32_t count, TraceFile* file, const char* format, Print print) {
  if (file == nullptr) return;
  if (values == nullptr) {
    WriteTraceLine("NULL", file, 0);
    return;
  }
  char text[64];
  for (int32_t i = 0; i < count; ++i) {
    if (FormatText(text, sizeof text, format, print(values[i])) > 0) WriteTraceLine(text, file, 0);
  }
}

} // namespace

void TraceInts(const int32_t* values, int32_t count, TraceFile* file) {
  TraceList(values, count, file, "%i ", [](int32_t v) { return static_cast<int>(v); });
}

void TraceBytes(const uint8_t* values, int32_t count, TraceFile* file) {
  int32_t shown = count < kTracedByteMax ? count : kTracedByteMax;
  TraceList(values, shown, file, "%02x ", [](uint8_t v) { return static_cast<unsigned>(v); });
  if (file == nullptr || values == nullptr || count <= kTracedByteMax) return;
  char text[64];
  if (FormatText(text, sizeof text, "... more data exist* [%d]", static_cast<int>(count)) > 0)
    WriteTraceLine(text, file, 0);
}

void TraceShorts(const int16_t* values, int32_t count, TraceFile* file) {
  TraceList(values, count, file, "%i ", [](int16_t v) { return static_cast<int>(v); });
}

void TraceInt64s(const int64_t* values, int32_t count, TraceFile* file) {
  TraceList(values, count, file, "%lld ", [](int64_t v) { return static_cast<long long>(v); });
}

void TraceDoubles(const double* values, int32_t count, TraceFile* file) {
  TraceList(values, count, file, "%f ", [](double v) { return v; });
}
