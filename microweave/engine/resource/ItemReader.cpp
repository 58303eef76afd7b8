/*
 * Turns the block's bytes into numbers, lists and growing tables for the item parsers. Reads pass
 * the bounds check in Take, and allocations go through Allocate; a refusal in either is recorded
 * as the error that stops the calls after it. The list readers get their room from Array and fill
 * it with the same cursor reads. UseArena has to run before a list or record is asked for, because
 * it supplies the arena.
 */
#include "ItemReader.h"

#include <limits>

namespace weave {

ItemReader::ItemReader(const uint8_t* data, size_t size, uint32_t version, const SystemRecord& system,
                       uint32_t overrunCode)
    : data_(data), size_(data == nullptr ? 0 : size), version_(version), system_(system),
      overrunCode_(overrunCode) {}

bool ItemReader::Take(size_t size) {
  if (Failed()) return false;
  // Comparing with the bytes left, instead of adding to the position, cannot wrap around for a
  // huge size.
  if (size > Remaining()) {
    Fail(overrunCode_);
    return false;
  }
  return true;
}

uint8_t ItemReader::U8() {
  if (!Take(1)) return 0;
  return data_[position_++];
}

uint16_t ItemReader::U16() {
  if (!Take(2)) return 0;
  uint16_t v = static_cast<uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
  position_ += 2;
  return v;
}

uint32_t ItemReader::U32() {
  if (!Take(4)) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | data_[position_ + static_cast<size_t>(i)];
  position_ += 4;
  return v;
}

void ItemReader::Read(void* to, size_t size) {
  if (!Take(size)) return;
  system_.memory.memcpy(to, data_ + position_, size);
  position_ += size;
}

void* ItemReader::Allocate(size_t count, size_t size) {
  if (Failed()) return nullptr;
  void* block = nullptr;
  // The division keeps count * size from wrapping to a small block.
  if (arena_ != nullptr && count <= std::numeric_limits<size_t>::max() / size) {
    block = ArenaAlloc(system_, *arena_, count * size);
  }
  if (block == nullptr) Fail(allocCode_);
  return block;
}

uint8_t* ItemReader::ByteList(uint64_t count) {
  auto* list = Array<uint8_t>(count, 1);
  if (list != nullptr) Read(list, static_cast<size_t>(count));
  return list;
}

uint16_t* ItemReader::U16List(uint64_t count) {
  auto* list = Array<uint16_t>(count, 2);
  for (uint64_t i = 0; list != nullptr && i < count; ++i) list[i] = U16();
  return list;
}

int16_t* ItemReader::I16List(uint64_t count) {
  auto* list = Array<int16_t>(count, 2);
  for (uint64_t i = 0; list != nullptr && i < count; ++i) list[i] = I16();
  return list;
}

int32_t* ItemReader::I32List(uint64_t count) {
  auto* list = Array<int32_t>(count, 4);
  for (uint64_t i = 0; list != nullptr && i < count; ++i) list[i] = I32();
  return list;
}

void* ItemReader::GrowTable(void* entries, uint16_t count, uint16_t& capacity, size_t add,
                            size_t entrySize, uint32_t overflowCode) {
  if (Failed()) return nullptr;
  size_t needed = static_cast<size_t>(count) + add;
  if (needed > std::numeric_limits<uint16_t>::max()) {
    Fail(overflowCode);
    return nullptr;
  }
  if (needed <= capacity) return entries;
  // Capacity doubles or jumps to what is needed, up to 65535. Adding one entry at a time gives 1,
  // 2, 4, 8; from 40000 the doubled 80000 is cut to 65535.
  size_t grown = needed < 2 * static_cast<size_t>(capacity) ? 2 * static_cast<size_t>(capacity) : needed;
  if (grown > std::numeric_limits<uint16_t>::max()) grown = std::numeric_limits<uint16_t>::max();
  void* bigger = Allocate(grown, entrySize);
  if (bigger == nullptr) return nullptr;
  if (count > 0) system_.memory.memcpy(bigger, entries, static_cast<size_t>(count) * entrySize);
  capacity = static_cast<uint16_t>(grown);
  return bigger;
}

} // namespace weave
