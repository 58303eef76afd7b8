#pragma once
// What the separation walks with 16-bit ink planes share, for 3- and 4-channel input alike: the
// input values on the 0..65535 scale, the curve position in 16.16, the two input families' node
// numbers and lookup shapes, the jittered node means two inks per 64-bit addition, and the
// 16-bit output rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "AttributeBits.h"
#include "BandBuffer.h"
#include "BandPlanes.h"

namespace halftone::sep16 {

inline constexpr uint32_t kCloseness = 6400; // 25 steps of an 8-bit sample
inline constexpr uint64_t kBothHalves = 0x0000000100000001u;
inline constexpr uint64_t kHalfMask = 0x0000FFFF0000FFFFu;

template <int N>
inline constexpr int kWords = (N + 1) / 2; // node words: two 16-bit inks each, the even ink low

// The per-sample pieces below are folded into every walk step, whatever the compiler's budget.
// Sanitizer builds leave the choice to the compiler: forced into 108 instrumented members, they
// take many minutes to compile and change nothing the tests see.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SEP16_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SEP16_SANITIZED 1
#endif
#endif
#ifdef SEP16_SANITIZED
#define SEP16_INLINE inline
#else
#define SEP16_INLINE [[gnu::always_inline]] inline
#endif

inline uint32_t NextState(uint32_t x) { return x * 69069u + 62003u; }

inline int ClassOf(uint32_t intent) { return (intent & ATTR_CLASS_MASK) == 1 ? 1 : 0; }

// The two inks of a node word in the low halves of two 32-bit lanes: four of them plus a
// rounding term of 3 stay below 2^18, so no lane carries into the other.
SEP16_INLINE uint64_t Spread(uint32_t word) { return (word & 0xFFFFu) | uint64_t{word >> 16} << 32; }
SEP16_INLINE uint32_t Gather(uint64_t lanes) { return static_cast<uint32_t>(lanes) | static_cast<uint32_t>(lanes >> 16); }

inline uint16_t InkOf(const uint32_t* words, int ink) {
  return static_cast<uint16_t>(words[ink >> 1] >> (16 * (ink & 1)));
}

// 4-channel input, 32 nodes per axis: pixel pairs and shared blocks average four nodes a quarter
// step apart at J >> 2, separate pixels two nodes half a step apart at J >> 1.
struct Cmyk16Input {
  static constexpr int kChannels = 4;
  static constexpr int kAuxChannel = 3;
  static constexpr int kSmoothSamples = 4;
  static constexpr int kSmoothJitterShift = 2;
  static constexpr int kEdgeSamples = 2;
  static constexpr int kEdgeJitterShift = 1;
  static uint32_t SmoothRounding(uint32_t x) { return (x >> 21) & 3u; }
  static uint32_t EdgeRounding(uint32_t x) { return (x >> 22) & 1u; }
  // The curve is checked per job to keep every field at most 31, so fields join unmasked.
  static uint32_t Node(const uint32_t g[4], uint32_t offset) {
    return ((g[0] + offset) >> 16) << 15 | ((g[1] + offset) >> 16) << 10 | ((g[2] + offset) >> 16) << 5 |
           ((g[3] + offset) >> 16);
  }
};

// 3-channel input, 64 nodes per axis: pixel pairs and flat blocks average two nodes half a step
// apart at J >> 1, separate pixels take the one node at the full J.
struct Rgb16Input {
  static constexpr int kChannels = 3;
  static constexpr int kAuxChannel = 2;
  static constexpr int kSmoothSamples = 2;
  static constexpr int kSmoothJitterShift = 1;
  static constexpr int kEdgeSamples = 1;
  static constexpr int kEdgeJitterShift = 0;
  static uint32_t SmoothRounding(uint32_t x) { return (x >> 22) & 1u; }
  static uint32_t EdgeRounding(uint32_t) { return 0; }
  static uint32_t Node(const uint32_t g[3], uint32_t offset) {
    return ((g[0] + offset) >> 16) << 12 | ((g[1] + offset) >> 16) << 6 | ((g[2] + offset) >> 16);
  }
};

// The grid position of an input value: curve entries 1/256 of an input step apart joined
// linearly, a falling curve rounding toward minus infinity; from 65280 up the last entry.
SEP16_INLINE uint32_t CurvePosition(const uint32_t* curve, uint32_t v) {
  const uint32_t i = v >> 8;
  if (i >= 255) {
    return curve[255];
  }
  const int32_t low = static_cast<int32_t>(curve[i]);
  const int32_t step = static_cast<int32_t>(curve[i + 1]) - low;
  return static_cast<uint32_t>(low + ((step * static_cast<int32_t>(v & 255u)) >> 8));
}

// The mean of the nodes at Samples offsets 65536 / Samples apart from `jitter`, rounded by
// `rounding`, as node words.
template <int N, class In, int Samples>
SEP16_INLINE void Lookup(const uint32_t* nodes, const uint32_t g[In::kChannels], uint32_t jitter, uint32_t rounding,
                   uint32_t out[kWords<N>]) {
  constexpr uint32_t kStep = 65536u / Samples;
  constexpr int kShift = Samples == 4 ? 2 : Samples == 2 ? 1 : 0;
  if constexpr (Samples == 1) {
    const uint32_t* node = nodes + static_cast<size_t>(In::Node(g, jitter)) * kWords<N>;
    for (int w = 0; w < kWords<N>; ++w) {
      out[w] = node[w];
    }
  } else {
    uint64_t sum[kWords<N>] = {};
    for (int s = 0; s < Samples; ++s) {
      const uint32_t* node = nodes + static_cast<size_t>(In::Node(g, jitter + s * kStep)) * kWords<N>;
      for (int w = 0; w < kWords<N>; ++w) {
        sum[w] += Spread(node[w]);
      }
    }
    for (int w = 0; w < kWords<N>; ++w) {
      out[w] = Gather(((sum[w] + rounding * kBothHalves) >> kShift) & kHalfMask);
    }
  }
}

// A user colour table entry for the value v of its selecting channel: entry v >> 8 and the next
// one joined by the low byte, truncated; from 65280 up entry 255 itself.
template <int N>
SEP16_INLINE const uint32_t* UserColour(const uint32_t* table, uint32_t v, uint32_t scratch[kWords<N>]) {
  const uint32_t level = v >> 8;
  if (level >= 255) {
    return table + static_cast<size_t>(255) * kWords<N>;
  }
  const uint32_t f = v & 255u;
  const uint32_t* low = table + static_cast<size_t>(level) * kWords<N>;
  const uint32_t* high = low + kWords<N>;
  for (int w = 0; w < kWords<N>; ++w) {
    const uint64_t mix = Spread(low[w]) * (256u - f) + Spread(high[w]) * f;
    scratch[w] = Gather((mix >> 8) & kHalfMask);
  }
  return scratch;
}

// Channel and intent cursors of one call over Rows input rows; Wide: 16-bit samples and intent
// values. Offsets are formed in 64 bits and the pointers moved by addition.
template <int Channels, int Rows, bool Wide>
struct Cursor16 {
  const uint8_t* channel[Rows * Channels];
  const uint8_t* intent[Rows];
  ptrdiff_t pixelBytes;
  ptrdiff_t intentBytes;
  uint32_t normalizeMask; // all ones: 16-bit v becomes v - (v >> 8)

  Cursor16(const uint8_t* const* rows, const uint8_t* const* intentRows, int32_t pixelOffset, int32_t intentOffset,
           bool normalize)
      : pixelBytes(static_cast<ptrdiff_t>(pixelOffset) * (Wide ? 2 : 1)),
        intentBytes(static_cast<ptrdiff_t>(intentOffset) * (Wide ? 2 : 1)),
        normalizeMask(Wide && normalize ? ~0u : 0u) {
    for (int e = 0; e < Rows * Channels; ++e) {
      channel[e] = rows[e];
    }
    for (int r = 0; r < Rows; ++r) {
      intent[r] = intentRows[r];
    }
  }

  SEP16_INLINE static uint32_t Load(const uint8_t* at) {
    if constexpr (Wide) {
      uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    } else {
      return *at;
    }
  }

  // Pixel `pixels` after the cursor (0 or 1) of input row r, every channel decoded.
  SEP16_INLINE void Read(int r, ptrdiff_t pixels, uint32_t v[Channels]) const {
    for (int c = 0; c < Channels; ++c) {
      const uint32_t s = Load(channel[Channels * r + c] + pixels * pixelBytes);
      v[c] = Wide ? s - ((s >> 8) & normalizeMask) : s << 8;
    }
  }
  SEP16_INLINE uint32_t Intent(int r, ptrdiff_t pixels) const { return Load(intent[r] + pixels * intentBytes); }

  void Advance(int64_t pixels) {
    for (auto& entry : channel) {
      entry += pixels * pixelBytes;
    }
    for (auto& entry : intent) {
      entry += pixels * intentBytes;
    }
  }

  void StoreBack(const uint8_t** rows) const {
    for (int e = 0; e < Rows * Channels; ++e) {
      rows[e] = channel[e];
    }
  }
};

// The 16-bit plane rows and intent rows a walk writes: Rows 1 (band row 0) or 2.
template <int N, int Rows>
struct OutputRows16 {
  uint16_t* plane[Rows][N];
  uint16_t* intent[Rows]; // null when the band has no intent plane

  // False when a plane row is missing (an 8-bit band, say): the walk then touches nothing.
  bool Fetch(const BandBuffer* band) {
    for (int r = 0; r < Rows; ++r) {
      for (int m = 0; m < N; ++m) {
        plane[r][m] = GetPlane16(band, m, r);
        if (plane[r][m] == nullptr) {
          return false;
        }
      }
    }
    uint16_t* intents = static_cast<uint16_t*>(band->attributes);
    intent[0] = intents;
    if constexpr (Rows == 2) {
      intent[1] = intents == nullptr || band->rowsIdentical == 1 ? intents : intents + band->stride;
    }
    return true;
  }
};

// Columns p and p + 1 of a row; p + 1 only when it lies inside the row.
inline void StorePair16(uint16_t* row, int32_t column, uint32_t first, uint32_t second, bool pairFits) {
  row[column] = static_cast<uint16_t>(first);
  if (pairFits) {
    row[column + 1] = static_cast<uint16_t>(second);
  }
}

} // namespace halftone::sep16
