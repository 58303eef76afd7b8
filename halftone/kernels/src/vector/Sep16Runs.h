#pragma once
// The vector runs of the separation walks with 16-bit ink planes (CMYK and RGB input, 8- or
// 16-bit samples) over one set of lanes V and one grid G (Cmyk16Grid, Rgb16Grid): the steps of a
// chunk side by side, one per lane, each made exactly as the walk's own step makes it. Values are
// on the 0..65535 scale, one channel or ink per vector; positions in 16.16. Everything here is a
// template over V, so the sources of two instruction sets share no code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Sep8Runs.h"
#include "SeparationRuns.h"
#include "VectorInline.h"

namespace halftone::seprun {

// CMYK input, 32 nodes per axis: pixel pairs and smooth blocks average four nodes a quarter step
// apart at J >> 2, separate pixels two nodes half a step apart at J >> 1.
struct Cmyk16Grid {
  static constexpr int kChannels = 4;
  static constexpr int kFieldBits = 5;
  static constexpr int kSmoothSamples = 4;
  static constexpr int kSmoothJitterShift = 2;
  static constexpr int kSmoothRoundingShift = 21;
  static constexpr uint32_t kSmoothRoundingMask = 3;
  static constexpr int kEdgeSamples = 2;
  static constexpr int kEdgeJitterShift = 1;
  static constexpr int kEdgeRoundingShift = 22;
  static constexpr int kAuxChannel = 3;
};

// RGB input, 64 nodes per axis: pixel pairs and smooth blocks average two nodes half a step apart
// at J >> 1, separate pixels take the one node at the full J, unrounded.
struct Rgb16Grid {
  static constexpr int kChannels = 3;
  static constexpr int kFieldBits = 6;
  static constexpr int kSmoothSamples = 2;
  static constexpr int kSmoothJitterShift = 1;
  static constexpr int kSmoothRoundingShift = 22;
  static constexpr uint32_t kSmoothRoundingMask = 1;
  static constexpr int kEdgeSamples = 1;
  static constexpr int kEdgeJitterShift = 0;
  static constexpr int kEdgeRoundingShift = -1; // none
  static constexpr int kAuxChannel = 2;
};

template <class V, class G, int N>
struct Sep16Lanes {
  using R = typename V::R;
  using S8 = Sep8Lanes<V, Cmyk4Grid, 4>; // the generator and jitter steps, shared with the 8-bit runs
  static constexpr int L = V::kLanes;
  static constexpr int C = G::kChannels;
  static constexpr int kWords = (N + 1) / 2; // node words: two 16-bit inks each, the even ink low
  static constexpr uint32_t kCloseness = 6400; // 25 steps of an 8-bit sample

  // The jitter word of each step: a fresh base (state >> 16, even) where the step's parity bit
  // is clear, the last base with its top bit flipped where it is set.
  VECTOR_INLINE static R Jitter(R s, bool firstSet, uint32_t& last) {
    const R fresh = V::And(V::template Shr<16>(s), V::Set(0xFFFEu));
    const R flipped = V::Xor(V::Previous(fresh, last), V::Set(0x8000u));
    const R set = firstSet ? V::AndNot(V::Eq(fresh, fresh), S8::OddSteps()) : S8::OddSteps();
    last = V::Lane(fresh, firstSet ? L - 1 : L - 2);
    return V::Select(set, flipped, fresh);
  }

  VECTOR_INLINE static uint32_t Word(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
  }

  VECTOR_INLINE static uint32_t Sample(const uint8_t* at, bool wide) {
    if (wide) {
      uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    return *at;
  }

  // Row r's channel values of the chunk on the 0..65535 scale (8-bit samples moved up, 16-bit
  // ones normalised when the image asks), each channel's pattern in its own vectors.
  VECTOR_INLINE static void Values(const RunInput& in, int row, int pace, R first[C], R second[C]) {
    const bool wide = in.wide != 0;
    const ptrdiff_t step = in.pixelBytes;
    if (C == 4 && in.packed != 0) {
      // A pixel's four samples in one word (8-bit) or two (16-bit).
      const uint8_t* pixel = in.channel[C * row];
      R low[2];
      R high[2];
      if (wide && pace <= 1) {
        // Whole vectors of pixels split into their low and high words, then (pace 0) into even
        // and odd pixels; the same bytes as word by word.
        const uint32_t* words = reinterpret_cast<const uint32_t*>(pixel);
        V::Pattern(words, 0, low[0], high[0]);
        if (pace == 0) {
          alignas(64) uint32_t lows[2 * L];
          alignas(64) uint32_t highs[2 * L];
          V::Store(lows, low[0]);
          V::Store(highs, high[0]);
          V::Pattern(words + 2 * L, 0, low[1], high[1]);
          V::Store(lows + L, low[1]);
          V::Store(highs + L, high[1]);
          V::Pattern(lows, 0, low[0], low[1]);
          V::Pattern(highs, 0, high[0], high[1]);
        } else {
          low[1] = low[0];
          high[1] = high[0];
        }
      } else if (wide) {
        V::PatternOf(pace, [&](int x) VECTOR_LAMBDA_INLINE { return Word(pixel + 8 * x); }, low[0], low[1]);
        V::PatternOf(pace, [&](int x) VECTOR_LAMBDA_INLINE { return Word(pixel + 8 * x + 4); }, high[0], high[1]);
      } else {
        V::Pattern(reinterpret_cast<const uint32_t*>(pixel), pace, low[0], low[1]);
      }
      for (int i = 0; i < 2; ++i) {
        R* v = i == 0 ? first : second;
        if (wide) {
          v[0] = V::And(low[i], V::Set(0xFFFF));
          v[1] = V::template Shr<16>(low[i]);
          v[2] = V::And(high[i], V::Set(0xFFFF));
          v[3] = V::template Shr<16>(high[i]);
          for (int c = 0; c < C; ++c) {
            v[c] = V::Sub(v[c], V::And(V::template Shr<8>(v[c]), V::Set(in.normalizeMask)));
          }
        } else {
          const R byte = V::Set(0xFF);
          v[0] = V::template Shl<8>(V::And(low[i], byte));
          v[1] = V::And(low[i], V::Set(0xFF00));
          v[2] = V::template Shl<8>(V::And(V::template Shr<16>(low[i]), byte));
          v[3] = V::template Shl<8>(V::template Shr<24>(low[i]));
        }
      }
      return;
    }
    for (int c = 0; c < C; ++c) {
      const uint8_t* channel = in.channel[C * row + c];
      V::PatternOf(pace, [&](int x) VECTOR_LAMBDA_INLINE { return Sample(channel + x * step, wide); }, first[c], second[c]);
      for (R* v : {&first[c], &second[c]}) {
        *v = wide ? V::Sub(*v, V::And(V::template Shr<8>(*v), V::Set(in.normalizeMask))) : V::template Shl<8>(*v);
      }
    }
  }

  VECTOR_INLINE static void Intents(const RunInput& in, int row, int pace, R& first, R& second) {
    const uint8_t* at = in.attribute[row];
    const bool wide = in.wide != 0;
    if (in.attributeBytes == 0) {
      first = second = V::Set(Sample(at, wide));
      return;
    }
    const ptrdiff_t step = in.attributeBytes;
    if (pace == 0 && step == (wide ? 2 : 1)) {
      // Two steps of 2L samples side by side: whole loads split into even and odd samples.
      if (wide) {
        const R words = V::Load(reinterpret_cast<const uint32_t*>(at));
        first = V::And(words, V::Set(0xFFFFu));
        second = V::template Shr<16>(words);
      } else {
        R words;
        R again;
        V::Pattern(reinterpret_cast<const uint32_t*>(at), 2, words, again); // word k / 2 in lane k
        const R odd = S8::OddSteps();
        first = V::And(V::Select(odd, V::template Shr<16>(words), words), V::Set(0xFFu));
        second = V::And(V::Select(odd, V::template Shr<24>(words), V::template Shr<8>(words)), V::Set(0xFFu));
      }
      return;
    }
    V::PatternOf(pace, [&](int x) VECTOR_LAMBDA_INLINE { return Sample(at + x * step, wide); }, first, second);
  }

  VECTOR_INLINE static void Advance(RunInput& in, int rows, int pixels) {
    for (int e = 0; e < C * rows; ++e) {
      in.channel[e] += pixels * in.pixelBytes;
    }
    for (int r = 0; r < rows; ++r) {
      in.attribute[r] += pixels * in.attributeBytes;
    }
  }

  VECTOR_INLINE static R Class1(R intent) { return V::Eq(V::And(intent, V::Set(3)), V::Set(1)); }

  // a - b + 6400 <= 12800, unsigned.
  VECTOR_INLINE static R Close(R a, R b) {
    return V::Below(V::Add(V::Sub(a, b), V::Set(kCloseness)), V::Set(2 * kCloseness + 1));
  }

  // The block (A, x), (A, x'), (B, x), (B, x') is smooth when (A, x) is close to (B, x') and (A, x')
  // to (A, x) and to (B, x) in every channel, and all four intents are of one class.
  VECTOR_INLINE static R Flat(const R v[4][C], const R class1[4]) {
    R close = V::Eq(class1[0], class1[0]);
    for (int c = 0; c < C; ++c) {
      close = V::And(close, V::And(Close(v[0][c], v[3][c]), V::And(Close(v[1][c], v[0][c]), Close(v[1][c], v[2][c]))));
    }
    const R all = V::And(V::And(class1[0], class1[1]), V::And(class1[2], class1[3]));
    const R any = V::Or(V::Or(class1[0], class1[1]), V::Or(class1[2], class1[3]));
    return V::And(close, V::Or(all, V::AndNot(V::Eq(any, any), any)));
  }

  // The grid position of a value: curve entries 1/256 of an input step apart joined linearly, a
  // falling curve rounding toward minus infinity; from 65280 up the last entry.
  VECTOR_INLINE static R Position(const uint32_t* curve, R v) {
    const R i = V::template Shr<8>(v);
    R low;
    R high;
    V::TablePair(curve, V::Min(i, V::Set(254)), low, high);
    const R between = V::Add(low, V::template Shra<8>(V::Mul(V::Sub(high, low), V::And(v, V::Set(0xFF)))));
    return V::Select(V::Eq(i, V::Set(255)), V::Set(curve[255]), between);
  }

  // A chunk of one value (a flat patch) reads the curve once.
  VECTOR_INLINE static void Positions(const uint32_t* curve, const R v[C], R g[C]) {
    for (int c = 0; c < C; ++c) {
      const uint32_t first = V::Lane(v[c], 0);
      if (V::Bits(V::Eq(v[c], V::Set(first))) == V::kAllBits) {
        const uint32_t i = first >> 8;
        const int32_t low = static_cast<int32_t>(curve[i >= 255 ? 255 : i]);
        const int32_t step = i >= 255 ? 0 : static_cast<int32_t>(curve[i + 1]) - low;
        g[c] = V::Set(i >= 255 ? curve[255] : static_cast<uint32_t>(low + ((step * static_cast<int32_t>(first & 255u)) >> 8)));
      } else {
        g[c] = Position(curve, v[c]);
      }
    }
  }

  // The same for a pixel's own values: 8-bit samples moved up have no fraction, so their position
  // is the curve entry itself.
  // (A pixel's own lookup is made for edges, where one colour across the lanes is rare.)
  VECTOR_INLINE static void PixelPositions(const RunInput& in, const uint32_t* curve, const R v[C], R g[C]) {
    for (int c = 0; c < C; ++c) {
      g[c] = in.wide != 0 ? Position(curve, v[c]) : V::Table(curve, V::template Shr<8>(v[c]));
    }
  }

  // The node fields of every channel, channel 0 highest, joined unmasked as the walks join them.
  VECTOR_INLINE static R NodeOf(const R g[C], R offset) {
    constexpr int B = G::kFieldBits;
    R n = V::template Shl<B*(C - 1)>(V::template Shr<16>(V::Add(g[0], offset)));
    n = V::Or(n, V::template Shl<B*(C - 2)>(V::template Shr<16>(V::Add(g[1], offset))));
    if constexpr (C == 4) {
      n = V::Or(n, V::template Shl<B>(V::template Shr<16>(V::Add(g[2], offset))));
    }
    return V::Or(n, V::template Shr<16>(V::Add(g[C - 1], offset)));
  }

  // The mean of the nodes at Samples offsets 65536 / Samples apart from `jitter`, rounded, as one
  // vector per ink. Lanes outside `active` read node 0.
  template <int Samples>
  VECTOR_INLINE static void Lookup(const uint32_t* const nodes[2], const R g[C], R jitter, R active, R class1,
                                   R rounding, R inks[N]) {
    constexpr uint32_t kStep = 65536u / Samples;
    constexpr int kShift = Samples == 4 ? 2 : Samples == 2 ? 1 : 0;
    const R half = V::Set(0xFFFFu);
    for (int m = 0; m < N; ++m) {
      inks[m] = V::Zero();
    }
    for (int sample = 0; sample < Samples; ++sample) {
      const R node = V::And(NodeOf(g, V::Add(jitter, V::Set(static_cast<uint32_t>(sample) * kStep))), active);
      R words[kWords];
      V::template NodeWords<kWords>(nodes, node, class1, words);
      for (int w = 0; w < kWords; ++w) {
        inks[2 * w] = V::Add(inks[2 * w], V::And(words[w], half));
        if (2 * w + 1 < N) {
          inks[2 * w + 1] = V::Add(inks[2 * w + 1], V::template Shr<16>(words[w]));
        }
      }
    }
    if constexpr (Samples > 1) {
      for (int m = 0; m < N; ++m) {
        inks[m] = V::And(V::template Shr<kShift>(V::Add(inks[m], rounding)), half);
      }
    }
  }

  // A smooth lookup whose lanes share one grid position and one table (a flat patch) sees at most
  // C + 1 node sums: each channel's field steps up once as the jitter rises through a step. The
  // sums are read once per patch and each lane picks its own by comparing its jitter with the C
  // bounds, so the run neither reads nodes nor holds a node's words per ink for such chunks.
  struct FlatSums {
    static constexpr int kSamples = G::kSmoothSamples;
    static constexpr uint32_t kStep = 65536u / kSamples;
    bool valid = false;
    uint32_t key[C + 1] = {};
    int bounds = 0;
    uint32_t bound[C] = {};
    uint32_t base[N] = {};
    uint32_t delta[C][N] = {};

    // The unrounded sum of every ink over the samples at jitter j, as the vector lookup joins them.
    static void SumAt(const uint32_t* table, const uint32_t g[C], uint32_t j, uint32_t sum[N]) {
      constexpr int B = G::kFieldBits;
      for (int m = 0; m < N; ++m) {
        sum[m] = 0;
      }
      for (int sample = 0; sample < kSamples; ++sample) {
        const uint32_t offset = j + static_cast<uint32_t>(sample) * kStep;
        uint32_t node = 0;
        for (int c = 0; c < C; ++c) {
          node |= ((g[c] + offset) >> 16) << (B * (C - 1 - c));
        }
        const uint32_t* word = table + static_cast<size_t>(node) * kWords;
        for (int w = 0; w < kWords; ++w) {
          sum[2 * w] += word[w] & 0xFFFFu;
          if (2 * w + 1 < N) {
            sum[2 * w + 1] += word[w] >> 16;
          }
        }
      }
    }

    // True when the chunk is such a patch; makes its sums when the patch is new.
    VECTOR_INLINE bool Ready(const uint32_t* const nodes[2], const R g[C], R active, R class1) {
      if (V::Bits(active) != V::kAllBits) {
        return false;
      }
      const uint32_t classBits = V::Bits(class1);
      if (classBits != 0 && classBits != V::kAllBits) {
        return false;
      }
      uint32_t now[C + 1];
      for (int c = 0; c < C; ++c) {
        now[c] = V::Lane(g[c], 0);
        if (V::Bits(V::Eq(g[c], V::Set(now[c]))) != V::kAllBits) {
          return false;
        }
      }
      now[C] = classBits != 0 ? 1u : 0u;
      if (valid && std::memcmp(now, key, sizeof key) == 0) {
        return true;
      }
      Make(nodes[now[C]], now);
      return true;
    }

    void Make(const uint32_t* table, const uint32_t now[C + 1]) {
      std::memcpy(key, now, sizeof key);
      bounds = 0;
      for (int c = 0; c < C; ++c) {
        // The jitter at which channel c's field steps up in one of the samples, if below kStep.
        for (int sample = 0; sample < kSamples; ++sample) {
          const uint32_t low = (now[c] + static_cast<uint32_t>(sample) * kStep) & 0xFFFFu;
          const uint32_t at = 65536u - low;
          if (low != 0 && at < kStep) {
            int i = bounds++;
            for (; i > 0 && bound[i - 1] > at; --i) {
              bound[i] = bound[i - 1];
            }
            bound[i] = at;
          }
        }
      }
      uint32_t last[N];
      SumAt(table, now, 0, last);
      std::memcpy(base, last, sizeof base);
      for (int b = 0; b < bounds; ++b) {
        uint32_t sum[N];
        SumAt(table, now, bound[b], sum);
        for (int m = 0; m < N; ++m) {
          delta[b][m] = sum[m] - last[m];
          last[m] = sum[m];
        }
      }
      valid = true;
    }

    // Every lane's sums at its jitter j, rounded as the vector lookup rounds them.
    VECTOR_INLINE void Inks(R j, R rounding, R inks[N]) const {
      switch (bounds) {
      case 0:
        return InksWith<0>(j, rounding, inks);
      case 1:
        return InksWith<1>(j, rounding, inks);
      case 2:
        return InksWith<2>(j, rounding, inks);
      case 3:
        return InksWith<3>(j, rounding, inks);
      default:
        if constexpr (C == 4) {
          return InksWith<C>(j, rounding, inks);
        }
        return InksWith<3>(j, rounding, inks);
      }
    }

    template <int Bounds>
    VECTOR_INLINE void InksWith(R j, R rounding, R inks[N]) const {
      R reached[Bounds > 0 ? Bounds : 1];
      for (int b = 0; b < Bounds; ++b) {
        reached[b] = V::Below(V::Set(bound[b] - 1), j);
      }
      constexpr int kShift = kSamples == 4 ? 2 : kSamples == 2 ? 1 : 0;
      for (int m = 0; m < N; ++m) {
        R sum = V::Set(base[m]);
        for (int b = 0; b < Bounds; ++b) {
          sum = V::Add(sum, V::And(reached[b], V::Set(delta[b][m])));
        }
        if constexpr (kSamples > 1) {
          sum = V::And(V::template Shr<kShift>(V::Add(sum, rounding)), V::Set(0xFFFFu));
        }
        inks[m] = sum;
      }
    }
  };

  VECTOR_INLINE static void SmoothLookup(const Run& run, const R v[C], R jitter, R active, R class1, R s, R inks[N],
                                         FlatSums& flat) {
    R g[C];
    Positions(run.tables.curve, v, g);
    const R rounding = V::And(V::template Shr<G::kSmoothRoundingShift>(s), V::Set(G::kSmoothRoundingMask));
    const R j = V::template Shr<G::kSmoothJitterShift>(jitter);
    if (flat.Ready(run.tables.nodes, g, active, class1)) {
      flat.Inks(j, rounding, inks);
      return;
    }
    Lookup<G::kSmoothSamples>(run.tables.nodes, g, j, active, class1, rounding, inks);
  }

  VECTOR_INLINE static void EdgeLookup(const Run& run, const R v[C], R jitter, R active, R class1, R s, R inks[N]) {
    R g[C];
    PixelPositions(run.in, run.tables.curve, v, g);
    EdgeLookupAt(run, g, jitter, active, class1, s, inks);
  }

  // The same from the pixel's grid positions (Positions).
  VECTOR_INLINE static void EdgeLookupAt(const Run& run, const R g[C], R jitter, R active, R class1, R s, R inks[N]) {
    R rounding = V::Zero();
    if constexpr (G::kEdgeRoundingShift >= 0) {
      rounding = V::And(V::template Shr<(G::kEdgeRoundingShift >= 0 ? G::kEdgeRoundingShift : 0)>(s), V::Set(1));
    }
    Lookup<G::kEdgeSamples>(run.tables.nodes, g, V::template Shr<G::kEdgeJitterShift>(jitter), active, class1,
                            rounding, inks);
  }

  // Each 16-bit half's (a + b + r) >> 1 for r in `down`'s form: 0x00010001 where r is 0, else 0
  // (the average rounds up; an odd sum to be rounded down comes down by one, never borrowing).
  VECTOR_INLINE static R HalfMean(R a, R b, R down) { return V::Sub(V::Avg16(a, b), V::And(V::Xor(a, b), down)); }

  // The user colour table entry for each active lane's selecting value: entry v >> 8 and the next
  // joined by the low byte, truncated; from 65280 up entry 255 itself.
  VECTOR_INLINE static void UserColour(const uint32_t* table, R v, R active, R inks[N]) {
    const R level = V::template Shr<8>(v);
    const R last = V::Eq(level, V::Set(255));
    const R f = V::AndNot(V::And(v, V::Set(0xFF)), last);
    const R low = V::And(V::Min(level, V::Set(255)), active);
    const R high = V::And(V::Min(V::Add(level, V::Set(1)), V::Set(255)), active);
    const uint32_t* const tables[2] = {table, table};
    R lowWords[kWords];
    R highWords[kWords];
    V::template NodeWords<kWords>(tables, low, V::Zero(), lowWords);
    V::template NodeWords<kWords>(tables, high, V::Zero(), highWords);
    const R half = V::Set(0xFFFFu);
    const R g = V::Sub(V::Set(256), f);
    for (int w = 0; w < kWords; ++w) {
      for (int h = 0; h < 2 && 2 * w + h < N; ++h) {
        const R a = h == 0 ? V::And(lowWords[w], half) : V::template Shr<16>(lowWords[w]);
        const R b = h == 0 ? V::And(highWords[w], half) : V::template Shr<16>(highWords[w]);
        const R mix = V::And(V::template Shr<8>(V::Add(V::Mul(a, g), V::Mul(b, f))), half);
        inks[2 * w + h] = V::Select(active, mix, inks[2 * w + h]);
      }
    }
  }

  VECTOR_INLINE static void StorePairs(uint16_t* const* plane, int32_t p, const R col0[N], const R col1[N]) {
    for (int m = 0; m < N; ++m) {
      V::StorePairs16(col0[m], col1[m], plane[m] + p);
    }
  }
  VECTOR_INLINE static void StoreColumns(uint16_t* const* plane, int32_t p, const R inks[N]) {
    for (int m = 0; m < N; ++m) {
      V::StoreColumns16(inks[m], plane[m] + p);
    }
  }

  // Where the scaled walk's pixels' own lookups read: node `sample` of lane k of pixel i in
  // at[i][sample][k]. Made once per chunk, the chunk before it, for both the read started then
  // and the lookup.
  struct EdgeNodes {
    const uint32_t* at[4][G::kEdgeSamples][L];
  };

  // The nodes of one pixel's lookups from its values and intents; `jitter` shifted for them.
  VECTOR_INLINE static void PixelNodes(const Run& run, const R v[C], R intent, R jitter, bool prefetch,
                                       const uint32_t* at[G::kEdgeSamples][L]) {
    R g[C];
    PixelPositions(run.in, run.tables.curve, v, g);
    const R class1 = Class1(intent);
    for (int sample = 0; sample < G::kEdgeSamples; ++sample) {
      const R node = NodeOf(g, V::Add(jitter, V::Set(static_cast<uint32_t>(sample) * (65536u / G::kEdgeSamples))));
      V::template NodePointers<kWords>(run.tables.nodes, node, class1, at[sample]);
      for (int k = 0; k < L && prefetch; ++k) {
        V::Prefetch(at[sample][k]);
      }
    }
  }

  // The scaled walk's next chunk, whose pixels the cursor stands at: the nodes of its row r's
  // pixels, their reads started.
  VECTOR_INLINE static void NextRowNodes(const Run& run, R jitter, int r, EdgeNodes& next) {
    R v[2][C];
    R intent[2];
    Values(run.in, r, 0, v[0], v[1]);
    Intents(run.in, r, 0, intent[0], intent[1]);
    for (int i = 0; i < 2; ++i) {
      PixelNodes(run, v[i], intent[i], jitter, true, next.at[2 * r + i]);
    }
  }

  // EdgeLookupAt's inks for the nodes at `at`, as node words, two inks per word (the even ink
  // low), each half made as that lookup makes its ink.
  VECTOR_INLINE static void EdgeWords(const uint32_t* const at[G::kEdgeSamples][L], R s, R words[kWords]) {
    V::template WordsAt<kWords>(at[0], words);
    if constexpr (G::kEdgeSamples == 2) {
      R second[kWords];
      V::template WordsAt<kWords>(at[1], second);
      const R roundsUp = V::And(V::template Shr<G::kEdgeRoundingShift>(s), V::Set(1));
      const R down = V::Mul(V::Xor(roundsUp, V::Set(1)), V::Set(0x00010001u));
      for (int w = 0; w < kWords; ++w) {
        words[w] = HalfMean(words[w], second[w], down);
      }
    } else {
      static_assert(G::kEdgeSamples == 1 && G::kEdgeRoundingShift < 0);
    }
  }

  // Starts reading the nodes of the lookups of the chunk kAhead chunks on (see
  // Sep8Lanes::Prefetch): the pixels' own lookups, or with Smooth the one-row walk's pixel-pair
  // lookups of its first values.
  static constexpr int kAhead = 2;
  template <bool Smooth = false>
  VECTOR_INLINE static void Prefetch(const Run& run, int rows, bool straddle, uint32_t s, bool firstSet,
                                     int chunksAhead = kAhead) {
    constexpr int kSamples = Smooth ? G::kSmoothSamples : G::kEdgeSamples;
    RunInput ahead = run.in;
    Advance(ahead, rows, (chunksAhead - 1) * V::PatternWords(run.pace));
    uint32_t last = (S8::Jump(s, chunksAhead * L - 1) >> 16) & 0xFFFEu;
    const R drawn = Jitter(S8::States(S8::Jump(s, chunksAhead * L)), firstSet, last);
    const R jitter = Smooth ? V::template Shr<G::kSmoothJitterShift>(drawn) : V::template Shr<G::kEdgeJitterShift>(drawn);
    for (int r = 0; r < rows; ++r) {
      R v[2][C];
      R intent[2];
      Values(ahead, r, run.pace, v[0], v[1]);
      Intents(ahead, r, run.pace, intent[0], intent[1]);
      for (int i = 0; i < (straddle ? 2 : 1); ++i) {
        R g[C];
        PixelPositions(run.in, run.tables.curve, v[i], g);
        const R class1 = Class1(intent[i]);
        for (int sample = 0; sample < kSamples; ++sample) {
          const uint32_t* at[L];
          const R node = NodeOf(g, V::Add(jitter, V::Set(static_cast<uint32_t>(sample) * (65536u / kSamples))));
          V::template NodePointers<kWords>(run.tables.nodes, node, class1, at);
          for (int k = 0; k < L; ++k) {
            V::Prefetch(at[k]);
          }
        }
      }
    }
  }

  // True when every lane of the values holds one colour (a flat patch reads its nodes once).
  VECTOR_INLINE static bool Uniform(const R v[C]) {
    for (int c = 0; c < C; ++c) {
      if (V::Bits(V::Eq(v[c], V::Set(V::Lane(v[c], 0)))) != V::kAllBits) {
        return false;
      }
    }
    return true;
  }
};

// Both input rows one row, an even factor: one smooth lookup per pixel pair.
template <class V, class G, int N>
void SingleRow16Runs(Run& run, int32_t chunks) {
  using S = Sep16Lanes<V, G, N>;
  using S8 = typename S::S8;
  using R = typename V::R;
  RunState st = run.state;
  const int pace = run.pace;
  const R all = V::Set(~0u);
  typename S::FlatSums flat;
  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    const R s = S8::States(st.s);
    const R jitter = S::Jitter(s, (st.p & 2) != 0, st.last);
    R v[2][S::C];
    S::Values(run.in, 0, pace, v[0], v[1]);
    R intent;
    R again;
    S::Intents(run.in, 0, pace, intent, again);
    S::Advance(run.in, 1, V::PatternWords(pace));
    if (chunk + S::kAhead < chunks && !S::Uniform(v[0])) {
      S::template Prefetch<true>(run, 1, false, st.s, (st.p & 2) != 0);
    }
    R inks[N];
    S::SmoothLookup(run, v[0], jitter, all, S::Class1(intent), s, inks, flat);
    S::StorePairs(run.out.plane16[0], st.p, inks, inks);
    if (run.out.intent16[0] != nullptr) {
      V::StorePairs16(intent, intent, run.out.intent16[0] + st.p);
    }
    st.s = S8::After(st.s);
    st.p += 2 * V::kLanes;
  }
  run.state = st;
}

// The 2x2 block of each step and its sharing.
template <class V, class G, int N>
struct Block16Lanes {
  using S = Sep16Lanes<V, G, N>;
  using R = typename V::R;
  R v[4][S::C];
  R intent[4];
  R class1[4];
  R flat;
  uint32_t flatBits;

  VECTOR_INLINE void Read(Run& run, int pace, bool aux) {
    S::Values(run.in, 0, pace, v[0], v[1]);
    S::Values(run.in, 1, pace, v[2], v[3]);
    S::Intents(run.in, 0, pace, intent[0], intent[1]);
    S::Intents(run.in, 1, pace, intent[2], intent[3]);
    S::Advance(run.in, 2, V::PatternWords(pace));
    for (int i = 0; i < 4; ++i) {
      class1[i] = S::Class1(intent[i]);
    }
    flat = S::Flat(v, class1);
    if (aux) {
      const R any = V::Or(V::Or(intent[0], intent[1]), V::Or(intent[2], intent[3]));
      flat = V::And(flat, V::Eq(V::And(any, V::Set(0x04)), V::Zero()));
    }
    flatBits = V::Bits(flat);
  }

  VECTOR_INLINE void SmoothLookup(Run& run, R s, R jitter, R inks[N], typename S::FlatSums& sums) {
    const R rounding = V::And(V::template Shr<23>(s), V::Set(3));
    R mean[S::C];
    for (int c = 0; c < S::C; ++c) {
      mean[c] = V::template Shr<2>(V::Add(V::Add(V::Add(v[0][c], v[1][c]), V::Add(v[2][c], v[3][c])), rounding));
    }
    S::SmoothLookup(run, mean, jitter, flat, class1[0], s, inks, sums);
  }

  // Pixel i's own lookup, in the lanes not flat; `g` its grid positions when known.
  VECTOR_INLINE void EdgeLookup(Run& run, int i, R s, R jitter, R inks[N], const R* g = nullptr) {
    R active = V::AndNot(V::Eq(flat, flat), flat);
    R auxPixels = V::Zero();
    if (run.aux != 0) {
      auxPixels = V::And(active, V::Eq(V::Eq(V::And(intent[i], V::Set(0x04)), V::Zero()), V::Zero()));
      active = V::AndNot(active, auxPixels);
    }
    if (g != nullptr) {
      S::EdgeLookupAt(run, g, jitter, active, class1[i], s, inks);
    } else {
      S::EdgeLookup(run, v[i], jitter, active, class1[i], s, inks);
    }
    if (V::Bits(auxPixels) != 0) {
      S::UserColour(run.tables.aux, v[i][G::kAuxChannel], auxPixels, inks);
    }
  }
};

template <class V, class G, int N>
void TwoRow16Runs(Run& run, int32_t chunks) {
  using S = Sep16Lanes<V, G, N>;
  using S8 = typename S::S8;
  using R = typename V::R;
  RunState st = run.state;
  const int pace = run.pace;
  const bool straddle = pace == 0;
  typename S::FlatSums flat;
  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    const R s = S8::States(st.s);
    const R jitter = S::Jitter(s, (st.p & 2) != 0, st.last);
    Block16Lanes<V, G, N> block;
    block.Read(run, pace, run.aux != 0);
    R smooth[N];
    for (auto& ink : smooth) {
      ink = V::Zero(); // read only where a block is flat, as computed
    }
    if (block.flatBits != 0) {
      block.SmoothLookup(run, s, jitter, smooth, flat);
    }
    R col[4][N];
    if (block.flatBits != V::kAllBits) {
      if (chunk + S::kAhead < chunks) {
        S::Prefetch(run, 2, straddle, st.s, (st.p & 2) != 0);
      }
      for (int i = 0; i < 4; ++i) {
        if ((i & 1) != 0 && !straddle) { // a one-pixel block repeats its column
          for (int m = 0; m < N; ++m) {
            col[i][m] = col[i - 1][m];
          }
          continue;
        }
        block.EdgeLookup(run, i, s, jitter, col[i]);
        if (block.flatBits != 0) {
          for (int m = 0; m < N; ++m) {
            col[i][m] = V::Select(block.flat, smooth[m], col[i][m]);
          }
        }
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        for (int m = 0; m < N; ++m) {
          col[i][m] = smooth[m];
        }
      }
    }
    S::StorePairs(run.out.plane16[0], st.p, col[0], col[1]);
    S::StorePairs(run.out.plane16[1], st.p, col[2], col[3]);
    if (run.out.intent16[0] != nullptr) {
      V::StorePairs16(block.intent[0], block.intent[1], run.out.intent16[0] + st.p);
      V::StorePairs16(block.intent[2], block.intent[3], run.out.intent16[1] + st.p);
    }
    st.s = S8::After(st.s);
    st.p += 2 * V::kLanes;
  }
  run.state = st;
}

// Each output column the truncated mean of its two pixels' own lookups, or of a flat block the
// smooth lookup; a node's words stay two inks to a word from lookup to row. (The scaled walk has
// no auxiliary members.)
template <class V, class G, int N>
void Scaled16Runs(Run& run, int32_t chunks) {
  using S = Sep16Lanes<V, G, N>;
  using S8 = typename S::S8;
  using R = typename V::R;
  RunState st = run.state;
  // This chunk's nodes and the next's, made (and asked for) while this chunk is looked up.
  typename S::EdgeNodes nodes[2];
  int now = 0;
  bool carried = false;
  typename S::FlatSums flat;
  const R columnsDown = V::Set(0x00010001u); // a column's mean is truncated
  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    const R s = S8::States(st.s);
    const R jitter = S::Jitter(s, (st.p & 1) != 0, st.last);
    Block16Lanes<V, G, N> block;
    block.Read(run, 0, false);
    R smooth[N];
    for (auto& ink : smooth) {
      ink = V::Zero();
    }
    if (block.flatBits != 0) {
      block.SmoothLookup(run, s, jitter, smooth, flat);
    }
    if (block.flatBits != V::kAllBits) {
      if (!carried) {
        const R edgeJitter = V::template Shr<G::kEdgeJitterShift>(jitter);
        for (int i = 0; i < 4; ++i) {
          S::PixelNodes(run, block.v[i], block.intent[i], edgeJitter, false, nodes[now].at[i]);
        }
      }
      carried = chunk + 1 < chunks;
      uint32_t last = st.last; // the next chunk's own Jitter moves it on
      const R nextJitter = V::template Shr<G::kEdgeJitterShift>(
          S::Jitter(S8::States(S8::After(st.s)), ((st.p + V::kLanes) & 1) != 0, last));
      // All of the next chunk's reads are started before this chunk's lookups (as in the 8-bit
      // walk, started row by row between them they came out slower).
      for (int r = 0; r < 2 && carried; ++r) {
        S::NextRowNodes(run, nextJitter, r, nodes[now ^ 1]);
      }
      for (int r = 0; r < 2; ++r) {
        R words[2][S::kWords];
        for (int i = 0; i < 2; ++i) {
          S::EdgeWords(nodes[now].at[2 * r + i], s, words[i]);
        }
        uint16_t* const* plane = run.out.plane16[r];
        for (int w = 0; w < S::kWords; ++w) {
          R mean = S::HalfMean(words[0][w], words[1][w], columnsDown);
          const bool pair = 2 * w + 1 < N;
          if (block.flatBits != 0) {
            const R both = pair ? V::Or(smooth[2 * w], V::template Shl<16>(smooth[2 * w + 1])) : smooth[2 * w];
            mean = V::Select(block.flat, both, mean);
          }
          V::StoreColumnHalves16(mean, plane[2 * w] + st.p, pair ? plane[2 * w + 1] + st.p : nullptr);
        }
      }
      now ^= 1;
    } else {
      carried = false;
      S::StoreColumns(run.out.plane16[0], st.p, smooth);
      S::StoreColumns(run.out.plane16[1], st.p, smooth);
    }
    if (run.out.intent16[0] != nullptr) {
      V::StoreColumns16(block.intent[0], run.out.intent16[0] + st.p);
      V::StoreColumns16(block.intent[2], run.out.intent16[1] + st.p);
    }
    st.s = S8::After(st.s);
    st.p += V::kLanes;
  }
  run.state = st;
}

template <class V, class G, int N>
constexpr Sep8RunRow Sep16RunRowOf() {
  return {&SingleRow16Runs<V, G, N>, &TwoRow16Runs<V, G, N>, &Scaled16Runs<V, G, N>};
}

template <class V, class G, size_t... I>
constexpr Sep8RunTable Sep16RunRows(std::index_sequence<I...>) {
  return {Sep16RunRowOf<V, G, Sep8RunInkCount(static_cast<int>(I))>()...};
}

template <class V, class G>
constexpr Sep8RunTable Sep16RunsOf() {
  return Sep16RunRows<V, G>(std::make_index_sequence<kSep8RunRows>{});
}

} // namespace halftone::seprun
