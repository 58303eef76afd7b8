#pragma once
// The vector runs of the 8-bit separation walks (CMYK and RGB input) over one set of lanes V
// (Avx2Lanes.h, Sse41Lanes.h) and one grid G (Cmyk4Grid, Rgb3Grid): the steps of a chunk side by
// side, one per lane, each made exactly as the walk's own step makes it (the same jitter,
// rounding, sharing test, lookups and writes). A pixel's channels travel as the bytes of one
// word. Everything here is a template over V, so the sources of two instruction sets share no
// code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "SeparationRuns.h"
#include "SpecialLanes.h"
#include "VectorInline.h"

namespace halftone::seprun {

// The generator k steps on: s_k = a_k s + c_k (mod 2^32).
struct GeneratorJump {
  uint32_t a[9];
  uint32_t c[9];
};

constexpr GeneratorJump MakeGeneratorJump() {
  GeneratorJump jump{};
  uint32_t a = 1;
  uint32_t c = 0;
  for (int k = 0; k <= 8; ++k) {
    jump.a[k] = a;
    jump.c[k] = c;
    a *= 69069u;
    c = c * 69069u + 62003u;
  }
  return jump;
}

inline constexpr GeneratorJump kGeneratorJump = MakeGeneratorJump();

// CMYK input: four channels, a dense grid of 32 nodes each (5-bit fields); a smooth lookup takes
// four nodes a quarter step apart at half the jitter, a pixel's own lookup two nodes half a step
// apart at the full jitter; the user colour table is indexed by channel 3.
struct Cmyk4Grid {
  static constexpr int kChannels = 4;
  static constexpr int kFieldBits = 5;
  static constexpr int kSmoothSamples = 4;
  static constexpr int kSmoothJitterShift = 1;
  static constexpr int kSmoothRoundingShift = 21;
  static constexpr uint32_t kSmoothRoundingMask = 3;
  static constexpr int kEdgeSamples = 2;
  static constexpr int kEdgeJitterScale = 1;
  static constexpr int kEdgeRoundingShift = 22;
  static constexpr int kAuxChannel = 3;
};

// RGB input: three channels, 64 nodes each (6-bit fields); a smooth lookup takes two nodes half a
// step apart at the jitter, a pixel's own lookup the one node at twice the jitter, unrounded; the
// user colour table is indexed by channel 2.
struct Rgb3Grid {
  static constexpr int kChannels = 3;
  static constexpr int kFieldBits = 6;
  static constexpr int kSmoothSamples = 2;
  static constexpr int kSmoothJitterShift = 0;
  static constexpr int kSmoothRoundingShift = 22;
  static constexpr uint32_t kSmoothRoundingMask = 1;
  static constexpr int kEdgeSamples = 1;
  static constexpr int kEdgeJitterScale = 2;
  static constexpr int kEdgeRoundingShift = -1; // none
  static constexpr int kAuxChannel = 2;
};

template <class V, class G, int N>
struct Sep8Lanes {
  using R = typename V::R;
  static constexpr int L = V::kLanes;
  static constexpr int C = G::kChannels;
  static constexpr int kWords = (N + 3) / 4; // node words per grid node
  static constexpr int kLanes = (N + 1) / 2; // lanes of two inks
  static constexpr uint32_t kLaneMask = 0x00FF00FFu;
  static constexpr uint32_t kClassBits = 0x03;
  static constexpr uint32_t kAuxBit = 0x04;
  static constexpr uint32_t kBlankStopBits = 0x14;
  static constexpr uint32_t kCloseness = 25;

  // The states of a chunk's steps.
  VECTOR_INLINE static R States(uint32_t s) {
    alignas(32) static constexpr uint32_t kA[8] = {kGeneratorJump.a[0], kGeneratorJump.a[1], kGeneratorJump.a[2],
                                                   kGeneratorJump.a[3], kGeneratorJump.a[4], kGeneratorJump.a[5],
                                                   kGeneratorJump.a[6], kGeneratorJump.a[7]};
    alignas(32) static constexpr uint32_t kC[8] = {kGeneratorJump.c[0], kGeneratorJump.c[1], kGeneratorJump.c[2],
                                                   kGeneratorJump.c[3], kGeneratorJump.c[4], kGeneratorJump.c[5],
                                                   kGeneratorJump.c[6], kGeneratorJump.c[7]};
    return V::Add(V::Mul(V::Set(s), V::Load(kA)), V::Load(kC));
  }
  // The state of the step after the chunk.
  VECTOR_INLINE static uint32_t After(uint32_t s) { return kGeneratorJump.a[L] * s + kGeneratorJump.c[L]; }

  VECTOR_INLINE static R OddSteps() { return V::Eq(V::And(V::Steps(), V::Set(1)), V::Set(1)); }

  // The jitter of each step: drawn afresh (s >> Shift) where the step's parity bit is clear,
  // the last draw with Flip toggled where it is set. Parities alternate; `firstSet` is the first
  // step's. `last` becomes the chunk's last fresh draw.
  template <int Shift, uint32_t Flip>
  VECTOR_INLINE static R Jitter(R s, bool firstSet, uint32_t& last) {
    const R fresh = V::template Shr<Shift>(s);
    const R flipped = V::Xor(V::Previous(fresh, last), V::Set(Flip));
    const R set = firstSet ? V::AndNot(V::Eq(fresh, fresh), OddSteps()) : OddSteps();
    last = V::Lane(fresh, firstSet ? L - 1 : L - 2);
    return V::Select(set, flipped, fresh);
  }

  // Row r's pixels of the chunk as words (channel c in byte c): the input itself when packed,
  // else assembled.
  VECTOR_INLINE static void Colours(const RunInput& in, int row, int pace, R& first, R& second) {
    const uint8_t* const* channel = in.channel + C * row;
    if (C == 4 && in.packed) {
      V::Pattern(reinterpret_cast<const uint32_t*>(channel[0]), pace, first, second);
      return;
    }
    const ptrdiff_t step = in.pixelBytes;
    const ptrdiff_t high = in.highByte;
    V::PatternOf(
        pace,
        [&](int x) VECTOR_LAMBDA_INLINE {
          const ptrdiff_t at = x * step + high;
          uint32_t word = uint32_t{channel[0][at]} | uint32_t{channel[1][at]} << 8 | uint32_t{channel[2][at]} << 16;
          if constexpr (C == 4) {
            word |= uint32_t{channel[3][at]} << 24;
          }
          return word;
        },
        first, second);
  }

  VECTOR_INLINE static void Attributes(const RunInput& in, int row, int pace, R& first, R& second) {
    const uint8_t* at = in.attribute[row];
    if (in.attributeBytes == 0) {
      first = second = V::Set(*at);
      return;
    }
    if (in.attributeBytes == 1) {
      V::PatternBytes(at, pace, first, second);
      return;
    }
    const ptrdiff_t step = in.attributeBytes;
    V::PatternOf(pace, [&](int x) VECTOR_LAMBDA_INLINE { return uint32_t{at[x * step]}; }, first, second);
  }

  VECTOR_INLINE static void Advance(RunInput& in, int rows, int pixels) {
    for (int e = 0; e < C * rows; ++e) {
      in.channel[e] += pixels * in.pixelBytes;
    }
    for (int r = 0; r < rows; ++r) {
      in.attribute[r] += pixels * in.attributeBytes;
    }
  }

  VECTOR_INLINE static R Class1(R attribute) { return V::Eq(V::And(attribute, V::Set(kClassBits)), V::Set(1)); }
  // The largest of a colour's channels.
  VECTOR_INLINE static R Largest(R colour) {
    const R byte = V::Set(0xFF);
    R largest = V::Max(V::And(colour, byte), V::And(V::template Shr<8>(colour), byte));
    largest = V::Max(largest, V::And(V::template Shr<16>(colour), byte));
    if constexpr (C == 4) {
      largest = V::Max(largest, V::template Shr<24>(colour));
    }
    return largest;
  }
  VECTOR_INLINE static R Clear(R attribute, uint32_t bits) { return V::Eq(V::And(attribute, V::Set(bits)), V::Zero()); }
  VECTOR_INLINE static R HasBits(R attribute, uint32_t bits) { return V::Eq(Clear(attribute, bits), V::Zero()); }

  // The sharing test's three comparisons, A(x) with B(x'), A(x') with A(x) and A(x') with B(x),
  // and the class condition: all four pixels of class 1 or none. (An RGB word's byte 3 is 0.)
  VECTOR_INLINE static R Shared(R a0, R a1, R b0, R b1, R c0, R c1, R c2, R c3) {
    const R limit = V::Set(kCloseness * 0x01010101u);
    const R close = V::And(V::And(V::BytesClose(a0, b1, limit), V::BytesClose(a1, a0, limit)), V::BytesClose(a1, b0, limit));
    const R all = V::And(V::And(c0, c1), V::And(c2, c3));
    const R any = V::Or(V::Or(c0, c1), V::Or(c2, c3));
    return V::And(close, V::Or(all, V::AndNot(V::Eq(any, any), any)));
  }

  // (sum of the block's four values + rounding) >> 2 in every channel.
  VECTOR_INLINE static R Mean(R a0, R a1, R b0, R b1, R rounding) {
    const R mask = V::Set(kLaneMask);
    const R r = V::Or(rounding, V::template Shl<16>(rounding));
    const R even = V::Add(V::Add(V::And(a0, mask), V::And(a1, mask)), V::Add(V::And(b0, mask), V::And(b1, mask)));
    const R odd = V::Add(V::Add(V::And(V::template Shr<8>(a0), mask), V::And(V::template Shr<8>(a1), mask)),
                         V::Add(V::And(V::template Shr<8>(b0), mask), V::And(V::template Shr<8>(b1), mask)));
    return V::Or(V::And(V::template Shr<2>(V::Add(even, r)), mask),
                 V::template Shl<8>(V::And(V::template Shr<2>(V::Add(odd, r)), mask)));
  }

  // The grid positions of each channel: the input curve at its value, moved by the jitter. A
  // chunk of one colour (a flat patch) reads the curve once.
  VECTOR_INLINE static void Grid(const uint32_t* curve, R colour, R jitter, R grid[C]) {
    const uint32_t first = V::Lane(colour, 0);
    if (V::Bits(V::Eq(colour, V::Set(first))) == V::kAllBits) {
      for (int c = 0; c < C; ++c) {
        grid[c] = V::Add(V::Set(curve[(first >> (8 * c)) & 0xFF]), jitter);
      }
      return;
    }
    const R byte = V::Set(0xFF);
    grid[0] = V::Add(V::Table(curve, V::And(colour, byte)), jitter);
    grid[1] = V::Add(V::Table(curve, V::And(V::template Shr<8>(colour), byte)), jitter);
    grid[2] = V::Add(V::Table(curve, V::And(V::template Shr<16>(colour), byte)), jitter);
    if constexpr (C == 4) {
      grid[3] = V::Add(V::Table(curve, V::template Shr<24>(colour)), jitter);
    }
  }

  // The node fields of every channel, channel 0 highest, joined unmasked as the walks join them.
  VECTOR_INLINE static R NodeOf(const R grid[C], uint32_t offset) {
    constexpr int B = G::kFieldBits;
    const R o = V::Set(offset);
    R n = V::template Shl<B*(C - 1)>(V::template Shr<8>(V::Add(grid[0], o)));
    n = V::Or(n, V::template Shl<B*(C - 2)>(V::template Shr<8>(V::Add(grid[1], o))));
    if constexpr (C == 4) {
      n = V::Or(n, V::template Shl<B>(V::template Shr<8>(V::Add(grid[2], o))));
    }
    return V::Or(n, V::template Shr<8>(V::Add(grid[C - 1], o)));
  }

  VECTOR_INLINE static R WordIndex(R node, int w) {
    R first;
    if constexpr (kWords == 1) {
      first = node;
    } else if constexpr (kWords == 2) {
      first = V::template Shl<1>(node);
    } else if constexpr (kWords == 4) {
      first = V::template Shl<2>(node);
    } else {
      first = V::Add(V::template Shl<1>(node), node);
    }
    return w == 0 ? first : V::Add(first, V::Set(static_cast<uint32_t>(w)));
  }

  // Entry `index` of each lane's table of its class (one word per entry).
  VECTOR_INLINE static R ClassTable(const uint32_t* const tables[2], R index, R class1) {
    R word[1];
    V::template NodeWords<1>(tables, index, class1, word);
    return word[0];
  }

  // Starts reading the node at p. A node of three words crosses into the next cache line once in
  // eight; its last word is asked for too, or that read would wait on memory.
  VECTOR_INLINE static void PrefetchNode(const uint32_t* p, bool whole = true) {
    V::Prefetch(p);
    if constexpr (kWords == 3) {
      if (whole) {
        V::Prefetch(p + 2);
      }
    }
  }
  // The same for the node of every lane, from its first word's index in its class's table.
  VECTOR_INLINE static void PrefetchNodes(const RunTables& t, R wordIndex, R class1, bool whole = true) {
    const uint32_t* at[L];
    V::template NodePointers<1>(t.nodes, wordIndex, class1, at);
    for (int k = 0; k < L; ++k) {
      PrefetchNode(at[k], whole);
    }
  }

  // The jittered lookup of Samples nodes 256 / Samples apart (4: offsets 0, 64, 128, 192; 2: 0,
  // 128; 1: the node itself), averaged two inks per addition with the rounding added to both
  // halves. Lanes outside `active` give nothing of use and read node 0 (in cache) rather than
  // nodes no step needs.
  template <int Samples>
  VECTOR_INLINE static void Lookup(const Run& run, R colour, const R grid[C], R active, R class1, R rounding,
                                   R lanes[kLanes]) {
    constexpr uint32_t kOffsetStep = 256 / Samples;
    constexpr int kShift = Samples == 4 ? 2 : Samples == 2 ? 1 : 0;
    const R mask = V::Set(kLaneMask);
    R sum[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      sum[k] = V::Zero();
    }
    R node[Samples];
    for (int sample = 0; sample < Samples; ++sample) {
      node[sample] = V::And(NodeOf(grid, static_cast<uint32_t>(sample) * kOffsetStep), active);
    }
    constexpr bool kRules = C == 3; // only the RGB special-ink family has rules
    if (kRules && run.rules.on != 0) {
      // Every node of the chunk is asked for before the first one's values are made, so that
      // their reads overlap.
      for (int sample = 0; sample < Samples; ++sample) {
        PrefetchNodes(run.tables, WordIndex(node[sample], 0), class1);
      }
    }
    for (int sample = 0; sample < Samples; ++sample) {
      R words[kWords];
      if (kRules && run.rules.on != 0) {
        SpecialLanes<V, N>::Words(run, node[sample], class1, Largest(colour), words);
      } else {
        V::template NodeWords<kWords>(run.tables.nodes, node[sample], class1, words);
      }
      for (int w = 0; w < kWords; ++w) {
        sum[2 * w] = V::Add(sum[2 * w], V::And(words[w], mask));
        if (2 * w + 1 < kLanes) {
          sum[2 * w + 1] = V::Add(sum[2 * w + 1], V::And(V::template Shr<8>(words[w]), mask));
        }
      }
    }
    if constexpr (Samples == 1) {
      for (int k = 0; k < kLanes; ++k) {
        lanes[k] = sum[k];
      }
    } else {
      const R r = V::Or(rounding, V::template Shl<16>(rounding));
      for (int k = 0; k < kLanes; ++k) {
        lanes[k] = V::And(V::template Shr<kShift>(V::Add(sum[k], r)), mask);
      }
    }
  }

  // A smooth lookup (a block's mean, a single-row pair) at the step's jitter t.
  VECTOR_INLINE static void SmoothLookup(const Run& run, R colour, R jitter, R active, R class1, R s, R grid[C],
                                         R lanes[kLanes]) {
    Grid(run.tables.curve, colour, V::template Shr<G::kSmoothJitterShift>(jitter), grid);
    const R rounding = V::And(V::template Shr<G::kSmoothRoundingShift>(s), V::Set(G::kSmoothRoundingMask));
    Lookup<G::kSmoothSamples>(run, colour, grid, active, class1, rounding, lanes);
  }

  // The grid positions of a pixel's own lookup at the step's jitter t.
  VECTOR_INLINE static void EdgeGrid(const Run& run, R colour, R jitter, R grid[C]) {
    Grid(run.tables.curve, colour, G::kEdgeJitterScale == 2 ? V::template Shl<1>(jitter) : jitter, grid);
  }

  // A pixel's own lookup at the step's jitter t.
  VECTOR_INLINE static void EdgeLookup(const Run& run, R colour, R jitter, R active, R class1, R s,
                                       R lanes[kLanes]) {
    R grid[C];
    EdgeGrid(run, colour, jitter, grid);
    EdgeLookupAt(run, colour, grid, active, class1, s, lanes);
  }

  // The same from the pixel's grid positions (EdgeGrid).
  VECTOR_INLINE static void EdgeLookupAt(const Run& run, R colour, const R grid[C], R active, R class1, R s,
                                         R lanes[kLanes]) {
    R rounding = V::Zero();
    if constexpr (G::kEdgeRoundingShift >= 0) {
      rounding = V::And(V::template Shr<(G::kEdgeRoundingShift >= 0 ? G::kEdgeRoundingShift : 0)>(s), V::Set(1));
    }
    Lookup<G::kEdgeSamples>(run, colour, grid, active, class1, rounding, lanes);
  }

  // The generator `steps` steps on from s.
  static constexpr uint32_t Jump(uint32_t s, int steps) {
    for (int k = 0; k < steps; ++k) {
      s = s * 69069u + 62003u;
    }
    return s;
  }

  // Starts reading the nodes that the chunk kAhead chunks on from the one of state s will look
  // up for its pixels (Smooth: a single-row pair's lookups, else the pixels' own): random input
  // then finds them in cache rather than waiting for each in turn. Called once the run's cursor
  // stands at the next chunk; the caller makes sure the run reads that chunk's pixels (nothing
  // past them is read). A prefetch changes no result.
  // The scaled walk reads twice the nodes per chunk and looks one chunk ahead (NextEdgeGrids),
  // the others two.
  static constexpr int kAhead = 2;
  template <bool Smooth>
  VECTOR_INLINE static void Prefetch(const Run& run, int rows, bool straddle, uint32_t s, bool firstSet,
                                     int chunksAhead = kAhead) {
    RunInput ahead = run.in;
    Advance(ahead, rows, (chunksAhead - 1) * V::PatternWords(run.pace));
    uint32_t last = Jump(s, chunksAhead * L - 1) >> 25; // lane 0's last draw, when its parity bit is set
    R jitter = Jitter<25, 64>(States(Jump(s, chunksAhead * L)), firstSet, last);
    constexpr int kSamples = Smooth ? G::kSmoothSamples : G::kEdgeSamples;
    jitter = Smooth ? V::template Shr<G::kSmoothJitterShift>(jitter)
                    : (G::kEdgeJitterScale == 2 ? V::template Shl<1>(jitter) : jitter);
    const RunTables& t = run.tables;
    // The CMYK threshold step looks a triggered pair up again at its unjittered position (after
    // its first few triggers, at no offset); that read is started too while thresholds are set.
    const bool second = Smooth && C == 4 && run.smooth.apply != nullptr && !run.smooth.everyChunk &&
                        (t.limit[0][0] | t.limit[0][1] | t.limit[1][0] | t.limit[1][1]) != 0;
    for (int r = 0; r < rows; ++r) {
      R pixel[2];
      R attribute[2];
      Colours(ahead, r, run.pace, pixel[0], pixel[1]);
      Attributes(ahead, r, run.pace, attribute[0], attribute[1]);
      for (int i = 0; i < (straddle ? 2 : 1); ++i) {
        R grid[C];
        Grid(t.curve, pixel[i], jitter, grid);
        const R class1 = Class1(attribute[i]);
        for (int sample = 0; sample < kSamples; ++sample) {
          PrefetchNodes(t, WordIndex(NodeOf(grid, static_cast<uint32_t>(sample) * (256 / kSamples)), 0), class1);
        }
        if (second) {
          for (int c = 0; c < C; ++c) {
            grid[c] = V::Sub(grid[c], jitter);
          }
          for (int sample = 0; sample < kSamples; ++sample) {
            // only word 0 is read again
            PrefetchNodes(t, WordIndex(NodeOf(grid, static_cast<uint32_t>(sample) * (256 / kSamples)), 0), class1, false);
          }
        }
      }
    }
  }

  // The scaled walk's next chunk, whose pixels the cursor stands at: the edge grids of the two
  // pixels of each step in row r, made from its jitter `t` (its state and last draw, as that
  // chunk makes it) exactly as that chunk would make them, and a read of every node they name
  // started.
  VECTOR_INLINE static void NextEdgeGrids(const Run& run, R t, int r, R grid[4][C]) {
    const RunTables& tables = run.tables;
    R pixel[2];
    R attribute[2];
    Colours(run.in, r, 0, pixel[0], pixel[1]);
    Attributes(run.in, r, 0, attribute[0], attribute[1]);
    for (int i = 0; i < 2; ++i) {
      R* g = grid[2 * r + i];
      EdgeGrid(run, pixel[i], t, g);
      const R class1 = Class1(attribute[i]);
      for (int sample = 0; sample < G::kEdgeSamples; ++sample) {
        PrefetchNodes(tables, WordIndex(NodeOf(g, static_cast<uint32_t>(sample) * (256 / G::kEdgeSamples)), 0), class1);
      }
    }
  }

  // The user colour table entry of each active lane's selecting channel, as lanes.
  VECTOR_INLINE static void AuxLanes(const uint32_t* aux, R colour, R active, R lanes[kLanes]) {
    const R mask = V::Set(kLaneMask);
    const uint32_t* const tables[2] = {aux, aux};
    const R key = V::And(V::template Shr<8 * G::kAuxChannel>(colour), V::Set(0xFF));
    R words[kWords];
    V::template NodeWords<kWords>(tables, V::And(key, active), V::Zero(), words);
    for (int w = 0; w < kWords; ++w) {
      lanes[2 * w] = V::Select(active, V::And(words[w], mask), lanes[2 * w]);
      if (2 * w + 1 < kLanes) {
        lanes[2 * w + 1] = V::Select(active, V::And(V::template Shr<8>(words[w]), mask), lanes[2 * w + 1]);
      }
    }
  }

  VECTOR_INLINE static void Choose(R mask, const R yes[kLanes], const R no[kLanes], R out[kLanes]) {
    for (int k = 0; k < kLanes; ++k) {
      out[k] = V::Select(mask, yes[k], no[k]);
    }
  }

  // The blank ink's value 0 in the lanes where `blank` is set.
  VECTOR_INLINE static void ClearBlank(R lanes[kLanes], int blankInk, R blank) {
    const R bits = V::And(blank, V::Set(0xFFu << (16 * (blankInk & 1))));
    lanes[blankInk >> 1] = V::AndNot(lanes[blankInk >> 1], bits);
  }

  // The special-ink family's writes: mode 0 keeps only the special ink's values, mode 1 all but
  // it (the others become 0); any other mode but 2 writes no plane (false).
  VECTOR_INLINE static bool SpecialInks(const Run& run, R lanes[kLanes]) {
    if (run.specialMode == 2) {
      return true;
    }
    if (run.specialMode != 0 && run.specialMode != 1) {
      return false;
    }
    const int m = run.specialPlane;
    const uint32_t special = 0xFFu << (16 * (m & 1));
    for (int k = 0; k < kLanes; ++k) {
      const uint32_t kept = run.specialMode == 0 ? (k == (m >> 1) ? special : 0u) : (k == (m >> 1) ? ~special : ~0u);
      lanes[k] = V::And(lanes[k], V::Set(kept));
    }
    return true;
  }

  // Columns p and p + 1 of every step, each ink's plane row in turn.
  VECTOR_INLINE static void StorePairs(uint8_t* const* plane, int32_t p, const R col0[kLanes], const R col1[kLanes]) {
    for (int k = 0; k < kLanes; ++k) {
      V::StorePairPlanes(col0[k], col1[k], plane[2 * k] + p, 2 * k + 1 < N ? plane[2 * k + 1] + p : nullptr);
    }
  }
  VECTOR_INLINE static void StoreColumns(uint8_t* const* plane, int32_t p, const R lanes[kLanes]) {
    for (int k = 0; k < kLanes; ++k) {
      V::StoreColumnPlanes(lanes[k], plane[2 * k] + p, 2 * k + 1 < N ? plane[2 * k + 1] + p : nullptr);
    }
  }

  // The threshold step of the smooth lookups in `smoothBits`: the walk's own. A hook that keeps
  // state on every step gets every chunk; the CMYK one only a chunk in which a smooth lookup meets
  // a threshold (otherwise all it does is forget what it kept).
  VECTOR_INLINE static void Smooth(Run& run, uint32_t smoothBits, uint32_t uniformBits, const R grid[C], R jitter,
                                   R colour, R recorded, R class1, R lanes[kLanes]) {
    if constexpr (kLanes >= 2) { // the threshold families start at four inks
      const RunTables& t = run.tables;
      const R one = V::Set(1);
      if (!run.smooth.everyChunk) {
        const R limit0 = V::Select(class1, V::Set(t.limit[1][0]), V::Set(t.limit[0][0]));
        const R limit2 = V::Select(class1, V::Set(t.limit[1][1]), V::Set(t.limit[0][1]));
        const R byte = V::Set(0xFF);
        const R meets = V::Or(V::Below(V::Sub(V::And(lanes[0], byte), one), limit0),
                              V::Below(V::Sub(V::And(lanes[1], byte), one), limit2));
        if ((V::Bits(meets) & smoothBits) == 0) {
          run.smooth.forget(run.smooth.state);
          return;
        }
      }
      SmoothSteps steps;
      steps.count = L;
      steps.smooth = smoothBits;
      steps.uniform = uniformBits;
      for (int c = 0; c < C; ++c) {
        V::Store(steps.grid[c], grid[c]);
      }
      V::Store(steps.jitter, jitter);
      V::Store(steps.colour, colour);
      V::Store(steps.recorded, recorded);
      V::Store(steps.lutClass, V::And(class1, one));
      V::Store(steps.lane0, lanes[0]);
      V::Store(steps.lane1, lanes[1]);
      run.smooth.apply(run.smooth.state, t.nodes, steps);
      lanes[0] = V::Load(steps.lane0);
      lanes[1] = V::Load(steps.lane1);
    }
  }

  // A scaled column's pair of values in one row merged through the pair curves of their classes.
  VECTOR_INLINE static void PairMean(const RunTables& t, const R first[kLanes], const R second[kLanes], R class1,
                                     R class1Next, R merged[kLanes]) {
    const R byte = V::Set(0xFF);
    for (int k = 0; k < kLanes; ++k) {
      merged[k] = V::Zero();
    }
    for (int m = 0; m < N; ++m) {
      const int shift = 16 * (m & 1);
      const R v = V::And(m & 1 ? V::template Shr<16>(first[m >> 1]) : first[m >> 1], byte);
      const R w = V::And(m & 1 ? V::template Shr<16>(second[m >> 1]) : second[m >> 1], byte);
      const R position = V::And(V::template Shr<1>(V::Add(ClassTable(t.pairCurve, w, class1Next),
                                                           ClassTable(t.pairCurve, v, class1))),
                                V::Set(0xFFFFFFu));
      const R i = V::template Shr<8>(position);
      const R f = V::And(position, byte);
      const R q0 = ClassTable(t.pairInverse, i, class1);
      const R q1 = ClassTable(t.pairInverse, V::Add(i, V::Set(1)), class1);
      const R value =
          V::template Shr<5>(V::Add(V::Add(q0, V::template Shr<8>(V::Mul(V::Sub(q1, q0), f))), V::Set(16)));
      merged[m >> 1] = V::Or(merged[m >> 1], shift == 0 ? value : V::template Shl<16>(value));
    }
  }
};

// Both input rows one row, an even factor: one smooth lookup per pixel pair.
template <class V, class G, int N>
void SingleRowRuns(Run& run, int32_t chunks) {
  using S = Sep8Lanes<V, G, N>;
  using R = typename V::R;
  RunState st = run.state;
  const int pace = run.pace;
  const int pixels = V::PatternWords(pace);
  const R all = V::Set(~0u);
  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    const R s = S::States(st.s);
    const R t = S::template Jitter<25, 64>(s, (st.p & 2) != 0, st.last);
    R colour;
    R again;
    S::Colours(run.in, 0, pace, colour, again);
    R attribute;
    S::Attributes(run.in, 0, pace, attribute, again);
    S::Advance(run.in, 1, pixels);
    if (chunk + S::kAhead < chunks && V::Bits(V::Eq(colour, V::Set(V::Lane(colour, 0)))) != V::kAllBits) {
      S::template Prefetch<true>(run, 1, false, st.s, (st.p & 2) != 0);
    }
    const R class1 = S::Class1(attribute);
    R grid[S::C];
    R lanes[S::kLanes];
    S::SmoothLookup(run, colour, t, all, class1, s, grid, lanes);
    if (run.smooth.apply != nullptr) {
      S::Smooth(run, V::kAllBits, V::kAllBits, grid, V::template Shr<G::kSmoothJitterShift>(t), colour, colour, class1,
                lanes);
    }
    if (run.blankInk >= 0) {
      S::ClearBlank(lanes, run.blankInk, V::And(V::Eq(colour, V::Zero()), S::Clear(attribute, S::kBlankStopBits)));
    }
    if (S::SpecialInks(run, lanes)) {
      S::StorePairs(run.out.plane[0], st.p, lanes, lanes);
    }
    if (run.out.attribute[0] != nullptr) {
      V::StorePairBytes(attribute, attribute, run.out.attribute[0] + st.p);
    }
    st.s = S::After(st.s);
    st.p += 2 * V::kLanes;
  }
  run.state = st;
}

// The 2x2 block of each step, its sharing and its smooth lookup: what the two-row and the
// scaled runs share.
template <class V, class G, int N>
struct BlockLanes {
  using S = Sep8Lanes<V, G, N>;
  using R = typename V::R;
  R pixel[4];     // (A, x), (A, x'), (B, x), (B, x')
  R attribute[4];
  R class1[4];
  R shared;
  uint32_t sharedBits;
  R mean;

  VECTOR_INLINE void Read(Run& run, int pace) {
    S::Colours(run.in, 0, pace, pixel[0], pixel[1]);
    S::Colours(run.in, 1, pace, pixel[2], pixel[3]);
    S::Attributes(run.in, 0, pace, attribute[0], attribute[1]);
    S::Attributes(run.in, 1, pace, attribute[2], attribute[3]);
    S::Advance(run.in, 2, V::PatternWords(pace));
    for (int i = 0; i < 4; ++i) {
      class1[i] = S::Class1(attribute[i]);
    }
    mean = V::Zero(); // the smooth lookup's, when a block is shared
  }

  VECTOR_INLINE void Share(bool aux) {
    shared = S::Shared(pixel[0], pixel[1], pixel[2], pixel[3], class1[0], class1[1], class1[2], class1[3]);
    if (aux) {
      const R any = V::Or(V::Or(attribute[0], attribute[1]), V::Or(attribute[2], attribute[3]));
      shared = V::And(shared, S::Clear(any, S::kAuxBit));
    }
    sharedBits = V::Bits(shared);
  }

  // One smooth lookup at the block's mean; then the threshold step, which records the colour
  // `recordMean` ? mean : (A, x).
  VECTOR_INLINE void SmoothLookup(Run& run, R s, R t, bool recordMean, typename S::R lanes[S::kLanes]) {
    mean = S::Mean(pixel[0], pixel[1], pixel[2], pixel[3], V::And(V::template Shr<23>(s), V::Set(3)));
    R grid[S::C];
    S::SmoothLookup(run, mean, t, shared, class1[0], s, grid, lanes);
    if (run.smooth.apply != nullptr) {
      const R uniform =
          V::And(V::Eq(pixel[0], pixel[1]), V::And(V::Eq(pixel[0], pixel[2]), V::Eq(pixel[0], pixel[3])));
      S::Smooth(run, sharedBits, V::Bits(uniform), grid, V::template Shr<G::kSmoothJitterShift>(t), mean,
                recordMean ? mean : pixel[0], class1[0], lanes);
    }
  }

  // Pixel i's own lookup, in the lanes not shared; `grid` its grid positions when known.
  VECTOR_INLINE void EdgeLookup(Run& run, int i, R s, R t, typename S::R lanes[S::kLanes],
                                const R* grid = nullptr) {
    R active = V::AndNot(V::Eq(shared, shared), shared);
    R auxPixels = V::Zero();
    if (run.aux != 0) {
      auxPixels = V::And(active, S::HasBits(attribute[i], S::kAuxBit));
      active = V::AndNot(active, auxPixels);
    }
    if (grid != nullptr) {
      S::EdgeLookupAt(run, pixel[i], grid, active, class1[i], s, lanes);
    } else {
      S::EdgeLookup(run, pixel[i], t, active, class1[i], s, lanes);
    }
    if (V::Bits(auxPixels) != 0) {
      S::AuxLanes(run.tables.aux, pixel[i], auxPixels, lanes);
    }
  }

  VECTOR_INLINE R Blank(int i) const { return V::And(V::Eq(pixel[i], V::Zero()), S::Clear(attribute[i], S::kBlankStopBits)); }
  VECTOR_INLINE R SharedBlank() const { return V::And(V::Eq(mean, V::Zero()), S::Clear(attribute[0], S::kBlankStopBits)); }
};

// Two rows (or one, with an odd factor) in steps of two columns.
template <class V, class G, int N>
void TwoRowRuns(Run& run, int32_t chunks) {
  using S = Sep8Lanes<V, G, N>;
  using R = typename V::R;
  constexpr int K = S::kLanes;
  RunState st = run.state;
  const int pace = run.pace;
  const bool straddle = pace == 0;
  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    const R s = S::States(st.s);
    const R t = S::template Jitter<25, 64>(s, (st.p & 2) != 0, st.last);
    BlockLanes<V, G, N> block;
    block.Read(run, pace);
    block.Share(run.aux != 0);
    R smooth[K];
    for (auto& lane : smooth) {
      lane = V::Zero(); // read only where a block is shared, as computed
    }
    if (block.sharedBits != 0) {
      block.SmoothLookup(run, s, t, false, smooth);
    } else if (run.smooth.apply != nullptr) {
      run.smooth.forget(run.smooth.state); // every step looked up pixel by pixel
    }
    R col[4][K];
    R blank[4];
    if (block.sharedBits != V::kAllBits) {
      if (chunk + S::kAhead < chunks) {
        S::template Prefetch<false>(run, 2, straddle, st.s, (st.p & 2) != 0);
      }
      for (int i = 0; i < 4; ++i) {
        if ((i & 1) != 0 && !straddle) { // a one-pixel step repeats its column
          for (int k = 0; k < K; ++k) {
            col[i][k] = col[i - 1][k];
          }
          blank[i] = blank[i - 1];
          continue;
        }
        block.EdgeLookup(run, i, s, t, col[i]);
        if (block.sharedBits != 0) {
          S::Choose(block.shared, smooth, col[i], col[i]);
        }
        blank[i] = block.Blank(i);
      }
      if (run.blankInk >= 0 && block.sharedBits != 0) {
        const R sharedBlank = block.SharedBlank();
        for (int i = 0; i < 4; ++i) {
          blank[i] = V::Select(block.shared, sharedBlank, blank[i]);
        }
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < K; ++k) {
          col[i][k] = smooth[k];
        }
      }
      blank[0] = blank[1] = blank[2] = blank[3] = block.SharedBlank();
    }
    if (run.blankInk >= 0) {
      for (int i = 0; i < 4; ++i) {
        S::ClearBlank(col[i], run.blankInk, blank[i]);
      }
    }
    bool write = true; // the mode decides for every column alike
    for (int i = 0; i < 4; ++i) {
      write = S::SpecialInks(run, col[i]) && write;
    }
    if (write) {
      S::StorePairs(run.out.plane[0], st.p, col[0], col[1]);
      S::StorePairs(run.out.plane[1], st.p, col[2], col[3]);
    }
    if (run.out.attribute[0] != nullptr) {
      V::StorePairBytes(block.attribute[0], block.attribute[1], run.out.attribute[0] + st.p);
      V::StorePairBytes(block.attribute[2], block.attribute[3], run.out.attribute[1] + st.p);
    }
    st.s = S::After(st.s);
    st.p += 2 * V::kLanes;
  }
  run.state = st;
}

// The factor 0x20001: one column of both rows from two input pixels per row.
template <class V, class G, int N>
void ScaledRuns(Run& run, int32_t chunks) {
  using S = Sep8Lanes<V, G, N>;
  using R = typename V::R;
  constexpr int K = S::kLanes;
  RunState st = run.state;
  // The next chunk's edge grids, made (and its nodes asked for) while this chunk is looked up.
  R next[4][S::C];
  bool carried = false;
  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    const R s = S::States(st.s);
    const R t = S::template Jitter<25, 64>(s, (st.p & 1) != 0, st.last);
    BlockLanes<V, G, N> block;
    block.Read(run, 0);
    block.Share(false);
    R smooth[K];
    for (auto& lane : smooth) {
      lane = V::Zero(); // read only where a block is shared, as computed
    }
    if (block.sharedBits != 0) {
      block.SmoothLookup(run, s, t, true, smooth);
    } else if (run.smooth.apply != nullptr) {
      run.smooth.forget(run.smooth.state); // every step looked up pixel by pixel
    }
    R row[2][K];
    if (block.sharedBits != V::kAllBits) {
      R grid[4][S::C];
      if (carried) {
        for (int i = 0; i < 4; ++i) {
          for (int c = 0; c < S::C; ++c) {
            grid[i][c] = next[i][c];
          }
        }
      } else {
        for (int i = 0; i < 4; ++i) {
          S::EdgeGrid(run, block.pixel[i], t, grid[i]);
        }
      }
      carried = chunk + 1 < chunks;
      uint32_t last = st.last; // the next chunk's own Jitter moves it on
      const R nextT = S::template Jitter<25, 64>(S::States(S::After(st.s)), ((st.p + V::kLanes) & 1) != 0, last);
      // All of the next chunk's reads are started before this chunk's lookups (started between
      // them, row by row, they came out slower).
      R pixel[4][K];
      for (int r = 0; r < 2 && carried; ++r) {
        S::NextEdgeGrids(run, nextT, r, next);
      }
      for (int i = 0; i < 4; ++i) {
        block.EdgeLookup(run, i, s, t, pixel[i], grid[i]);
      }
      for (int r = 0; r < 2; ++r) {
        if (run.pairMean != 0) {
          S::PairMean(run.tables, pixel[2 * r], pixel[2 * r + 1], block.class1[2 * r], block.class1[2 * r + 1], row[r]);
        } else {
          for (int k = 0; k < K; ++k) {
            row[r][k] = V::And(V::template Shr<1>(V::Add(pixel[2 * r][k], pixel[2 * r + 1][k])), V::Set(S::kLaneMask));
          }
        }
        if (block.sharedBits != 0) {
          S::Choose(block.shared, smooth, row[r], row[r]);
        }
      }
    } else {
      carried = false;
      for (int k = 0; k < K; ++k) {
        row[0][k] = row[1][k] = smooth[k];
      }
    }
    S::StoreColumns(run.out.plane[0], st.p, row[0]);
    S::StoreColumns(run.out.plane[1], st.p, row[1]);
    if (run.out.attribute[0] != nullptr) {
      V::StoreColumnBytes(block.attribute[0], run.out.attribute[0] + st.p);
      V::StoreColumnBytes(block.attribute[2], run.out.attribute[1] + st.p);
    }
    st.s = S::After(st.s);
    st.p += V::kLanes;
  }
  run.state = st;
}

// The run tables of one set of lanes and grid, generated from the ink count list.
template <class V, class G, int N>
constexpr Sep8RunRow Sep8RunRowOf() {
  return {&SingleRowRuns<V, G, N>, &TwoRowRuns<V, G, N>, &ScaledRuns<V, G, N>};
}

template <class V, class G, size_t... I>
constexpr Sep8RunTable Sep8RunRows(std::index_sequence<I...>) {
  return {Sep8RunRowOf<V, G, Sep8RunInkCount(static_cast<int>(I))>()...};
}

template <class V, class G>
constexpr Sep8RunTable Sep8RunsOf() {
  return Sep8RunRows<V, G>(std::make_index_sequence<kSep8RunRows>{});
}

} // namespace halftone::seprun
