#include "ScreenKernels.h"

#include <algorithm>
#include <cstring>

#include "ScreenTiling.h"

namespace halftone {

namespace {

template <typename Level>
inline uint32_t TableLevel(Level level) {
  if constexpr (sizeof(Level) == 2) {
    return std::min<uint32_t>(level, kLastFilledLevel16);
  } else {
    return level;
  }
}

template <typename Level>
inline bool GroupIsBlank(const Level* levels) {
  if constexpr (sizeof(Level) == 1) {
    uint32_t four;
    std::memcpy(&four, levels, sizeof four);
    return four == 0;
  } else {
    uint64_t four;
    std::memcpy(&four, levels, sizeof four);
    return four == 0;
  }
}

// The codes of four pixels from x, packed as the output wants them: 2-bit codes in one byte
// (pixel 0 in bits 7-6), 1-bit codes in one nibble (pixel 0 in bit 3).
template <int OutputBits, typename Level, bool HasAttributes, bool Mono>
inline uint32_t ScreenGroup(const Level* levels, const Level* attributes, const int32_t* const table[2],
                            const uint16_t* cells) {
  if constexpr (!Mono) {
    if (GroupIsBlank(levels)) return 0;
  }
  uint32_t packed = 0;
  for (int k = 0; k < 4; ++k) {
    const int32_t* t = table[HasAttributes ? (attributes[k] >> 6) & 1 : 0];
    const uint32_t cell = cells[k];
    if constexpr (OutputBits == 2) {
      t += TableLevel(levels[k]) * kThresholdsPerLevel2Bit;
      const uint32_t code = Fires(cell, t[0]) + Fires(cell, t[1]) + Fires(cell, t[2]);
      packed = (packed << 2) | code;
    } else {
      packed = (packed << 1) | Fires(cell, t[TableLevel(levels[k])]);
    }
  }
  return packed;
}

template <int OutputBits, typename Level, bool HasAttributes, bool Mono>
void ScreenBytes(uint8_t* out, const Level* levels, const Level* attributes, const int32_t* const table[2],
                 ScreenTiling& tiling, int32_t x0, int32_t end) {
  constexpr int32_t g = 8 / OutputBits;
  const int32_t first = x0 / g;
  const int32_t last = (end + g - 1) / g; // exclusive
  for (int32_t i = first; i < last; ++i) {
    const int32_t x = i * g;
    if constexpr (OutputBits == 2) {
      out[i] = static_cast<uint8_t>(ScreenGroup<2, Level, HasAttributes, Mono>(
          levels + x, HasAttributes ? attributes + x : nullptr, table, tiling.Group()));
      tiling.Advance();
    } else {
      // A group of four wholly outside the span is not read: the merge puts its bits right.
      uint32_t byte = 0;
      for (int32_t half = 0; half < 2; ++half) {
        const int32_t gx = x + 4 * half;
        byte <<= 4;
        if (gx + 4 > x0 && gx < end) {
          byte |= ScreenGroup<1, Level, HasAttributes, Mono>(levels + gx, HasAttributes ? attributes + gx : nullptr,
                                                             table, tiling.Group());
        }
        tiling.Advance();
      }
      out[i] = static_cast<uint8_t>(byte);
    }
  }
}

template <int OutputBits>
void MergeEdgeBytes(uint8_t* out, uint8_t savedFirst, int32_t x0, int32_t n) {
  constexpr int32_t g = 8 / OutputBits;
  if (x0 % g != 0) {
    const uint32_t keep = 0xFFu >> (OutputBits * (x0 % g)); // this call's pixels
    uint8_t& b = out[x0 / g];
    b = static_cast<uint8_t>((savedFirst & ~keep) | (b & keep));
  }
  const int32_t end = x0 + n;
  if (end % g != 0) {
    out[end / g] &= static_cast<uint8_t>((0xFF00u >> (OutputBits * (end % g))) & 0xFFu);
  }
}

} // namespace

void MergeEdgeBytes2(uint8_t* out, int32_t /*reserved*/, uint8_t savedFirst, int32_t x0, int32_t n) {
  MergeEdgeBytes<2>(out, savedFirst, x0, n);
}

void MergeEdgeBytes1(uint8_t* out, int32_t /*reserved*/, uint8_t savedFirst, int32_t x0, int32_t n) {
  MergeEdgeBytes<1>(out, savedFirst, x0, n);
}

template <int OutputBits, typename Level, bool Mono>
void ScreenSpan(uint8_t* out, int32_t reserved, const void* levels, const void* attributes, LevelThresholdPair tables,
                const ScreenMatrix* matrix, const MatrixOrigin* origin, int32_t x0, int32_t n, int32_t y) {
  if (out == nullptr || levels == nullptr || tables == nullptr || matrix == nullptr || origin == nullptr || x0 < 0 ||
      n < 0 || n > INT32_MAX - x0 - 8) {
    return;
  }
  constexpr int32_t g = 8 / OutputBits;
  const int32_t xa = x0 - x0 % g;
  ScreenTiling tiling;
  if (!PlaceTiling(*matrix, *origin, xa, y, tiling)) return;
  const uint8_t saved = x0 % g != 0 ? out[x0 / g] : 0;
  const int32_t* const table[2] = {tables[0], tables[1]};
  const auto* lv = static_cast<const Level*>(levels);
  const auto* at = static_cast<const Level*>(attributes);
  if (at != nullptr) {
    ScreenBytes<OutputBits, Level, true, Mono>(out, lv, at, table, tiling, x0, x0 + n);
  } else {
    ScreenBytes<OutputBits, Level, false, Mono>(out, lv, at, table, tiling, x0, x0 + n);
  }
  if constexpr (OutputBits == 2) {
    MergeEdgeBytes2(out, reserved, saved, x0, n);
  } else {
    MergeEdgeBytes1(out, reserved, saved, x0, n);
  }
}

template void ScreenSpan<2, uint8_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                            const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
template void ScreenSpan<2, uint16_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                             const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
template void ScreenSpan<1, uint8_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                            const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
template void ScreenSpan<1, uint16_t, false>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                             const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
template void ScreenSpan<2, uint8_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                           const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
template void ScreenSpan<2, uint16_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                            const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
template void ScreenSpan<1, uint8_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                           const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);
template void ScreenSpan<1, uint16_t, true>(uint8_t*, int32_t, const void*, const void*, LevelThresholdPair,
                                            const ScreenMatrix*, const MatrixOrigin*, int32_t, int32_t, int32_t);

} // namespace halftone
