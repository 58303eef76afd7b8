#pragma once
// One item as the direct reader's bulk reads hand it out: tag, element type, count and an owned
// copy of the values (host byte order, strings as plain text, a directory as its stored bytes).
#include <cstdint>
#include <memory>

#include "resfile/TdffErrors.h"
#include "resfile/TdffFormat.h"

class TdffBuffer {
public:
  TdffBuffer() = default;
  TdffBuffer(const TdffBuffer& other);
  TdffBuffer& operator=(const TdffBuffer& other);
  TdffBuffer(TdffBuffer&&) noexcept = default;
  TdffBuffer& operator=(TdffBuffer&&) noexcept = default;
  virtual ~TdffBuffer() = default;

  // Makes room for count elements of the type (size 0 for a type the format does not define) and
  // stores the fields; TDFF_ERR_ALLOC_MEM (buffer unchanged) for a negative or failed size.
  TdffResult Allocate(int32_t tag, int32_t elementType, int32_t count);
  // Copies the values; TDFF_ERR_INSUFFICENT_BUFFER without a destination or below count elements.
  TdffResult GetData(void* destination, int32_t capacity) const;

  int32_t Tag() const { return tag_; }
  int32_t ElementType() const { return elementType_; }
  int32_t Count() const { return count_; }
  int32_t Size() const { return size_; }
  const uint8_t* Data() const { return data_.get(); }
  uint8_t* Data() { return data_.get(); }

private:
  int32_t tag_ = 0;
  int32_t elementType_ = kTdffRaw;
  int32_t count_ = 0;
  int32_t size_ = 0;
  std::unique_ptr<uint8_t[]> data_;
};
