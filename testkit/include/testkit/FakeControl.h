#pragma once
// What the fake modules (testkit/fakes) and their users share: the call record of the fakes' call
// log, the extra C exports that configure and read a fake, and the outputs a fake computes, so a
// test can predict them.
#include <cstddef>
#include <cstdint>

extern "C" {

inline constexpr size_t kFakeNameCapacity = 40;
inline constexpr size_t kFakeTextCapacity = 64;
inline constexpr size_t kFakeArgCount = 4;

// One logged call of an export.
struct FakeCall {
  char name[kFakeNameCapacity];   // the export
  uint64_t handle;                // the handle argument (the out handle for the creating calls)
  uint64_t thread;                // a hash of the calling thread's id
  int64_t args[kFakeArgCount];    // the export's key arguments, as listed in each fake's source
  char text[kFakeTextCapacity];   // a text argument (a path), its last characters
  uint32_t result;                // what the call answered
};

// Control exports of every fake module.
typedef void FakeResetFn();                                                // log, results, settings
typedef void FakeSetResultFn(const char* name, int32_t call, uint32_t result); // call -1: every call
typedef void FakeSetSettingFn(const char* key, int64_t value);
typedef int32_t FakeCallCountFn();
typedef int32_t FakeGetCallFn(int32_t index, FakeCall* out); // 1 when there is such a call

} // extern "C"

namespace testkit {

// The dot code (0..3) the fake dotscreen64 writes for one pixel of one output row and ink.
constexpr uint8_t FakeDotCode(uint8_t pixel, int32_t row, int32_t ink) {
  return static_cast<uint8_t>((pixel + row + ink) & 3);
}

// Bytes of one output row of one ink: 2-bit codes, four pixels a byte, pixel 0 in bits 7-6.
constexpr int32_t FakeLineBytes(int32_t width) { return (width + 3) / 4; }

// The block the fake passweave64 hands to its byte-output callback for every DoMicroWeave call:
// the tag, the instance number, the first line, the line count and the FNV-1a digest of the
// line bytes (htLineNum x size bytes; 0 at the page end), numbers little-endian.
inline constexpr char kFakeWeaveTag[4] = {'M', 'W', 'F', 'K'};
inline constexpr size_t kFakeWeaveBlockSize = 17;

constexpr uint32_t FakeDigest(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// With the setting "copyLines" non-zero the fake passweave64 hands the lines themselves instead:
// the tag, the instance number, the first line, the line count, the ink count and the bytes of
// one ink line (size / inkNum), then every ink's lines in turn (ink k's line y read at
// data + k x inkOffset + y x that size); numbers little-endian. The page end carries no lines,
// no inks and no line bytes.
inline constexpr char kFakeWeaveLinesTag[4] = {'M', 'W', 'F', 'L'};
inline constexpr size_t kFakeWeaveLinesHeaderSize = 21;

} // namespace testkit
