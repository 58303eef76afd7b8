#pragma once
// Helpers shared by the TDFF tests: key paths, hand-assembled file headers and two-pass reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "resfile/TdffDocument.h"
#include "resfile/TdffFile.h"
#include "resfile/TdffFormat.h"
#include "testkit/ByteBuilder.h"

namespace tdfftest {

// A key path with its closing -1.
inline std::vector<int32_t> P(std::initializer_list<int32_t> tags) {
  std::vector<int32_t> path(tags);
  path.push_back(kTdffEndOfPath);
  return path;
}

inline uint16_t MarkOf(testkit::Endian order) {
  return order == testkit::Endian::Big ? kTdffBigEndianMark : kTdffLittleEndianMark;
}

// The 28-byte header of version 1.0 with the root at 28, in the given byte order; the directory
// follows in the same builder.
inline testkit::ByteBuilder HandHeader(testkit::Endian order) {
  testkit::ByteBuilder b(order);
  b.Text("TDFF");
  uint16_t mark = MarkOf(order);
  b.U8(static_cast<uint8_t>(mark & 0xFF)).U8(static_cast<uint8_t>(mark >> 8));
  b.U16(0x0100); // major 1, minor 0
  b.U32(kTdffHeaderSize).Zeros(16);
  return b;
}

inline void Entry(testkit::ByteBuilder& b, int32_t tag, int32_t type, uint32_t count) {
  b.I32(tag).I32(type).U32(count);
}

struct Value {
  TdffResult code = TDFF_OK;
  int32_t type = 0;
  int32_t count = 0;
  std::vector<uint8_t> bytes;
};

// Both passes of GetItemData: type and count first, then the values into a buffer of that size.
inline Value ReadValue(TdffDocument& doc, const std::vector<int32_t>& path, const TdffDirHandle* start = nullptr) {
  Value v;
  v.code = doc.GetItemData(path.data(), &v.type, &v.count, nullptr, 0, start);
  if (v.code != TDFF_ERR_INSUFFICENT_BUFFER) return v;
  v.bytes.assign(static_cast<size_t>(v.count) * static_cast<size_t>(TdffElementSize(v.type)), 0);
  v.code = doc.GetItemData(path.data(), &v.type, &v.count, v.bytes.data(), v.count, start);
  return v;
}

template <class T>
std::vector<T> AsValues(const Value& v) {
  std::vector<T> out(v.bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), v.bytes.data(), out.size() * sizeof(T));
  return out;
}

} // namespace tdfftest
