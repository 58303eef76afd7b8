#pragma once
// Value-list writers for trace files: each writes the values one after another into an open trace
// file, straight after whatever label the caller wrote, and no line break. A null list writes
// "NULL"; a null file writes nothing.
#include <cstdint>

class TraceFile;

// "%i " per value.
void TraceInts(const int32_t* values, int32_t count, TraceFile* file);
// "%02x " for at most the first 32 bytes, then "... more data exist* [count]" when there are more.
void TraceBytes(const uint8_t* values, int32_t count, TraceFile* file);
// "%i " per value.
void TraceShorts(const int16_t* values, int32_t count, TraceFile* file);
// "%lld " per value.
void TraceInt64s(const int64_t* values, int32_t count, TraceFile* file);
// "%f " per value.
void TraceDoubles(const double* values, int32_t count, TraceFile* file);
