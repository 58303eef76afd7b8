/*
 * Works out a command's length or checksum fields only when a buffer is there to take them, from
 * the sizes and bytes the covered items report at that moment.
 */
#include "ComputedItem.h"

#include <memory>
#include <new>

namespace pipeline {

int32_t ComputedItem::Write(uint8_t* out, int64_t room) const {
  const int32_t size = GetSize();
  if (size <= 0) return 0;
  if (out == nullptr) return size;
  if (size > room) return 0;
  const int32_t value = ComputeValue();
  return WriteFixedNumber(out, Format(), ByteOrder(), value, static_cast<double>(value));
}

int32_t LengthItem::ComputeValue() const {
  int64_t sum = 0;
  ForEachCovered([&](const CommandItem& item) {
    const int32_t size = item.GetSize();
    if (size > 0) sum += size;
  });
  // Going through unsigned keeps the low 32 bits of the 64-bit sum.
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

int32_t ChecksumItem::ComputeValue() const {
  uint32_t sum = 0;
  ForEachCovered([&](const CommandItem& item) {
    const int32_t size = item.GetSize();
    if (size <= 0) return;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!scratch) return;
    const int32_t written = item.Write(scratch.get(), size);
    // An item that writes nothing adds nothing, and the unsigned sum wraps modulo 2^32.
    for (int32_t i = 0; i < written; ++i) sum += scratch[static_cast<size_t>(i)];
  });
  return static_cast<int32_t>(sum);
}

} // namespace pipeline
