#pragma once
// What every tag-type reader shares: bounds-checked big-endian reads from the raw tag, and one
// layout walk that either sizes a type record (no output) or fills it, so that both passes of a
// parse give the same size by construction.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "icc/IccByteOrder.h"
#include "icc/IccTagTypes.h"

namespace icc::detail {

class RawTag {
public:
  RawTag(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint64_t Size() const { return size_; }
  // True when n bytes at off lie inside the tag (64-bit arithmetic, no wrap).
  bool Has(uint64_t off, uint64_t n) const { return off <= size_ && n <= size_ - off; }
  uint8_t U8(uint64_t off) const { return data_[off]; }
  uint16_t U16(uint64_t off) const { return IccLoadBig16(data_ + off); }
  uint32_t U32(uint64_t off) const { return IccLoadBig32(data_ + off); }
  uint64_t U64(uint64_t off) const { return IccLoadBig64(data_ + off); }
  IccFixed Fixed(uint64_t off) const { return {static_cast<int16_t>(U16(off)), U16(off + 2)}; }
  const uint8_t* At(uint64_t off) const { return data_ + off; }
  // n bytes from off (inside the tag) to out.
  void CopyTo(uint8_t* out, uint64_t off, uint64_t n) const {
    for (uint64_t i = 0; i < n; ++i) out[i] = data_[off + i];
  }

private:
  const uint8_t* data_;
  uint64_t size_;
};

// A record may grow past its tag (pointers, wider entries), but a record many times its tag can
// only come from offsets that point at the same bytes again and again; such a tag is refused.
inline constexpr uint64_t kRecordGrowth = 64;
inline constexpr uint64_t kRecordSlack = 65536;

class RecordLayout {
public:
  RecordLayout(void* out, uint64_t tagSize)
      : base_(static_cast<uint8_t*>(out)), limit_(std::min<uint64_t>(kLimit, tagSize * kRecordGrowth + kRecordSlack)) {}
  bool Filling() const { return base_ != nullptr; }
  // Room for count values of T after what is laid out so far; null while only sizing.
  template <class T> T* Take(uint64_t count = 1) {
    Align(alignof(T));
    T* p = base_ != nullptr ? reinterpret_cast<T*>(base_ + used_) : nullptr;
    if (used_ > limit_ || count > (limit_ - used_) / sizeof(T)) {
      overflow_ = true;
      return nullptr;
    }
    used_ += count * sizeof(T);
    return p;
  }
  void Align(uint64_t a) { used_ = (used_ + a - 1) / a * a; }
  // Where the next value goes; null while only sizing.
  uint8_t* Here() const { return base_ != nullptr ? base_ + used_ : nullptr; }
  uint64_t Used() const { return used_; }
  bool Failed() const { return overflow_ || used_ > limit_; }
  // The record size, or -1 when it is past the limit.
  int32_t Result() const { return Failed() ? -1 : static_cast<int32_t>(used_); }

private:
  static constexpr uint64_t kLimit = 0x7FFFFFFF;
  uint8_t* base_;
  uint64_t limit_;
  uint64_t used_ = 0;
  bool overflow_ = false;
};

// The type signature check every reader starts with; also refuses tags under 8 bytes.
inline bool HasType(const RawTag& raw, const char* sig) { return raw.Has(0, 8) && std::memcmp(raw.At(0), sig, 4) == 0; }

// Places the common head (signature and reserved bytes) of a type record.
template <class R> R* PlaceHead(RecordLayout& layout, const RawTag& raw) {
  R* r = layout.Take<R>();
  if (r != nullptr) std::memcpy(r, raw.At(0), 8);
  return r;
}

inline void AddHint(IccHintList* hints, int32_t code) {
  if (hints == nullptr || hints->count == nullptr || hints->hints == nullptr) return;
  if (*hints->count < kIccMaxHints) hints->hints[(*hints->count)++] = code;
}

// Readers of curves (curv, para) at an offset inside a raw tag, shared by mAB and mBA.
int32_t LayoutCurv(const RawTag& raw, uint64_t at, uint64_t end, RecordLayout& layout, IccHintList* hints,
                   uint64_t* rawBytes);
int32_t LayoutPara(const RawTag& raw, uint64_t at, uint64_t end, RecordLayout& layout, IccHintList* hints,
                   uint64_t* rawBytes, bool strictLength);

} // namespace icc::detail
