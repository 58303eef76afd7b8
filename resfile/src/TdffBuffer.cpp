/*
 * Holds one tagged value as an owned block of raw bytes. Allocate sizes the block, the caller
 * fills it through Data, and GetData copies it out. A value of zero bytes keeps data_ null, which
 * the copying code allows for.
 */
#include "resfile/TdffBuffer.h"

#include <cstring>
#include <new>

TdffBuffer::TdffBuffer(const TdffBuffer& other)
    : tag_(other.tag_), elementType_(other.elementType_), count_(other.count_), size_(other.size_) {
  if (other.data_) {
    data_.reset(new uint8_t[static_cast<size_t>(size_)]);
    std::memcpy(data_.get(), other.data_.get(), static_cast<size_t>(size_));
  }
}

TdffBuffer& TdffBuffer::operator=(const TdffBuffer& other) {
  if (this != &other) {
    // A failed allocation throws here, before this object has changed.
    TdffBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TdffResult TdffBuffer::Allocate(int32_t tag, int32_t elementType, int32_t count) {
  // Multiplied in 64 bits: 600,000,000 elements of 4 bytes make 2,400,000,000, which is above
  // INT32_MAX and is refused instead of wrapping.
  int64_t size = int64_t{count} * TdffElementSize(elementType);
  if (size < 0 || size > INT32_MAX) return TDFF_ERR_ALLOC_MEM;
  std::unique_ptr<uint8_t[]> block;
  if (size != 0) {
    block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!block) return TDFF_ERR_ALLOC_MEM;
  }
  data_ = std::move(block);
  tag_ = tag;
  elementType_ = elementType;
  count_ = count;
  size_ = static_cast<int32_t>(size);
  return TDFF_OK;
}

TdffResult TdffBuffer::GetData(void* destination, int32_t capacity) const {
  // capacity counts elements, while the copy below moves size_ bytes.
  if (destination == nullptr || capacity < count_) return TDFF_ERR_INSUFFICENT_BUFFER;
  if (size_ != 0) std::memcpy(destination, data_.get(), static_cast<size_t>(size_));
  return TDFF_OK;
}
