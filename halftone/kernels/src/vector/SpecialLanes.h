#pragma once
// The special-ink rules across the lanes: each lane's node carried through the settings with the
// same 32-bit operations the walks' own rules use a node at a time, so that random input, which
// rarely meets a node twice, is not worked out one lane after another. A chunk whose nodes are
// all in the walk's cache (flat input) takes them from there; any other fills the cache.
#include <cstddef>
#include <cstdint>

#include "SeparationRuns.h"
#include "VectorInline.h"

namespace halftone::seprun {

template <class V, int N>
struct SpecialLanes {
  using R = typename V::R;
  static constexpr int L = V::kLanes;
  static constexpr int kWords = (N + 3) / 4;
  static constexpr uint32_t kLastInversePosition = 255 * 256;

  // The tables of a chunk's lanes: one table when every lane has the same class (null: mixed).
  struct ClassTables {
    const uint32_t* const* tables;
    const uint32_t* uniform;

    ClassTables(const uint32_t* const t[2], uint32_t classBits) : tables(t) {
      uniform = classBits == 0 ? t[0] : classBits == V::kAllBits ? t[1] : nullptr;
    }

    VECTOR_INLINE R At(R index, R class1) const {
      if (uniform != nullptr) {
        return V::Table(uniform, index);
      }
      R word[1];
      V::template NodeWords<1>(tables, index, class1, word);
      return word[0];
    }

    // Entries index and index + 1, read together where the lanes share a table.
    VECTOR_INLINE void PairAt(R index, R class1, R& first, R& second) const {
      if (uniform != nullptr) {
        V::TablePair(uniform, index, first, second);
        return;
      }
      first = At(index, class1);
      second = At(V::Add(index, V::Set(1)), class1);
    }
  };

  // Ink i's byte of a node's words, in the order the words pack them.
  VECTOR_INLINE static R InkByte(const R words[kWords], int i) {
    const R w = words[i / 4];
    switch (i % 4) {
    case 0:
      return V::And(w, V::Set(0xFF));
    case 1:
      return V::And(V::template Shr<16>(w), V::Set(0xFF));
    case 2:
      return V::And(V::template Shr<8>(w), V::Set(0xFF));
    default:
      return V::template Shr<24>(w);
    }
  }

  VECTOR_INLINE static R Packed(R value, int i) {
    switch (i % 4) {
    case 0:
      return value;
    case 1:
      return V::template Shl<16>(value);
    case 2:
      return V::template Shl<8>(value);
    default:
      return V::template Shl<24>(value);
    }
  }

  // The packed values of each lane's node words through the rules.
  VECTOR_INLINE static void Apply(const Run& run, R class1, R largest, const R words[kWords], R out[kWords]) {
    const NodeRules& rules = run.rules;
    const uint32_t classBits = V::Bits(class1);
    const ClassTables toPosition(run.tables.pairCurve, classBits);
    const ClassTables toInk(run.tables.pairInverse, classBits);
    const int special = run.specialPlane;
    R position[N];
    for (int i = 0; i < N; ++i) {
      position[i] = toPosition.At(InkByte(words, i), class1);
    }
    if (rules.limits != 0) {
      R sum = V::Zero();
      for (int i = 0; i < N; ++i) {
        sum = V::Add(sum, V::Min(V::Mul(position[i], V::Set(rules.limitA[i])), V::Set(rules.limitB[i])));
      }
      const R rest = V::Select(V::Below(sum, V::Set(rules.budget - rules.least)), V::Sub(V::Set(rules.budget), sum),
                               V::Set(rules.least));
      const R t = V::Mul(rest, V::Set(rules.gain));
      const R high = V::Set(rules.clampHigh);
      const R low = V::Set(rules.clampLow);
      const R clamped = V::Select(V::Below(high, t), high, V::Select(V::Below(t, low), low, t));
      position[special] = V::template Shr<12>(V::Add(clamped, V::Set(2048)));
    }
    if (rules.curves != 0) {
      const R applies = V::AndNot(V::Eq(largest, largest), V::Below(V::Set(rules.curveLevel), largest));
      if (V::Bits(applies) != 0) {
        const R inkFactor = V::Table(rules.inkFactor, largest);
        const R specialFactor = V::Table(rules.specialFactor, largest);
        for (int i = 0; i < N; ++i) {
          const R scaled =
              V::template Shr<12>(V::Add(V::Mul(position[i], i == special ? specialFactor : inkFactor), V::Set(2048)));
          position[i] = V::Select(applies, scaled, position[i]);
        }
      }
    }
    for (int w = 0; w < kWords; ++w) {
      out[w] = V::Zero();
    }
    for (int i = 0; i < N; ++i) {
      const R p = V::Min(position[i], V::Set(kLastInversePosition));
      const R q = V::template Shr<8>(p);
      const R u = V::And(p, V::Set(0xFF));
      R a;
      R b;
      toInk.PairAt(q, class1, a, b);
      const R value = V::template Shr<5>(V::Add(V::Add(a, V::template Shr<8>(V::Mul(V::Sub(b, a), u))), V::Set(16)));
      out[i / 4] = V::Or(out[i / 4], Packed(value, i));
    }
  }

  // The packed values of each lane's node (of its class) at the lane's largest channel.
  VECTOR_INLINE static void Words(const Run& run, R node, R class1, R largest, R out[kWords]) {
    const NodeRules& rules = run.rules;
    const R key = V::Or(V::Or(node, V::template Shl<18>(V::And(class1, V::Set(1)))), V::template Shl<19>(largest));
    const R slot = V::template Shr<26>(V::Mul(key, V::Set(0x9E3779B1u)));
    alignas(32) uint32_t slots[L];
    V::Store(slots, slot);
    if (V::Bits(V::Eq(V::Table(rules.cacheKey, slot), key)) == V::kAllBits) {
      const uint32_t* kept[L];
      for (int k = 0; k < L; ++k) {
        kept[k] = rules.cacheWords[slots[k]];
      }
      V::template WordsAt<kWords>(kept, out);
      return;
    }
    R words[kWords];
    V::template NodeWords<kWords>(run.tables.nodes, node, class1, words);
    Apply(run, class1, largest, words, out);
    alignas(32) uint32_t keys[L];
    alignas(32) uint32_t values[kWords][L];
    V::Store(keys, key);
    for (int w = 0; w < kWords; ++w) {
      V::Store(values[w], out[w]);
    }
    for (int k = 0; k < L; ++k) {
      rules.cacheKey[slots[k]] = keys[k];
      for (int w = 0; w < kWords; ++w) {
        rules.cacheWords[slots[k]][w] = values[w][k];
      }
    }
  }
};

} // namespace halftone::seprun
