/*
 * Cuts a byte value into length-prefixed records whose spans point into the caller's bytes, so
 * those bytes must outlive the result.
 */
#include "PageSetupRecords.h"

namespace pipeline {

std::vector<PageSetupRecord> ReadPageSetupRecords(std::span<const uint8_t> value) {
  std::vector<PageSetupRecord> records;
  size_t offset = 0;
  while (records.size() < static_cast<size_t>(kPageSetupMaxRecords) && value.size() - offset >= kPageSetupRecordHeader) {
    const uint8_t* p = value.data() + offset;
    // 64-bit arithmetic: a length near 2^32 must not wrap past the value's end.
    const uint64_t length = static_cast<uint64_t>(p[4]) | static_cast<uint64_t>(p[5]) << 8 |
                            static_cast<uint64_t>(p[6]) << 16 | static_cast<uint64_t>(p[7]) << 24;
    // With 20 bytes in all, a first length of 8 ends at offset 16, and the 4 bytes left cannot
    // hold another header.
    if (length > value.size() - offset - kPageSetupRecordHeader) break;
    records.push_back({p[0], value.subspan(offset + kPageSetupRecordHeader, static_cast<size_t>(length))});
    offset += kPageSetupRecordHeader + static_cast<size_t>(length);
  }
  return records;
}

} // namespace pipeline
