#pragma once
// Lays out a TDFF file from a description of its directories, following the format's rules
// directly rather than through the library, so that readers are also tried on files that our
// writer did not make (and on ones it never makes, such as a tag repeated in one directory).
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "resfile/TdffFormat.h"
#include "testkit/ByteBuilder.h"

namespace tdfftest {

struct HandItem {
  int32_t tag;
  int32_t type;
  uint32_t count;
  std::vector<uint8_t> values;    // in the file's byte order, strings masked
  std::vector<HandItem> children; // type 71
};

inline HandItem HandInts(int32_t tag, std::initializer_list<int32_t> values, testkit::Endian order) {
  testkit::ByteBuilder b(order);
  for (int32_t v : values) b.I32(v);
  return HandItem{tag, kTdffSInt32, static_cast<uint32_t>(values.size()), b.Take(), {}};
}

inline HandItem HandString(int32_t tag, std::string_view text) {
  std::vector<uint8_t> bytes;
  for (char c : text) bytes.push_back(static_cast<uint8_t>(c) ^ TDFF_STRING_MASK);
  bytes.push_back(0);
  return HandItem{tag, kTdffString, static_cast<uint32_t>(bytes.size()), bytes, {}};
}

inline HandItem HandDir(int32_t tag, std::vector<HandItem> children) {
  return HandItem{tag, kTdffDirectory, 0, {}, std::move(children)};
}

// The directory's bytes: entries, then the data area in entry order.
inline std::vector<uint8_t> LayOut(const std::vector<HandItem>& items, testkit::Endian order) {
  testkit::ByteBuilder table(order);
  std::vector<uint8_t> data;
  const uint32_t head = 4 + 16 * static_cast<uint32_t>(items.size());
  table.U32(static_cast<uint32_t>(items.size()));
  for (const HandItem& item : items) {
    std::vector<uint8_t> values = item.type == kTdffDirectory ? LayOut(item.children, order) : item.values;
    const uint32_t count = item.type == kTdffDirectory ? static_cast<uint32_t>(values.size()) : item.count;
    table.I32(item.tag).I32(item.type).U32(count);
    if (item.type != kTdffDirectory && values.size() <= 4) {
      values.resize(4, 0);
      table.Bytes(values.data(), 4);
    } else {
      table.U32(head + static_cast<uint32_t>(data.size()));
      data.insert(data.end(), values.begin(), values.end());
    }
  }
  std::vector<uint8_t> bytes = table.Take();
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

inline std::vector<uint8_t> HandFile(const std::vector<HandItem>& root, testkit::Endian order) {
  testkit::ByteBuilder b(order);
  b.Text("TDFF");
  const uint16_t mark = order == testkit::Endian::Big ? kTdffBigEndianMark : kTdffLittleEndianMark;
  b.U8(static_cast<uint8_t>(mark & 0xFF)).U8(static_cast<uint8_t>(mark >> 8)).U16(0x0100).U32(28).Zeros(16);
  std::vector<uint8_t> bytes = b.Take();
  std::vector<uint8_t> dir = LayOut(root, order);
  bytes.insert(bytes.end(), dir.begin(), dir.end());
  return bytes;
}

} // namespace tdfftest
