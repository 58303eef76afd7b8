#pragma once
// The per-class job tables the packages are written from: the dot-size tables and their format,
// the toning chain result and each class's LUT record. The builders that derive them from the
// print mode's resources come with the band stages; the package writers only read them.
#include <cstdint>

#include "PreparedLut.h"

namespace halftone {

inline constexpr int kSmlKindsMax = 6;

struct SmlFormat {
  int32_t mode; // 1: amounts are cumulative
  int32_t orderType;
  int32_t outdot;
  int32_t directCalib;
};

// How much of each dot kind every level prints (amounts 0..4080, L x K, level-major).
struct SmlTable {
  int32_t levels;
  int32_t kinds;
  int32_t dotSizes[kSmlKindsMax];
  int32_t* amounts;
  const SmlFormat* format;
  int32_t valueA, valueB;
  int32_t valueA2, valueB2;
};

// A toning conversion's table: `rows` rows of `channels` i32 values (low 16 bits used).
struct ToningChain {
  const int32_t* table;
  int32_t rows;
  int32_t channels;
  int32_t elementSize;
  int32_t wordsPerRow;
  int32_t hasRamp;
  int32_t ramp[64];
};

inline constexpr int32_t kToningChannelCount = 17;

// A class's LUT record: a prepared LUT (3 or 4 input channels) or a toning chain (17).
struct ClassLutRecord {
  const PreparedLut* lut;
  const ToningChain* toning;
  int32_t inputChannels;
  // The user ink table attached for output kind 4 (bytes or u16), or none.
  int32_t userTableBytes;
  int32_t userTableElementSize;
  const void* userTable;
};

// Row `level` of a toning table; tables of fewer rows repeat their last one.
inline const int32_t* ToningRow(const ToningChain& t, int32_t level) {
  const int32_t row = level < t.rows ? level : t.rows - 1;
  return t.table + static_cast<int64_t>(row) * t.channels;
}

} // namespace halftone
