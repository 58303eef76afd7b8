#pragma once
// Value 1297's records: up to two {u8 kind, three unread bytes, u32 little-endian length L,
// L bytes}, the second right after the first one's bytes. A record is taken only when the value
// holds all of it; reading stops at the first that does not fit.
#include <cstdint>
#include <span>
#include <vector>

namespace pipeline {

struct PageSetupRecord {
  int32_t kind;
  std::span<const uint8_t> bytes;
};

inline constexpr size_t kPageSetupRecordHeader = 8;
inline constexpr int32_t kPageSetupMaxRecords = 2;

std::vector<PageSetupRecord> ReadPageSetupRecords(std::span<const uint8_t> value);

} // namespace pipeline
