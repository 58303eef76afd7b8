#pragma once
// A LUT container in memory: the 20-byte header, the tagged directory and up to 64 records.
#include <array>
#include <cstdint>
#include <memory>

#include "lut/LutRecord.h"

namespace lut {

inline constexpr int kLutMaxRecords = 64;
inline constexpr uint32_t kLutHeaderSize = 20;

class LutDocument {
public:
  LutDocument();
  virtual ~LutDocument() = default;
  LutDocument(const LutDocument&) = delete;
  LutDocument& operator=(const LutDocument&) = delete;

  // Reads a container of `size` bytes; flags must be 0. Refuses a block too short for its
  // directory, more than 64 entries, and any record that does not end inside the block.
  bool ReadMemory(int64_t size, const uint8_t* data, uint32_t flags);
  bool ReadFile(const char* path, uint32_t flags);
  bool WriteFile(const char* path, uint32_t flags);
  // The record for `entryTag` replaced by a new one of the kind for `recordTag`; null when it
  // cannot be made or the directory is full.
  LutRecord* AddRecord(uint32_t entryTag, uint32_t recordTag);
  int RemoveRecord(uint32_t tag);
  void Clear();
  int32_t RecordCount() const;
  uint32_t TagAt(int i) const;
  LutRecord& Header() { return header_; }
  const LutRecord& Header() const { return header_; }
  LutRecord* FindRecord(uint32_t tag) const;
  LutRecord* RecordAt(int i) const { return i >= 0 && i < kLutMaxRecords ? records_[i].get() : nullptr; }

  // Lays the records out (offsets stored in the directory) and gives the container's length.
  bool TotalSize(uint32_t& length);
  // Writes at the offsets of the last TotalSize; nothing is written past `size`.
  bool WriteMemory(int64_t size, uint8_t* buffer) const;

  int FindEntry(uint32_t tag) const;
  int32_t Version() const;

private:
  int AddEntry(uint32_t tag);
  void RemoveEntry(int i);
  uint32_t OffsetAt(int i) const;
  void ResetHeader();

  LutRecord header_;
  LutRecord directory_;
  std::array<std::unique_ptr<LutRecord>, kLutMaxRecords> records_;
};

} // namespace lut
