#include "ScreenKernels.h"

#include <algorithm>
#include <cstring>

#include "ScreenRuns.h"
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

// The codes of four pixels, packed as the output wants them: 2-bit codes in one byte (pixel 0
// in bits 7-6), 1-bit codes in one nibble (pixel 0 in bit 3). Straight from the i32 tables.
template <int OutputBits, typename Level, bool HasAttributes>
struct DirectCodes {
  static constexpr screenrun::Compare kCompare = screenrun::Compare::Wide;
  const int32_t* table[2];

  void Prepare() {}

  // The thresholds of one level of table t, as Code compares them.
  void Thresholds(uint32_t level, uint32_t t, int32_t out[3]) const {
    const int32_t* at = table[HasAttributes ? t : 0];
    if constexpr (OutputBits == 2) {
      at += TableLevel(static_cast<Level>(level)) * kThresholdsPerLevel2Bit;
      out[0] = at[0];
      out[1] = at[1];
      out[2] = at[2];
    } else {
      out[0] = at[TableLevel(static_cast<Level>(level))];
      out[1] = out[2] = 0;
    }
  }

  uint32_t Code(const Level* levels, const Level* attributes, const uint16_t* cells, int k) const {
    const int32_t* t = table[HasAttributes ? TableOf(attributes[k]) : 0];
    const uint32_t cell = cells[k];
    if constexpr (OutputBits == 2) {
      t += TableLevel(levels[k]) * kThresholdsPerLevel2Bit;
      return Fires(cell, t[0]) + Fires(cell, t[1]) + Fires(cell, t[2]);
    } else {
      return Fires(cell, t[TableLevel(levels[k])]);
    }
  }

  uint32_t operator()(const Level* levels, const Level* attributes, const uint16_t* cells) const {
    return Code(levels, attributes, cells, 0) << (3 * OutputBits) |
           Code(levels, attributes, cells, 1) << (2 * OutputBits) | Code(levels, attributes, cells, 2) << OutputBits |
           Code(levels, attributes, cells, 3);
  }
};

// 8-bit levels on a long span: bit 12 of cell - T depends only on the low 13 bits of both, so
// each level's thresholds are cut to 13 bits once per call and tested in 16-bit lanes of one
// 64-bit word, where a lane holds (cell mod 8192) + 8192 - (T mod 8192) without a borrow.
// 2-bit: one pixel against its three thresholds per word; 1-bit: four pixels per word.
constexpr uint64_t kLaneBit12 = 0x1000100010001000ull;
constexpr uint64_t kLaneLow13 = 0x1FFF1FFF1FFF1FFFull;
constexpr uint64_t kLaneBias = 0x2000200020002000ull;
constexpr uint64_t kThreeLanes = 0x0000000100010001ull;
// Moves lane bits 12, 28, 44, 60 to bits 63, 62, 61, 60; no two products meet.
constexpr uint64_t kGatherNibble = (1ull << 51) | (1ull << 34) | (1ull << 17) | 1ull;

template <int OutputBits, bool HasAttributes>
struct PackedCodes {
  static constexpr screenrun::Compare kCompare = screenrun::Compare::Low13;
  static constexpr int32_t kPerLevel = OutputBits == 2 ? kThresholdsPerLevel2Bit : 1;
  const int32_t* table[2];
  // Packed before the first group that needs them: a row of flat stretches, screened a stretch at
  // a time from the tables themselves, never does.
  uint64_t packed[HasAttributes ? 2 : 1][kLevelCount8];

  explicit PackedCodes(const int32_t* const tables[2]) : table{tables[0], tables[1]} {}

  void Prepare() {
    for (int32_t t = 0; t < (HasAttributes ? 2 : 1); ++t) {
      const int32_t* at = table[t];
      for (int32_t level = 0; level < kLevelCount8; ++level, at += kPerLevel) {
        uint64_t word = static_cast<uint32_t>(at[0]) & 0x1FFFu;
        if constexpr (OutputBits == 2) {
          word |= uint64_t{static_cast<uint32_t>(at[1]) & 0x1FFFu} << 16 | uint64_t{static_cast<uint32_t>(at[2]) & 0x1FFFu} << 32;
        }
        packed[t][level] = word;
      }
    }
  }

  // The thresholds of one level of table t as the packed words hold them.
  void Thresholds(uint32_t level, uint32_t t, int32_t out[3]) const {
    const int32_t* at = table[HasAttributes ? t : 0] + level * kPerLevel;
    for (int j = 0; j < 3; ++j) {
      out[j] = j < kPerLevel ? static_cast<int32_t>(static_cast<uint32_t>(at[j]) & 0x1FFFu) : 0;
    }
  }

  uint64_t Entry(const uint8_t* levels, const uint8_t* attributes, int k) const {
    return packed[HasAttributes ? TableOf(attributes[k]) : 0][levels[k]];
  }

  // Before the first group: ScreenBytes packs the words then.
  uint32_t operator()(const uint8_t* levels, const uint8_t* attributes, const uint16_t* cells) const {
    if constexpr (OutputBits == 2) {
      auto code = [&](int k) {
        const uint64_t cell = ((cells[k] & 0x1FFFu) | 0x2000u) * kThreeLanes;
        const uint64_t fired = (cell - Entry(levels, attributes, k)) & kLaneBit12;
        return static_cast<uint32_t>(((fired * kThreeLanes) >> 44) & 3u);
      };
      return code(0) << 6 | code(1) << 4 | code(2) << 2 | code(3);
    } else {
      const uint64_t thresholds = Entry(levels, attributes, 0) | Entry(levels, attributes, 1) << 16 |
                                  Entry(levels, attributes, 2) << 32 | Entry(levels, attributes, 3) << 48;
      const uint64_t four = uint64_t{cells[0]} | uint64_t{cells[1]} << 16 | uint64_t{cells[2]} << 32 |
                            uint64_t{cells[3]} << 48;
      const uint64_t fired = (((four & kLaneLow13) | kLaneBias) - thresholds) & kLaneBit12;
      return static_cast<uint32_t>((fired * kGatherNibble) >> 60);
    }
  }
};

// A short span does not pay for the packing.
constexpr int32_t kPackedSpanMin = 512;

// The level and table of 32 pixels from x when they share both (a stretch of a flat patch).
template <typename Level, bool HasAttributes>
bool UniformRun(const Level* levels, const Level* attributes, int32_t x, uint32_t& level, uint32_t& table) {
  constexpr int32_t kWords = screenrun::kRunPixels * static_cast<int32_t>(sizeof(Level)) / 8;
  const Level first = levels[x];
  const uint64_t pattern = sizeof(Level) == 1 ? first * 0x0101010101010101ull : first * 0x0001000100010001ull;
  uint64_t differs = 0;
  for (int32_t w = 0; w < kWords; ++w) {
    uint64_t word;
    std::memcpy(&word, levels + x + w * (8 / static_cast<int32_t>(sizeof(Level))), 8);
    differs |= word ^ pattern;
  }
  if (differs != 0) {
    return false;
  }
  level = first;
  table = 0;
  if constexpr (HasAttributes) {
    uint32_t any = 0;
    uint32_t all = kTableSelectAttributeBit;
    for (int32_t k = 0; k < screenrun::kRunPixels; ++k) {
      any |= attributes[x + k];
      all &= attributes[x + k];
    }
    if ((any & kTableSelectAttributeBit) != (all & kTableSelectAttributeBit)) {
      return false;
    }
    table = TableOf(attributes[x]);
  }
  return true;
}

template <int OutputBits, typename Level, bool HasAttributes, bool Mono, KernelIsa Isa, typename Codes>
void ScreenBytes(uint8_t* out, const Level* levels, const Level* attributes, Codes& codes, ScreenTiling& tiling,
                 int32_t x0, int32_t end) {
  constexpr int32_t g = 8 / OutputBits;
  const int32_t first = x0 / g;
  const int32_t last = (end + g - 1) / g; // exclusive
  auto group = [&](int32_t gx) -> uint32_t {
    if constexpr (!Mono) {
      if (GroupIsBlank(levels + gx)) return 0;
    }
    return codes(levels + gx, HasAttributes ? attributes + gx : nullptr, tiling.Group());
  };
  // Output bytes [i, stop) from their groups.
  auto bytes = [&](int32_t i, int32_t stop) {
    for (; i < stop; ++i) {
      const int32_t x = i * g;
      if constexpr (OutputBits == 2) {
        out[i] = static_cast<uint8_t>(group(x));
        tiling.Advance();
      } else {
        // A group of four wholly outside the span is not read: the merge puts its bits right.
        uint32_t byte = 0;
        for (int32_t half = 0; half < 2; ++half) {
          const int32_t gx = x + 4 * half;
          byte <<= 4;
          if (gx + 4 > x0 && gx < end) byte |= group(gx);
          tiling.Advance();
        }
        out[i] = static_cast<uint8_t>(byte);
      }
    }
  };
  if constexpr (!screenrun::kHasScreenRuns<Isa>) {
    codes.Prepare();
    bytes(first, last);
  } else {
    // A flat stretch of 32 pixels (one level, one table): its thresholds read once, its cells
    // compared at once. 1-bit runs lie wholly inside the span, as their groups are read only
    // there. A stretch that is not flat goes group by group.
    const screenrun::UniformRun run = screenrun::UniformRunOf<Isa>(OutputBits, Codes::kCompare);
    constexpr int32_t kRunBytes = screenrun::kRunPixels / g;
    constexpr int32_t kLongestWait = 16; // stretches
    bool prepared = false;
    // After stretches that were not flat the next ones are tried less often (1, 2, 4, ... apart),
    // so that a noisy row pays little for the test; a flat one tries every stretch again.
    int32_t wait = 0;
    int32_t waited = 0;
    for (int32_t i = first; i < last;) {
      const int32_t x = i * g;
      const bool inside = OutputBits == 2 ? i + kRunBytes <= last : x >= x0 && x + screenrun::kRunPixels <= end;
      uint32_t level = 0;
      uint32_t table = 0;
      bool flat = false;
      int32_t skipped = 0; // stretches to go group by group untested
      if (inside && waited >= wait) {
        flat = UniformRun<Level, HasAttributes>(levels, attributes, x, level, table);
        wait = flat ? 0 : wait == 0 ? 1 : std::min(2 * wait, kLongestWait);
        waited = 0;
        skipped = flat ? 0 : 1;
      } else if (inside) {
        skipped = wait - waited;
        waited = wait;
      }
      if (flat) {
        if (!Mono && level == 0) {
          std::memset(out + i, 0, kRunBytes);
          for (int32_t k = 0; k < screenrun::kRunGroups; ++k) {
            tiling.Advance();
          }
        } else {
          const uint16_t* cells[screenrun::kRunGroups];
          for (auto& c : cells) {
            c = tiling.Group();
            tiling.Advance();
          }
          int32_t thresholds[3];
          codes.Thresholds(level, table, thresholds);
          run(out + i, cells, thresholds);
        }
        i += kRunBytes;
        continue;
      }
      if (!prepared) {
        codes.Prepare();
        prepared = true;
      }
      const int32_t stop = inside ? std::min(last, i + skipped * kRunBytes) : i + 1;
      bytes(i, stop);
      i = stop;
    }
  }
}

template <int OutputBits, typename Level, bool HasAttributes, bool Mono, KernelIsa Isa>
void ScreenRow(uint8_t* out, const Level* levels, const Level* attributes, const int32_t* const table[2],
               ScreenTiling& tiling, int32_t x0, int32_t end) {
  if constexpr (sizeof(Level) == 1) {
    if (end - x0 >= kPackedSpanMin) {
      PackedCodes<OutputBits, HasAttributes> codes(table);
      ScreenBytes<OutputBits, Level, HasAttributes, Mono, Isa>(out, levels, attributes, codes, tiling, x0, end);
      return;
    }
  }
  DirectCodes<OutputBits, Level, HasAttributes> codes{{table[0], table[1]}};
  ScreenBytes<OutputBits, Level, HasAttributes, Mono, Isa>(out, levels, attributes, codes, tiling, x0, end);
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

template <int OutputBits, typename Level, bool Mono, KernelIsa Isa>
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
    ScreenRow<OutputBits, Level, true, Mono, Isa>(out, lv, at, table, tiling, x0, x0 + n);
  } else {
    ScreenRow<OutputBits, Level, false, Mono, Isa>(out, lv, at, table, tiling, x0, x0 + n);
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

namespace {

// A row for a bit_per_color key; the low four bits of the key give the output bits.
template <KernelIsa Isa, bool Mono, int Key>
constexpr ScreenKernelTableRow ScreenRowOf() {
  return {Key, &ScreenSpan<(Key & 15), uint8_t, Mono, Isa>, &ScreenSpan<(Key & 15), uint16_t, Mono, Isa>};
}

// The keys of both tables, in order, and the end row.
template <KernelIsa Isa, bool Mono>
struct ScreenRows {
  static constexpr ScreenKernelTableRow kRows[kScreenKernelTableRows] = {
      ScreenRowOf<Isa, Mono, 1>(), ScreenRowOf<Isa, Mono, 2>(), ScreenRowOf<Isa, Mono, 34>(), {-1, nullptr, nullptr}};
};

} // namespace

const ScreenKernelTableRow* ScreenKernelTableIn([[maybe_unused]] KernelIsa isa, bool mono) {
#if defined(HALFTONE_VECTOR_KERNELS)
  if (KernelIsaRuns(isa) && isa == KernelIsa::Avx2) {
    return mono ? ScreenRows<KernelIsa::Avx2, true>::kRows : ScreenRows<KernelIsa::Avx2, false>::kRows;
  }
  if (KernelIsaRuns(isa) && isa == KernelIsa::Sse41) {
    return mono ? ScreenRows<KernelIsa::Sse41, true>::kRows : ScreenRows<KernelIsa::Sse41, false>::kRows;
  }
#endif
  return mono ? kScreenKernelTableMono : kScreenKernelTable;
}

const ScreenKernelTableRow* const kScreenKernelTable = ScreenRows<KernelIsa::Scalar, false>::kRows;
const ScreenKernelTableRow* const kScreenKernelTableMono = ScreenRows<KernelIsa::Scalar, true>::kRows;

} // namespace halftone
