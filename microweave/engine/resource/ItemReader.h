#pragma once
// A bounded little-endian cursor over a block's item stream. The first failure sticks: later
// reads give zero and allocate nothing, and Error() reports the first code, so a parse step can
// read on and check once. Counts are checked against the bytes left before anything is
// allocated for them.
#include <cstddef>
#include <cstdint>

#include "EngineRecord.h"
#include "ItemArena.h"
#include "WeaveItems.h"

namespace weave {

class ItemReader {
public:
  ItemReader(const uint8_t* data, size_t size, uint32_t version, const SystemRecord& system,
             uint32_t overrunCode);

  // Where the records of the item being parsed are allocated, and the code a refusal gives.
  void UseArena(ItemArena* arena, uint32_t allocCode) {
    arena_ = arena;
    allocCode_ = allocCode;
  }

  uint8_t U8();
  int8_t I8() { return static_cast<int8_t>(U8()); }
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Read(void* to, size_t size);

  // `count` zeroed elements; null for a count of 0. A count whose elements need more than
  // `minBytes` each beyond the bytes left fails with the overrun code before allocating.
  template <typename T>
  T* Array(uint64_t count, uint64_t minBytes) {
    if (count == 0 || Failed()) return nullptr;
    if (minBytes > 0 && count > Remaining() / minBytes) {
      Fail(overrunCode_);
      return nullptr;
    }
    if (count > SIZE_MAX / sizeof(T)) {
      Fail(allocCode_);
      return nullptr;
    }
    return static_cast<T*>(Allocate(static_cast<size_t>(count), sizeof(T)));
  }
  // One zeroed record (not bounded by the stream: records hold what was read so far).
  template <typename T>
  T* Record() {
    return static_cast<T*>(Allocate(1, sizeof(T)));
  }
  // Elements read as they are stored (u8, u16, i16, i32 or u32 lists).
  uint8_t* ByteList(uint64_t count);
  uint16_t* U16List(uint64_t count);
  int16_t* I16List(uint64_t count);
  int32_t* I32List(uint64_t count);

  // Grows a shared table by `add` zeroed entries, keeping the earlier ones; `capacity` is the
  // caller's record of how many fit. Null (with an error) past 65535 entries.
  void* GrowTable(void* entries, uint16_t count, uint16_t& capacity, size_t add, size_t entrySize,
                  uint32_t overflowCode);

  // The first failure wins.
  uint32_t Fail(uint32_t code) {
    if (error_ == 0) error_ = code;
    return error_;
  }
  uint32_t Error() const { return error_; }
  bool Failed() const { return error_ != 0; }

  size_t Position() const { return position_; }
  void Seek(size_t position) { position_ = position <= size_ ? position : size_; }
  size_t Remaining() const { return size_ - position_; }
  uint32_t Version() const { return version_; }
  // True when the format is 2.minor or later.
  bool From(uint32_t minor) const { return version_ >= FormatVersion(minor); }
  const SystemRecord& System() const { return system_; }

private:
  void* Allocate(size_t count, size_t size);
  bool Take(size_t size);

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  uint32_t version_;
  const SystemRecord& system_;
  uint32_t overrunCode_;
  ItemArena* arena_ = nullptr;
  uint32_t allocCode_ = 0;
  uint32_t error_ = 0;
};

} // namespace weave
