#pragma once
// The layouts of the shared tone tables in the parameter store, and the accessors every reader
// uses: value 1662 (ink-limit set), 1663 (per-mille table), 1664 (layer set) and 1665 (the largest
// total seen). Both pipeline and halftone module write and read the same bytes, so the offsets are
// fixed here. Every accessor keeps its index inside the table it reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tone {

inline constexpr int32_t kMaxInks = 20;

// Value 1662: {i32 k, i32 positions[k], levels, amounts}. Each ink has room for 1000 scale
// levels; the per-mille scale 1000 (no reduction) is read as level 999, so no ink's last level
// lands on the next ink's first.
inline constexpr size_t kLimitSetBytes = 26214564;
inline constexpr int32_t kLimitLevels = 1000;
inline constexpr int32_t kLimitTopLevel = kLimitLevels - 1;
inline constexpr size_t kLimitPositionsOffset = 4;
inline constexpr size_t kLimitLevelsOffset = 84;
inline constexpr size_t kLimitLevelStride = 256000;
inline constexpr size_t kLimitAmountsOffset = 5120084;
inline constexpr size_t kLimitAmountStride = 1024000;

// Value 1663: i32 per-mille scale by total ink amount; the halftone stage asks k x 262144 entries.
inline constexpr int32_t kPermilleFull = 1000;
inline constexpr int32_t kPermilleEntriesPerInk = 262144;

// Value 1664: {i32 c, i32 codes[20], i32 inkIndexes[20], 20 slots of 1310720 bytes}.
inline constexpr size_t kLayerSetBytes = 26214564;
inline constexpr int32_t kLayerSetMaxTables = 20;
inline constexpr size_t kLayerCodesOffset = 4;
inline constexpr size_t kLayerInkIndexesOffset = 84;
inline constexpr size_t kLayerTablesOffset = 164;
inline constexpr size_t kLayerSlotBytes = 1310720;
inline constexpr size_t kLayerTableMaxBytes = kLayerSlotBytes - 1;

static_assert(kLimitLevelsOffset + kMaxInks * kLimitLevelStride == kLimitAmountsOffset);
static_assert(kLimitAmountsOffset + kMaxInks * kLimitAmountStride <= kLimitSetBytes);
static_assert(kLayerTablesOffset + kLayerSetMaxTables * kLayerSlotBytes == kLayerSetBytes);

inline int32_t ReadI32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
inline void WriteI32(uint8_t* at, int32_t v) { std::memcpy(at, &v, sizeof v); }

// A scale level as the set stores it: 0..999.
constexpr int32_t LimitLevelIndex(int32_t level) {
  return level < 0 ? 0 : (level > kLimitTopLevel ? kLimitTopLevel : level);
}

inline int32_t LimitSetCount(const uint8_t* set) { return ReadI32(set); }
inline int32_t LimitSetPosition(const uint8_t* set, int32_t i) {
  return ReadI32(set + kLimitPositionsOffset + 4 * static_cast<size_t>(i));
}
// Byte offsets of (ink position b, scale level, input level v); b below kMaxInks.
inline size_t LimitLevelOffset(int32_t b, int32_t level, uint8_t v) {
  return kLimitLevelsOffset + static_cast<size_t>(b) * kLimitLevelStride +
         static_cast<size_t>(LimitLevelIndex(level)) * 256 + v;
}
inline size_t LimitAmountOffset(int32_t b, int32_t level, uint8_t v) {
  return kLimitAmountsOffset + static_cast<size_t>(b) * kLimitAmountStride +
         4 * (static_cast<size_t>(LimitLevelIndex(level)) * 256 + v);
}
inline uint8_t LimitReducedLevel(const uint8_t* set, int32_t b, int32_t level, uint8_t v) {
  return set[LimitLevelOffset(b, level, v)];
}
inline int32_t LimitReducedAmount(const uint8_t* set, int32_t b, int32_t level, uint8_t v) {
  return ReadI32(set + LimitAmountOffset(b, level, v));
}

// The scale of a total: totals past the table take its last entry, negative ones the first.
inline int32_t PermilleAt(const int32_t* permille, int64_t count, int64_t total) {
  if (permille == nullptr || count <= 0) return kPermilleFull;
  if (total < 0) total = 0;
  if (total >= count) total = count - 1;
  return permille[total];
}

inline int32_t LayerSetCount(const uint8_t* set) { return ReadI32(set); }
inline int32_t LayerSetCode(const uint8_t* set, int32_t i) {
  return ReadI32(set + kLayerCodesOffset + 4 * static_cast<size_t>(i));
}
inline int32_t LayerSetInkIndex(const uint8_t* set, int32_t i) {
  return ReadI32(set + kLayerInkIndexesOffset + 4 * static_cast<size_t>(i));
}
inline const uint8_t* LayerSetTable(const uint8_t* set, int32_t i) {
  return set + kLayerTablesOffset + static_cast<size_t>(i) * kLayerSlotBytes;
}
// A layer table read by total or level: 0 past its end, as the converter's derived-ink tables do.
inline uint8_t LayerByte(const uint8_t* table, int64_t size, int64_t index) {
  return index >= 0 && index < size ? table[index] : 0;
}
// Bytes of a layer table over n inks: sum tables are indexed by totals, channel tables by levels.
constexpr int64_t SumLayerBytes(int32_t inkCount) { return static_cast<int64_t>(inkCount) * 65536; }
inline constexpr int64_t kChannelLayerBytes = 256;

} // namespace tone
