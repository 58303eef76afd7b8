#include "ByteBlockItems.h"

#include <algorithm>

namespace pipeline {

int32_t LiteralItem::Write(uint8_t* out, int64_t room) const {
  const int32_t size = GetSize();
  if (out == nullptr) return size;
  if (size > room) return 0;
  std::copy(bytes_.begin(), bytes_.end(), out);
  return size;
}

int32_t RepeatItem::GetSize() const {
  return static_cast<int32_t>(static_cast<int64_t>(bytes_.size()) * repeatCount_);
}

int32_t RepeatItem::Write(uint8_t* out, int64_t room) const {
  const int32_t size = GetSize();
  if (out == nullptr) return size;
  if (size > room) return 0;
  for (int32_t i = 0; i < repeatCount_; ++i) out = std::copy(bytes_.begin(), bytes_.end(), out);
  return size;
}

} // namespace pipeline
