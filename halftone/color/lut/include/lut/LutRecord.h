#pragma once
// A schema-driven byte record of a LUT container: a data buffer and the list of its fields, whose
// counts may be computed from fields earlier in the same record.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lut {

class LutRecord;

// Computes a field's element count from earlier fields; -1 when the count cannot be formed (an
// overflow, a record grown past what an i32 size can hold).
using LutCountRule = int64_t (*)(const LutRecord& record, int field);
using LutAfterRead = void (*)(LutRecord& record);

struct LutFieldSpec {
  uint32_t offset = 0;
  uint32_t elementSize = 0;
  uint32_t count = 0;
  LutCountRule countRule = nullptr;
  LutAfterRead afterRead = nullptr;
};

// Tags as little-endian u32 of their four characters.
constexpr uint32_t LutTag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

// Largest record we hold: its size is an i32.
inline constexpr uint64_t kMaxLutRecordBytes = 0x7FFFFFFF;

class LutRecord {
public:
  LutRecord() = default;
  virtual ~LutRecord() = default;
  LutRecord(const LutRecord&) = delete;
  LutRecord& operator=(const LutRecord&) = delete;

  void Clear();
  int Compare(const LutRecord& other) const;
  int32_t Size() const { return size_; }
  uint32_t Capacity() const { return capacity_; }
  bool Reserve(uint64_t n);
  bool ShrinkToFit();
  void ZeroData();
  uint8_t* ElementPtr(uint32_t stride, uint32_t index, uint32_t base, uint32_t elementSize);
  const uint8_t* ElementPtr(uint32_t stride, uint32_t index, uint32_t base, uint32_t elementSize) const;
  uint8_t* DataPtr(uint32_t offset, uint32_t length = 1);
  const uint8_t* DataPtr(uint32_t offset, uint32_t length = 1) const;
  const uint8_t* Data() const { return data_.get(); }

  // Progressive read from `source` of `available` bytes: every field must lie inside them.
  bool Read(const uint8_t* source, uint64_t available);
  // Copies `Size()` bytes to `destination`.
  bool Write(uint8_t* destination) const;

  uint32_t FieldElementSize(int i) const;
  uint32_t FieldCount(int i) const;
  uint32_t FieldOffset(int i) const;
  uint64_t FieldEnd(int i) const;
  int FieldTotal() const { return fieldCount_; }
  // Element j of field i, widened (0 when outside the field or the buffer).
  uint64_t FieldValue(int i, uint32_t j = 0) const;
  bool SetFieldValue(int i, uint32_t j, uint64_t value);

  bool Relayout(int i);
  bool SetField(int i, uint32_t elementSize, uint32_t count, LutCountRule rule = nullptr,
                LutAfterRead afterRead = nullptr);
  bool RecountField(int i);
  bool ReserveFields(int n);
  bool RelayoutFrom(int i);
  bool ResetCounts(int i);

  bool CopyFrom(const LutRecord& other);

  uint32_t Tag() const { return static_cast<uint32_t>(FieldValue(0)); }
  int32_t byteOrderFlag = 0;

private:
  bool ApplyRule(int i);

  uint32_t capacity_ = 0;
  int32_t size_ = 0;
  std::unique_ptr<uint8_t[]> data_;
  int32_t schemaCapacity_ = 0;
  int32_t fieldCount_ = 0;
  std::unique_ptr<LutFieldSpec[]> schema_;
};

// The inkd kind remembers the container version that chose its layout.
class LutInkRecord : public LutRecord {
public:
  int32_t version = 0;
};

// Container version of the four `versionText` bytes: a decimal conversion that stops at the first
// non-digit and looks at nothing past them.
int32_t LutVersionNumber(const uint8_t* versionText);

inline constexpr int32_t kLutInkdCurrentVersion = 5100;

// A new record of the kind for `tag`, carrying `tag` in field 0; null when it cannot be had.
std::unique_ptr<LutRecord> CreateLutRecord(uint32_t tag, int32_t version = kLutInkdCurrentVersion);

} // namespace lut
