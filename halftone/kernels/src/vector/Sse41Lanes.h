#pragma once
// Four 32-bit lanes of SSE4.1, one separation step per lane: the operations of Avx2Lanes.h, with
// the table reads (which SSE4.1 cannot gather) made one lane at a time. Only the sources built for
// SSE4.1 include this header.
#include <smmintrin.h>

#include <cstdint>
#include <cstring>

#include "VectorInline.h"

namespace halftone::simd {

struct Sse41 {
  using R = __m128i;
  static constexpr int kLanes = 4;

  VECTOR_INLINE static R Zero() { return _mm_setzero_si128(); }
  VECTOR_INLINE static R Set(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  VECTOR_INLINE static R Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  VECTOR_INLINE static void Store(uint32_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  VECTOR_INLINE static R Steps() { return _mm_setr_epi32(0, 1, 2, 3); }

  VECTOR_INLINE static R Add(R a, R b) { return _mm_add_epi32(a, b); }
  VECTOR_INLINE static R Sub(R a, R b) { return _mm_sub_epi32(a, b); }
  VECTOR_INLINE static R Mul(R a, R b) { return _mm_mullo_epi32(a, b); }
  VECTOR_INLINE static R And(R a, R b) { return _mm_and_si128(a, b); }
  VECTOR_INLINE static R Or(R a, R b) { return _mm_or_si128(a, b); }
  VECTOR_INLINE static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
  VECTOR_INLINE static R AndNot(R a, R b) { return _mm_andnot_si128(b, a); } // a & ~b
  template <int S>
  VECTOR_INLINE static R Shr(R a) { return _mm_srli_epi32(a, S); }
  template <int S>
  VECTOR_INLINE static R Shl(R a) { return _mm_slli_epi32(a, S); }
  VECTOR_INLINE static R Max(R a, R b) { return _mm_max_epu32(a, b); }
  VECTOR_INLINE static R Min(R a, R b) { return _mm_min_epu32(a, b); }
  VECTOR_INLINE static R Avg16(R a, R b) { return _mm_avg_epu16(a, b); }
  template <int S>
  VECTOR_INLINE static R Shra(R a) { return _mm_srai_epi32(a, S); }
  VECTOR_INLINE static R Eq(R a, R b) { return _mm_cmpeq_epi32(a, b); }
  VECTOR_INLINE static R Below(R a, R b) {
    const R bias = Set(0x80000000u);
    return _mm_cmpgt_epi32(_mm_xor_si128(b, bias), _mm_xor_si128(a, bias));
  }
  VECTOR_INLINE static R Select(R mask, R yes, R no) { return _mm_blendv_epi8(no, yes, mask); }
  VECTOR_INLINE static uint32_t Bits(R mask) { return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(mask))); }
  static constexpr uint32_t kAllBits = 0xFu;

  VECTOR_INLINE static R Table(const uint32_t* base, R index) {
    alignas(16) uint32_t at[kLanes];
    Store(at, index);
    return _mm_setr_epi32(static_cast<int>(base[at[0]]), static_cast<int>(base[at[1]]), static_cast<int>(base[at[2]]),
                          static_cast<int>(base[at[3]]));
  }

  // Entries index and index + 1 of each lane, one 64-bit read per lane.
  VECTOR_INLINE static void TablePair(const uint32_t* base, R index, R& first, R& second) {
    alignas(16) uint32_t at[kLanes];
    Store(at, index);
    const auto pair = [&](int k) VECTOR_LAMBDA_INLINE {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[k]));
    };
    const R low = _mm_shuffle_epi32(_mm_unpacklo_epi64(pair(0), pair(1)), _MM_SHUFFLE(3, 1, 2, 0));
    const R high = _mm_shuffle_epi32(_mm_unpacklo_epi64(pair(2), pair(3)), _MM_SHUFFLE(3, 1, 2, 0));
    first = _mm_unpacklo_epi64(low, high);
    second = _mm_unpackhi_epi64(low, high);
  }

  template <int W>
  VECTOR_INLINE static void NodeWords(const uint32_t* const tables[2], R node, R class1, R out[W]) {
    const uint32_t* p[kLanes];
    NodePointers<W>(tables, node, class1, p);
    WordsAt<W>(p, out);
  }

  template <int W>
  VECTOR_INLINE static void NodePointers(const uint32_t* const tables[2], R node, R class1, const uint32_t* p[kLanes]) {
    static_assert(sizeof(void*) == 8);
    const R second = _mm_cmpgt_epi32(_mm_and_si128(class1, Set(1)), _mm_setzero_si128());
    const R size = _mm_set1_epi64x(W * 4);
    const R base0 = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(tables[0])));
    const R base1 = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(tables[1])));
    for (int h = 0; h < 2; ++h) {
      const R n = h == 0 ? node : _mm_srli_si128(node, 8);
      const R c = h == 0 ? second : _mm_srli_si128(second, 8);
      const R base = _mm_blendv_epi8(base0, base1, _mm_cvtepi32_epi64(c));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * h), _mm_add_epi64(base, _mm_mul_epu32(_mm_cvtepu32_epi64(n), size)));
    }
  }

  // The W words from word O on at each lane's pointer, word w of every lane in out[w].
  template <int W, int O = 0>
  VECTOR_INLINE static void WordsAt(const uint32_t* const p[kLanes], R out[W]) {
    if constexpr (W > 4) { // nodes of 16-bit inks: four words at a time
      WordsAt<4, O>(p, out);
      WordsAt<W - 4, O + 4>(p, out + 4);
    } else if constexpr (W == 4) {
      const R r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + O));
      const R r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + O));
      const R r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2] + O));
      const R r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3] + O));
      const R t0 = _mm_unpacklo_epi32(r0, r1);
      const R t1 = _mm_unpackhi_epi32(r0, r1);
      const R t2 = _mm_unpacklo_epi32(r2, r3);
      const R t3 = _mm_unpackhi_epi32(r2, r3);
      out[0] = _mm_unpacklo_epi64(t0, t2);
      out[1] = _mm_unpackhi_epi64(t0, t2);
      out[2] = _mm_unpacklo_epi64(t1, t3);
      out[3] = _mm_unpackhi_epi64(t1, t3);
    } else if constexpr (W == 1) {
      out[0] = _mm_setr_epi32(static_cast<int>(p[0][O]), static_cast<int>(p[1][O]), static_cast<int>(p[2][O]),
                              static_cast<int>(p[3][O]));
    } else {
      const R a = _mm_shuffle_epi32(Two64(p[0] + O, p[1] + O), _MM_SHUFFLE(3, 1, 2, 0));
      const R b = _mm_shuffle_epi32(Two64(p[2] + O, p[3] + O), _MM_SHUFFLE(3, 1, 2, 0));
      out[0] = _mm_unpacklo_epi64(a, b);
      out[1] = _mm_unpackhi_epi64(a, b);
      if constexpr (W == 3) {
        out[2] = _mm_setr_epi32(static_cast<int>(p[0][O + 2]), static_cast<int>(p[1][O + 2]), static_cast<int>(p[2][O + 2]),
                                static_cast<int>(p[3][O + 2]));
      }
    }
  }

  VECTOR_INLINE static R BytesClose(R a, R b, R limit) {
    const R distance = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    return _mm_cmpeq_epi32(_mm_subs_epu8(distance, limit), _mm_setzero_si128());
  }

  VECTOR_INLINE static R Previous(R v, uint32_t first) { return _mm_insert_epi32(_mm_slli_si128(v, 4), static_cast<int>(first), 0); }
  VECTOR_INLINE static uint32_t Lane(R v, int k) {
    alignas(16) uint32_t out[kLanes];
    Store(out, v);
    return out[k];
  }

  // As Avx2::Pattern for four steps: pace 0 the even and odd words of 2 x 4, 1 each of 4, 2 each
  // of 2 words twice, 4 one word four times.
  VECTOR_INLINE static void Pattern(const uint32_t* p, int pace, R& first, R& second) {
    switch (pace) {
    case 0: {
      const __m128 lo = _mm_castsi128_ps(Load(p));
      const __m128 hi = _mm_castsi128_ps(Load(p + 4));
      first = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
      second = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
      return;
    }
    case 1:
      first = second = Load(p);
      return;
    case 2:
      first = second = _mm_shuffle_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _MM_SHUFFLE(1, 1, 0, 0));
      return;
    default: {
      uint32_t one; // the words may be input bytes: read without assuming their alignment
      std::memcpy(&one, p, 4);
      first = second = Set(one);
      return;
    }
    }
  }
  VECTOR_INLINE static void PatternBytes(const uint8_t* p, int pace, R& first, R& second) {
    switch (pace) {
    case 0: {
      const R eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const R evens = _mm_shuffle_epi8(eight, _mm_setr_epi8(0, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1));
      const R odds = _mm_shuffle_epi8(eight, _mm_setr_epi8(1, -1, -1, -1, 3, -1, -1, -1, 5, -1, -1, -1, 7, -1, -1, -1));
      first = evens;
      second = odds;
      return;
    }
    case 1: {
      uint32_t four;
      std::memcpy(&four, p, 4);
      first = second = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(four)));
      return;
    }
    case 2: {
      uint16_t two;
      std::memcpy(&two, p, 2);
      first = second = _mm_shuffle_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(two)), _MM_SHUFFLE(1, 1, 0, 0));
      return;
    }
    default:
      first = second = Set(p[0]);
      return;
    }
  }
  template <class Word>
  VECTOR_INLINE static void PatternOf(int pace, const Word& word, R& first, R& second) {
    const auto build = [&](int a, int b, int c, int d) VECTOR_LAMBDA_INLINE {
      return _mm_setr_epi32(static_cast<int>(word(a)), static_cast<int>(word(b)), static_cast<int>(word(c)),
                            static_cast<int>(word(d)));
    };
    switch (pace) {
    case 0:
      first = build(0, 2, 4, 6);
      second = build(1, 3, 5, 7);
      return;
    case 1:
      first = second = build(0, 1, 2, 3);
      return;
    case 2:
      first = second = build(0, 0, 1, 1);
      return;
    default:
      first = second = build(0, 0, 0, 0);
      return;
    }
  }

  static constexpr int PatternWords(int pace) { return pace == 0 ? 8 : 4 / pace; }

  VECTOR_INLINE static void StorePairPlanes(R col0, R col1, uint8_t* even, uint8_t* odd) {
    StoreHalves(_mm_or_si128(col0, _mm_slli_epi32(col1, 8)), even, odd);
  }
  VECTOR_INLINE static void StoreColumnPlanes(R v, uint8_t* even, uint8_t* odd) {
    const R planes = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1));
    const int32_t low = _mm_cvtsi128_si32(planes);
    std::memcpy(even, &low, 4);
    if (odd != nullptr) {
      const int32_t high = _mm_extract_epi32(planes, 1);
      std::memcpy(odd, &high, 4);
    }
  }
  VECTOR_INLINE static void StorePairs16(R col0, R col1, uint16_t* row) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_or_si128(col0, _mm_slli_epi32(col1, 16)));
  }
  VECTOR_INLINE static void StoreColumns16(R v, uint16_t* row) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi32(v, v));
  }
  VECTOR_INLINE static void StoreColumnHalves16(R v, uint16_t* even, uint16_t* odd) { StoreHalves(v, even, odd); }

  VECTOR_INLINE static void StorePairBytes(R col0, R col1, uint8_t* row) {
    const R both = _mm_or_si128(col0, _mm_slli_epi32(col1, 8));
    const R packed = _mm_shuffle_epi8(both, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), packed);
  }
  VECTOR_INLINE static void StoreColumnBytes(R v, uint8_t* row) {
    const R packed = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const int32_t four = _mm_cvtsi128_si32(packed);
    std::memcpy(row, &four, 4);
  }

  VECTOR_INLINE static void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

private:
  // The low 16-bit half of every lane to 8 bytes at `even`, the high halves to `odd` (if any).
  VECTOR_INLINE static void StoreHalves(R v, void* even, void* odd) {
    const R halves = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15));
    _mm_storel_epi64(static_cast<__m128i*>(even), halves);
    if (odd != nullptr) {
      _mm_storel_epi64(static_cast<__m128i*>(odd), _mm_unpackhi_epi64(halves, halves));
    }
  }

  VECTOR_INLINE static __m128i Two64(const uint32_t* first, const uint32_t* second) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(second)));
  }
};

} // namespace halftone::simd
