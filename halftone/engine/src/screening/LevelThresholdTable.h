#pragma once
// Level tables as the kernels receive them: an ink's two tables (table 0, and table 1 for
// pixels whose attribute has bit 6 set), each an array of i32 thresholds indexed by level.
//
// 2-bit output: three thresholds per level, entry level × 3 + j, stored as cumulative coverages
// (T0 all dot sizes, T1 medium and large, T2 large), so the number that fire is the dot size.
// 1-bit output: one threshold per level, entry level. Thresholds lie in 0..4096 (error diffusion
// reads them as amounts 0..4080). 8-bit level planes use 256 levels, 16-bit planes 65536.
//
// The 16-bit tables are expanded from 256 levels and hold their last filled level at 65280
// (255 × 256); the levels above it are left empty. The 16-bit kernels therefore read every
// level above 65280 at 65280, so full-scale input prints solid.
#include <cstdint>

namespace halftone {

inline constexpr int32_t kLevelCount8 = 256;
inline constexpr int32_t kLevelCount16 = 65536;
inline constexpr int32_t kLastFilledLevel16 = 65280;
inline constexpr int32_t kThresholdsPerLevel1Bit = 1;
inline constexpr int32_t kThresholdsPerLevel2Bit = 3;
inline constexpr uint32_t kTableSelectAttributeBit = 0x40;

// The pair a kernel receives: tables[0] and tables[1].
using LevelThresholdPair = const int32_t* const*;

} // namespace halftone
