// The container document: reading, laying out and writing the tagged records.
#include "lut/LutDocument.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/WholeFile.h"

namespace lut {
namespace {

constexpr uint8_t kDefaultHeader[kLutHeaderSize] = {'K', 'X', 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0,   0,   0, 0, '3', '5', '5', '1', '0', '0'};
// A LUT container holds a few 4-D tables of 16-bit entries (a 33-point grid of 8 inks is 19 MiB);
// the bound stops a wrong file before it takes the memory.
constexpr uint64_t kMostLutFileBytes = uint64_t{256} << 20;
constexpr int kEntries = 1; // directory field of the tag/offset pairs
constexpr uint32_t kDirectoryStart = kLutHeaderSize;

int64_t RuleTwiceCount(const LutRecord& r, int) { return static_cast<int64_t>(r.FieldValue(0)) * 2; }

bool BuildHeader(LutRecord& h) {
  if (!h.ReserveFields(5)) return false;
  h.SetField(0, 1, 2);
  h.SetField(1, 1, 12);
  h.SetField(2, 1, 1);
  h.SetField(3, 1, 1);
  h.SetField(4, 1, 4);
  if (!h.RelayoutFrom(0)) return false;
  std::memcpy(h.DataPtr(0, kLutHeaderSize), kDefaultHeader, kLutHeaderSize);
  return true;
}

bool BuildDirectory(LutRecord& d) {
  if (!d.ReserveFields(2)) return false;
  d.SetField(0, 4, 1);
  d.SetField(kEntries, 4, 0, RuleTwiceCount);
  return d.RelayoutFrom(0);
}

bool LooksLikeContainer(const uint8_t* data, int64_t size) {
  return data != nullptr && size > 15 && data[0] == 'K' && data[1] == 'X' && data[15] == '5';
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

LutDocument::LutDocument() {
  BuildHeader(header_);
  BuildDirectory(directory_);
}

void LutDocument::ResetHeader() {
  LutRecord fresh;
  if (BuildHeader(fresh)) header_.CopyFrom(fresh);
}

void LutDocument::Clear() {
  for (auto& r : records_) r.reset();
  directory_.SetFieldValue(0, 0, 0);
  directory_.RecountField(kEntries);
  directory_.ShrinkToFit();
  ResetHeader();
}

int32_t LutDocument::RecordCount() const { return static_cast<int32_t>(directory_.FieldValue(0)); }
uint32_t LutDocument::TagAt(int i) const { return static_cast<uint32_t>(directory_.FieldValue(kEntries, 2 * i)); }
uint32_t LutDocument::OffsetAt(int i) const {
  return static_cast<uint32_t>(directory_.FieldValue(kEntries, 2 * i + 1));
}
int32_t LutDocument::Version() const { return LutVersionNumber(header_.DataPtr(16, 4)); }

int LutDocument::FindEntry(uint32_t tag) const {
  for (int i = RecordCount() - 1; i >= 0; --i)
    if (TagAt(i) == tag) return i;
  return -1;
}

LutRecord* LutDocument::FindRecord(uint32_t tag) const {
  const int i = FindEntry(tag);
  return i < 0 ? nullptr : RecordAt(i);
}

int LutDocument::AddEntry(uint32_t tag) {
  int i = FindEntry(tag);
  if (i < 0) {
    i = RecordCount();
    if (i >= kLutMaxRecords) return -1;
    directory_.SetFieldValue(0, 0, static_cast<uint64_t>(i) + 1);
    if (!directory_.RecountField(kEntries)) {
      directory_.SetFieldValue(0, 0, static_cast<uint64_t>(i));
      directory_.RecountField(kEntries);
      return -1;
    }
  }
  directory_.SetFieldValue(kEntries, 2 * i, tag);
  directory_.SetFieldValue(kEntries, 2 * i + 1, 0);
  return i;
}

void LutDocument::RemoveEntry(int i) {
  const int n = RecordCount();
  if (i < 0 || i >= n) return;
  for (int k = i; k + 1 < n; ++k) {
    directory_.SetFieldValue(kEntries, 2 * k, TagAt(k + 1));
    directory_.SetFieldValue(kEntries, 2 * k + 1, OffsetAt(k + 1));
  }
  directory_.SetFieldValue(0, 0, static_cast<uint64_t>(n - 1));
  directory_.RecountField(kEntries);
}

LutRecord* LutDocument::AddRecord(uint32_t entryTag, uint32_t recordTag) {
  std::unique_ptr<LutRecord> record = CreateLutRecord(recordTag, Version());
  if (!record) return nullptr;
  const int i = AddEntry(entryTag);
  if (i < 0) return nullptr;
  records_[i] = std::move(record);
  return records_[i].get();
}

int LutDocument::RemoveRecord(uint32_t tag) {
  const int i = FindEntry(tag);
  if (i < 0) return -1;
  const int n = RecordCount();
  RemoveEntry(i);
  for (int k = i; k + 1 < n; ++k) records_[k] = std::move(records_[k + 1]);
  records_[n - 1].reset();
  return RecordCount();
}

bool LutDocument::ReadMemory(int64_t size, const uint8_t* data, uint32_t flags) {
  if (flags != 0 || !LooksLikeContainer(data, size)) return false;
  Clear();
  // The header and the entry count must be there.
  if (size < kDirectoryStart + 4 || !header_.Read(data, static_cast<uint64_t>(size))) return false;
  const uint32_t entries = ReadU32(data + kDirectoryStart);
  if (entries > kLutMaxRecords) return false;
  const uint64_t available = static_cast<uint64_t>(size) - kDirectoryStart;
  if (!directory_.Read(data + kDirectoryStart, available)) return false;
  const int32_t version = Version();
  for (int i = 0; i < RecordCount(); ++i) {
    const uint32_t offset = OffsetAt(i);
    if (offset >= static_cast<uint64_t>(size) || size - offset < 4) return false;
    auto record = CreateLutRecord(ReadU32(data + offset), version);
    if (!record) return false;
    if (!record->Read(data + offset, static_cast<uint64_t>(size) - offset)) return false;
    records_[i] = std::move(record);
  }
  return true;
}

bool LutDocument::TotalSize(uint32_t& length) {
  length = 0;
  uint64_t a = static_cast<uint64_t>(header_.Size()) + static_cast<uint64_t>(directory_.Size());
  for (int i = 0; i < RecordCount(); ++i) {
    if (a > UINT32_MAX) return false;
    directory_.SetFieldValue(kEntries, 2 * i + 1, a);
    if (records_[i]) a = (a + static_cast<uint64_t>(records_[i]->Size()) + 3) & ~uint64_t{3};
  }
  if (a > UINT32_MAX) return false;
  length = static_cast<uint32_t>(a);
  return true;
}

bool LutDocument::WriteMemory(int64_t size, uint8_t* buffer) const {
  if (buffer == nullptr || size <= 0) return false;
  const uint64_t limit = static_cast<uint64_t>(size);
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (limit <= static_cast<uint64_t>(header_.Size())) return false;
  header_.Write(buffer);
  if (kDirectoryStart + static_cast<uint64_t>(directory_.Size()) > limit) return false;
  directory_.Write(buffer + kDirectoryStart);
  for (int i = 0; i < RecordCount(); ++i) {
    const uint64_t offset = OffsetAt(i);
    if (offset >= limit) return false;
    if (!records_[i]) continue;
    if (offset + static_cast<uint64_t>(records_[i]->Size()) > limit) return false;
    records_[i]->Write(buffer + offset);
  }
  return true;
}

bool LutDocument::ReadFile(const char* path, uint32_t flags) {
  if ((flags & 1) != 0 || path == nullptr) return false;
  // A folder once read as a file of a huge length.
  std::vector<uint8_t> bytes;
  if (platform::ReadWholeFile(path, kMostLutFileBytes, bytes) != platform::ReadFileResult::kOk || bytes.empty())
    return false;
  return ReadMemory(static_cast<int64_t>(bytes.size()), bytes.data(), 0);
}

bool LutDocument::WriteFile(const char* path, uint32_t flags) {
  if ((flags & 1) != 0 || path == nullptr) return false;
  uint32_t length = 0;
  if (!TotalSize(length)) return false;
  std::vector<uint8_t> bytes(length);
  if (!WriteMemory(length, bytes.data())) return false;
  std::FILE* f = platform::OpenRegularStream(path, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

} // namespace lut
