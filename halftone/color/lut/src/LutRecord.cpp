// The schema-driven record: buffer management, field layout and the progressive read.
#include "lut/LutRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace lut {

void LutRecord::Clear() {
  data_.reset();
  schema_.reset();
  size_ = 0;
  capacity_ = 0;
  fieldCount_ = 0;
  schemaCapacity_ = 0;
}

int LutRecord::Compare(const LutRecord& other) const {
  if (size_ < other.size_) return -1;
  if (size_ > other.size_) return 1;
  if (size_ == 0) return 0;
  const int c = std::memcmp(data_.get(), other.data_.get(), static_cast<size_t>(size_));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool LutRecord::Reserve(uint64_t n) {
  if (n > kMaxLutRecordBytes) return false;
  if (capacity_ >= n) {
    size_ = static_cast<int32_t>(n);
    return true;
  }
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[n]());
  if (!fresh) return false;
  if (size_ > 0) std::memcpy(fresh.get(), data_.get(), static_cast<size_t>(size_));
  data_ = std::move(fresh);
  capacity_ = static_cast<uint32_t>(n);
  size_ = static_cast<int32_t>(n);
  return true;
}

bool LutRecord::ShrinkToFit() {
  if (static_cast<uint32_t>(size_) >= capacity_) return true;
  if (size_ == 0) {
    data_.reset();
  } else {
    std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[static_cast<size_t>(size_)]);
    if (!fresh) return false;
    std::memcpy(fresh.get(), data_.get(), static_cast<size_t>(size_));
    data_ = std::move(fresh);
  }
  capacity_ = static_cast<uint32_t>(size_);
  return true;
}

void LutRecord::ZeroData() {
  if (data_) std::memset(data_.get(), 0, capacity_);
}

// Both pointers leave room for the element they point at.
const uint8_t* LutRecord::ElementPtr(uint32_t stride, uint32_t index, uint32_t base, uint32_t elementSize) const {
  const uint64_t at = uint64_t{base} + uint64_t{stride} * index;
  if (!data_ || at + elementSize > capacity_) return nullptr;
  return data_.get() + at;
}
uint8_t* LutRecord::ElementPtr(uint32_t stride, uint32_t index, uint32_t base, uint32_t elementSize) {
  return const_cast<uint8_t*>(std::as_const(*this).ElementPtr(stride, index, base, elementSize));
}
const uint8_t* LutRecord::DataPtr(uint32_t offset, uint32_t length) const {
  if (!data_ || uint64_t{offset} + length > capacity_) return nullptr;
  return data_.get() + offset;
}
uint8_t* LutRecord::DataPtr(uint32_t offset, uint32_t length) {
  return const_cast<uint8_t*>(std::as_const(*this).DataPtr(offset, length));
}

bool LutRecord::ApplyRule(int i) {
  LutFieldSpec& f = schema_[i];
  const int64_t count = f.countRule(*this, i);
  if (count < 0 || static_cast<uint64_t>(count) * f.elementSize > kMaxLutRecordBytes) return false;
  f.count = static_cast<uint32_t>(count);
  return true;
}

bool LutRecord::Read(const uint8_t* source, uint64_t available) {
  if (source == nullptr) return false;
  if (!ResetCounts(0)) return false;
  for (int i = 0; i < fieldCount_; ++i) {
    LutFieldSpec& f = schema_[i];
    if (f.countRule) {
      if (!ApplyRule(i)) return false;
      // A count the source cannot hold is refused before the record grows to it.
      const uint64_t start = i == 0 ? 0 : FieldEnd(i - 1);
      if (start + uint64_t{f.count} * f.elementSize > available || !RelayoutFrom(i)) return false;
    }
    const uint64_t end = FieldEnd(i);
    if (end > available) return false;
    const uint64_t bytes = uint64_t{f.count} * f.elementSize;
    if (bytes > 0) std::memcpy(data_.get() + f.offset, source + f.offset, static_cast<size_t>(bytes));
    if (f.afterRead) f.afterRead(*this);
  }
  return true;
}

bool LutRecord::Write(uint8_t* destination) const {
  if (destination == nullptr) return false;
  if (size_ > 0) std::memcpy(destination, data_.get(), static_cast<size_t>(size_));
  return true;
}

uint32_t LutRecord::FieldElementSize(int i) const { return i >= 0 && i < fieldCount_ ? schema_[i].elementSize : 0; }
uint32_t LutRecord::FieldCount(int i) const { return i >= 0 && i < fieldCount_ ? schema_[i].count : 0; }
uint32_t LutRecord::FieldOffset(int i) const { return i >= 0 && i < fieldCount_ ? schema_[i].offset : 0; }

uint64_t LutRecord::FieldEnd(int i) const {
  if (i < 0) i += fieldCount_;
  if (i < 0 || i >= fieldCount_) return 0;
  const LutFieldSpec& f = schema_[i];
  return uint64_t{f.offset} + uint64_t{f.count} * f.elementSize;
}

uint64_t LutRecord::FieldValue(int i, uint32_t j) const {
  if (i < 0 || i >= fieldCount_ || j >= schema_[i].count) return 0;
  const LutFieldSpec& f = schema_[i];
  const uint8_t* p = ElementPtr(f.elementSize, j, f.offset, f.elementSize);
  if (p == nullptr) return 0;
  uint64_t v = 0;
  for (uint32_t b = 0; b < f.elementSize; ++b) v |= uint64_t{p[b]} << (8 * b);
  return v;
}

bool LutRecord::SetFieldValue(int i, uint32_t j, uint64_t value) {
  if (i < 0 || i >= fieldCount_ || j >= schema_[i].count) return false;
  const LutFieldSpec& f = schema_[i];
  uint8_t* p = ElementPtr(f.elementSize, j, f.offset, f.elementSize);
  if (p == nullptr) return false;
  for (uint32_t b = 0; b < f.elementSize; ++b) p[b] = static_cast<uint8_t>(value >> (8 * b));
  return true;
}

bool LutRecord::Relayout(int i) {
  for (int j = std::max(i, 0); j < fieldCount_; ++j) {
    LutFieldSpec& f = schema_[j];
    if (f.countRule && (!ApplyRule(j) || !RelayoutFrom(j))) return false;
    if (f.afterRead) f.afterRead(*this);
  }
  return true;
}

bool LutRecord::SetField(int i, uint32_t elementSize, uint32_t count, LutCountRule rule, LutAfterRead afterRead) {
  if (!schema_ || i < 0 || i >= schemaCapacity_) return false;
  schema_[i] = LutFieldSpec{schema_[i].offset, elementSize, count, rule, afterRead};
  return true;
}

bool LutRecord::RecountField(int i) {
  if (i < 0 || i >= fieldCount_) return false;
  if (!schema_[i].countRule) return true;
  const uint64_t oldEnd = FieldEnd(i);
  const uint64_t oldSize = static_cast<uint64_t>(size_);
  if (!ApplyRule(i)) return false;
  const uint64_t newEnd = FieldEnd(i);
  if (newEnd == oldEnd) return true;
  const uint64_t tail = oldSize > oldEnd ? oldSize - oldEnd : 0;
  if (!RelayoutFrom(i)) return false;
  // The bytes behind the field follow it; a grown field's new elements are zero.
  if (tail > 0) std::memmove(data_.get() + newEnd, data_.get() + oldEnd, static_cast<size_t>(tail));
  if (newEnd > oldEnd) std::memset(data_.get() + oldEnd, 0, static_cast<size_t>(newEnd - oldEnd));
  return true;
}

bool LutRecord::ReserveFields(int n) {
  if (n < 0) return false;
  if (schemaCapacity_ >= n) {
    fieldCount_ = n;
    return true;
  }
  std::unique_ptr<LutFieldSpec[]> fresh(new (std::nothrow) LutFieldSpec[static_cast<size_t>(n)]());
  if (!fresh) {
    schema_.reset();
    schemaCapacity_ = fieldCount_ = 0;
    return false;
  }
  for (int k = 0; k < fieldCount_; ++k) fresh[k] = schema_[k];
  schema_ = std::move(fresh);
  schemaCapacity_ = fieldCount_ = n;
  return true;
}

bool LutRecord::RelayoutFrom(int i) {
  if (fieldCount_ == 0) return true;
  for (int j = std::max(i, 0); j < fieldCount_; ++j) {
    const uint64_t start = j == 0 ? 0 : FieldEnd(j - 1);
    if (start > kMaxLutRecordBytes) return false;
    schema_[j].offset = static_cast<uint32_t>(start);
  }
  return Reserve(FieldEnd(-1));
}

bool LutRecord::ResetCounts(int i) {
  for (int j = std::max(i, 0); j < fieldCount_; ++j)
    if (schema_[j].countRule) schema_[j].count = 0;
  return RelayoutFrom(0);
}

bool LutRecord::CopyFrom(const LutRecord& other) {
  if (&other == this) return true;
  auto fail = [this] {
    Clear();
    return false;
  };
  if (!Reserve(other.capacity_)) return fail();
  if (other.capacity_ > 0) std::memcpy(data_.get(), other.data_.get(), other.capacity_);
  size_ = other.size_;
  if (!ReserveFields(other.schemaCapacity_)) return fail();
  for (int k = 0; k < other.schemaCapacity_; ++k) schema_[k] = other.schema_[k];
  fieldCount_ = other.fieldCount_;
  byteOrderFlag = other.byteOrderFlag;
  return true;
}

int32_t LutVersionNumber(const uint8_t* versionText) {
  int k = 0;
  while (k < 4 && (versionText[k] == ' ' || (versionText[k] >= '\t' && versionText[k] <= '\r'))) ++k;
  bool negative = false;
  if (k < 4 && (versionText[k] == '+' || versionText[k] == '-')) negative = versionText[k++] == '-';
  int32_t value = 0;
  for (; k < 4 && versionText[k] >= '0' && versionText[k] <= '9'; ++k) value = value * 10 + (versionText[k] - '0');
  return negative ? -value : value;
}

} // namespace lut
