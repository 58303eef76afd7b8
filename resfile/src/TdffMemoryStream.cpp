/*
 * Runs the stream operations over a block of memory that belongs to the caller and must outlive
 * the stream. The size is fixed, so a transfer past the end fails as a whole and leaves the
 * position where it was.
 */
#include <cstring>

#include "resfile/TdffStream.h"

// The const_cast is harmless because writable is false, and Write refuses to store any bytes then.
TdffMemoryStream::TdffMemoryStream(const void* image, uint32_t size)
    : TdffMemoryStream(const_cast<void*>(image), size, false) {}

// Null and zero size are folded together: either both the image and the size are set, or neither
// is.
TdffMemoryStream::TdffMemoryStream(void* image, uint32_t size, bool writable)
    : image_(size != 0 ? static_cast<uint8_t*>(image) : nullptr), size_(image_ != nullptr ? size : 0),
      writable_(writable) {}

void TdffMemoryStream::Close() {
  image_ = nullptr;
  size_ = 0;
  position_ = 0;
}

TdffResult TdffMemoryStream::Read(void* buffer, uint32_t length) {
  // Added in 64 bits, since a 32-bit sum could wrap and slip under the size.
  if (uint64_t{position_} + length > size_) return TDFF_ERR_MEMORY_ACCESS;
  if (length == 0) return TDFF_OK;
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  std::memcpy(buffer, image_ + position_, length);
  position_ += length;
  return TDFF_OK;
}

TdffResult TdffMemoryStream::Write(const void* data, uint32_t length) {
  if (uint64_t{position_} + length > size_ || (length != 0 && !writable_)) return TDFF_ERR_MEMORY_ACCESS;
  if (length == 0) return TDFF_OK;
  if (data == nullptr) return TDFF_ERR_PARAM;
  std::memcpy(image_ + position_, data, length);
  position_ += length;
  return TDFF_OK;
}

TdffResult TdffMemoryStream::Seek(uint32_t position) {
  // The position equal to the size is allowed; a save that fills the buffer exactly ends there.
  if (position > size_) return TDFF_ERR_MEMORY_ACCESS;
  position_ = position;
  return TDFF_OK;
}

int32_t TdffMemoryStream::Tell() { return position_ > INT32_MAX ? -1 : static_cast<int32_t>(position_); }

std::unique_ptr<TdffStream> MakeTdffMemoryStream(const void* image, uint32_t size) {
  if (image == nullptr) return nullptr;
  return std::make_unique<TdffMemoryStream>(image, size);
}

// Size 0 with a non-null image still gives a stream, one that holds no bytes.
std::unique_ptr<TdffStream> MakeTdffWritableMemoryStream(void* image, uint32_t size) {
  if (image == nullptr) return nullptr;
  return std::make_unique<TdffMemoryStream>(image, size, true);
}
