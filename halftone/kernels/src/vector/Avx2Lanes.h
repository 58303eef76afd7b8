#pragma once
// Eight 32-bit lanes of AVX2, one separation step per lane: the operations the vector runs use,
// named for what they do. Only the sources built for AVX2 include this header.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "VectorInline.h"

namespace halftone::simd {

struct Avx2 {
  using R = __m256i;
  static constexpr int kLanes = 8;

  VECTOR_INLINE static R Zero() { return _mm256_setzero_si256(); }
  VECTOR_INLINE static R Set(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  VECTOR_INLINE static R Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  VECTOR_INLINE static void Store(uint32_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // Lane k holds k.
  VECTOR_INLINE static R Steps() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

  VECTOR_INLINE static R Add(R a, R b) { return _mm256_add_epi32(a, b); }
  VECTOR_INLINE static R Sub(R a, R b) { return _mm256_sub_epi32(a, b); }
  VECTOR_INLINE static R Mul(R a, R b) { return _mm256_mullo_epi32(a, b); }
  VECTOR_INLINE static R And(R a, R b) { return _mm256_and_si256(a, b); }
  VECTOR_INLINE static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  VECTOR_INLINE static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
  VECTOR_INLINE static R AndNot(R a, R b) { return _mm256_andnot_si256(b, a); } // a & ~b
  template <int S>
  VECTOR_INLINE static R Shr(R a) { return _mm256_srli_epi32(a, S); }
  template <int S>
  VECTOR_INLINE static R Shl(R a) { return _mm256_slli_epi32(a, S); }
  VECTOR_INLINE static R Max(R a, R b) { return _mm256_max_epu32(a, b); }
  VECTOR_INLINE static R Min(R a, R b) { return _mm256_min_epu32(a, b); }
  // Each 16-bit half's (a + b + 1) >> 1.
  VECTOR_INLINE static R Avg16(R a, R b) { return _mm256_avg_epu16(a, b); }
  template <int S>
  VECTOR_INLINE static R Shra(R a) { return _mm256_srai_epi32(a, S); }
  VECTOR_INLINE static R Eq(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
  // Unsigned a < b.
  VECTOR_INLINE static R Below(R a, R b) {
    const R bias = Set(0x80000000u);
    return _mm256_cmpgt_epi32(_mm256_xor_si256(b, bias), _mm256_xor_si256(a, bias));
  }
  VECTOR_INLINE static R Select(R mask, R yes, R no) { return _mm256_blendv_epi8(no, yes, mask); }
  VECTOR_INLINE static uint32_t Bits(R mask) { return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(mask))); }
  static constexpr uint32_t kAllBits = 0xFFu;

  // Table reads, one lane at a time: on the processors at hand eight loads and inserts cost less
  // than one gather instruction.
  VECTOR_INLINE static R Table(const uint32_t* base, R index) {
    alignas(32) uint32_t at[kLanes];
    Store(at, index);
    return _mm256_setr_epi32(static_cast<int>(base[at[0]]), static_cast<int>(base[at[1]]), static_cast<int>(base[at[2]]),
                             static_cast<int>(base[at[3]]), static_cast<int>(base[at[4]]), static_cast<int>(base[at[5]]),
                             static_cast<int>(base[at[6]]), static_cast<int>(base[at[7]]));
  }

  // Entries index and index + 1 of each lane, one 64-bit read per lane.
  VECTOR_INLINE static void TablePair(const uint32_t* base, R index, R& first, R& second) {
    alignas(32) uint32_t at[kLanes];
    Store(at, index);
    const auto pair = [&](int k) VECTOR_LAMBDA_INLINE {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[k]));
    };
    // [e0 f0 e1 f1 | e4 f4 e5 f5] and [e2 f2 e3 f3 | e6 f6 e7 f7], then each half's e before its f.
    const R low = _mm256_shuffle_epi32(_mm256_setr_m128i(_mm_unpacklo_epi64(pair(0), pair(1)),
                                                         _mm_unpacklo_epi64(pair(4), pair(5))),
                                       _MM_SHUFFLE(3, 1, 2, 0));
    const R high = _mm256_shuffle_epi32(_mm256_setr_m128i(_mm_unpacklo_epi64(pair(2), pair(3)),
                                                          _mm_unpacklo_epi64(pair(6), pair(7))),
                                        _MM_SHUFFLE(3, 1, 2, 0));
    first = _mm256_unpacklo_epi64(low, high);
    second = _mm256_unpackhi_epi64(low, high);
  }

  // The W words of node `node` of each lane's table (tables[1] where class1 is set), word w of
  // every lane in out[w]. Whole nodes are loaded and turned into words across the lanes.
  template <int W>
  VECTOR_INLINE static void NodeWords(const uint32_t* const tables[2], R node, R class1, R out[W]) {
    const uint32_t* p[kLanes];
    NodePointers<W>(tables, node, class1, p);
    WordsAt<W>(p, out);
  }

  // Where each lane's node lies (W words to a node, tables[1] where class1 is set), the
  // addresses made four lanes at a time.
  template <int W>
  VECTOR_INLINE static void NodePointers(const uint32_t* const tables[2], R node, R class1, const uint32_t* p[kLanes]) {
    static_assert(sizeof(void*) == 8);
    const R second = _mm256_cmpgt_epi32(_mm256_and_si256(class1, Set(1)), _mm256_setzero_si256());
    const R size = _mm256_set1_epi64x(W * 4);
    const R base0 = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(tables[0])));
    const R base1 = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(tables[1])));
    for (int h = 0; h < 2; ++h) {
      const __m128i n = h == 0 ? _mm256_castsi256_si128(node) : _mm256_extracti128_si256(node, 1);
      const __m128i c = h == 0 ? _mm256_castsi256_si128(second) : _mm256_extracti128_si256(second, 1);
      const R base = _mm256_blendv_epi8(base0, base1, _mm256_cvtepi32_epi64(c));
      const R at = _mm256_add_epi64(base, _mm256_mul_epu32(_mm256_cvtepu32_epi64(n), size));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * h), at);
    }
  }

  // The W words from word O on at each lane's pointer, word w of every lane in out[w].
  template <int W, int O = 0>
  VECTOR_INLINE static void WordsAt(const uint32_t* const p[kLanes], R out[W]) {
    if constexpr (W > 4) { // nodes of 16-bit inks: four words at a time
      WordsAt<4, O>(p, out);
      WordsAt<W - 4, O + 4>(p, out + 4);
    } else if constexpr (W == 4) {
      const R r0 = Pair128(p[0] + O, p[4] + O);
      const R r1 = Pair128(p[1] + O, p[5] + O);
      const R r2 = Pair128(p[2] + O, p[6] + O);
      const R r3 = Pair128(p[3] + O, p[7] + O);
      const R t0 = _mm256_unpacklo_epi32(r0, r1);
      const R t1 = _mm256_unpackhi_epi32(r0, r1);
      const R t2 = _mm256_unpacklo_epi32(r2, r3);
      const R t3 = _mm256_unpackhi_epi32(r2, r3);
      out[0] = _mm256_unpacklo_epi64(t0, t2);
      out[1] = _mm256_unpackhi_epi64(t0, t2);
      out[2] = _mm256_unpacklo_epi64(t1, t3);
      out[3] = _mm256_unpackhi_epi64(t1, t3);
    } else if constexpr (W == 1) {
      out[0] = _mm256_setr_epi32(static_cast<int>(p[0][O]), static_cast<int>(p[1][O]), static_cast<int>(p[2][O]),
                                 static_cast<int>(p[3][O]), static_cast<int>(p[4][O]), static_cast<int>(p[5][O]),
                                 static_cast<int>(p[6][O]), static_cast<int>(p[7][O]));
    } else {
      // Words 0 and 1 of two lanes per half: [k0w0 k0w1 k1w0 k1w1 | k4w0 k4w1 k5w0 k5w1] and so on.
      const auto halves = [&](int k, int j) VECTOR_LAMBDA_INLINE {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Two64(p[k] + O, p[k + 1] + O)), Two64(p[j] + O, p[j + 1] + O),
                                       1);
      };
      const R a = _mm256_shuffle_epi32(halves(0, 4), _MM_SHUFFLE(3, 1, 2, 0));
      const R b = _mm256_shuffle_epi32(halves(2, 6), _MM_SHUFFLE(3, 1, 2, 0));
      out[0] = _mm256_unpacklo_epi64(a, b);
      out[1] = _mm256_unpackhi_epi64(a, b);
      if constexpr (W == 3) {
        const auto third = [&](int k) VECTOR_LAMBDA_INLINE { return static_cast<int>(p[k][O + 2]); };
        out[2] = _mm256_setr_epi32(third(0), third(1), third(2), third(3), third(4), third(5), third(6), third(7));
      }
    }
  }

  // Lanes whose four bytes each lie within `limit` of the other's.
  VECTOR_INLINE static R BytesClose(R a, R b, R limit) {
    const R distance = _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    return _mm256_cmpeq_epi32(_mm256_subs_epu8(distance, limit), _mm256_setzero_si256());
  }

  // The step's previous lane: lane k gets lane k - 1 of v, lane 0 gets `first`.
  VECTOR_INLINE static R Previous(R v, uint32_t first) {
    const R shifted = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    return _mm256_blend_epi32(shifted, Set(first), 1);
  }
  VECTOR_INLINE static uint32_t Lane(R v, int k) {
    alignas(32) uint32_t out[kLanes];
    Store(out, v);
    return out[k];
  }

  // Block patterns from a run of words (pixels or attributes): `pace` 0 gives the even words
  // and the odd words of 2 x 8; pace 1 each of 8 words; 2 and 4 each of 4 and 2 words repeated.
  VECTOR_INLINE static void Pattern(const uint32_t* p, int pace, R& first, R& second) {
    switch (pace) {
    case 0: {
      const R order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
      const R lo = _mm256_permutevar8x32_epi32(Load(p), order);
      const R hi = _mm256_permutevar8x32_epi32(Load(p + 8), order);
      first = _mm256_permute2x128_si256(lo, hi, 0x20);
      second = _mm256_permute2x128_si256(lo, hi, 0x31);
      return;
    }
    case 1:
      first = second = Load(p);
      return;
    case 2: {
      const R four = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      first = second = _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
      return;
    }
    default: {
      const R two = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
      first = second = _mm256_permutevar8x32_epi32(two, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
      return;
    }
    }
  }
  // The same from bytes, each widened to a lane; reads only the bytes the pattern uses.
  VECTOR_INLINE static void PatternBytes(const uint8_t* p, int pace, R& first, R& second) {
    switch (pace) {
    case 0: {
      const R order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
      const R lo = _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))), order);
      const R hi =
          _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8))), order);
      first = _mm256_permute2x128_si256(lo, hi, 0x20);
      second = _mm256_permute2x128_si256(lo, hi, 0x31);
      return;
    }
    case 1:
      first = second = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
      return;
    case 2: {
      uint32_t four;
      std::memcpy(&four, p, 4);
      const R wide = _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(four)));
      first = second = _mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
      return;
    }
    default: {
      uint16_t two;
      std::memcpy(&two, p, 2);
      const R wide = _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(two));
      first = second = _mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
      return;
    }
    }
  }
  // The same patterns from word(x), the word of pixel x, made in registers: written to memory
  // and read back as a vector, the words would wait for the stores.
  template <class Word>
  VECTOR_INLINE static void PatternOf(int pace, const Word& word, R& first, R& second) {
    const auto build = [&](int a, int b, int c, int d, int e, int f, int g, int h) VECTOR_LAMBDA_INLINE {
      return _mm256_setr_epi32(static_cast<int>(word(a)), static_cast<int>(word(b)), static_cast<int>(word(c)),
                               static_cast<int>(word(d)), static_cast<int>(word(e)), static_cast<int>(word(f)),
                               static_cast<int>(word(g)), static_cast<int>(word(h)));
    };
    switch (pace) {
    case 0:
      first = build(0, 2, 4, 6, 8, 10, 12, 14);
      second = build(1, 3, 5, 7, 9, 11, 13, 15);
      return;
    case 1:
      first = second = build(0, 1, 2, 3, 4, 5, 6, 7);
      return;
    case 2:
      first = second = build(0, 0, 1, 1, 2, 2, 3, 3);
      return;
    default:
      first = second = build(0, 0, 0, 0, 1, 1, 1, 1);
      return;
    }
  }

  // Words that a pattern of `pace` reads.
  static constexpr int PatternWords(int pace) { return pace == 0 ? 16 : 8 / pace; }

  // Two inks of each step (bytes 0 and 2 of col0 and col1, the step's two columns) to the 16
  // columns of the even ink's plane row and of the odd ink's (null: not written).
  VECTOR_INLINE static void StorePairPlanes(R col0, R col1, uint8_t* even, uint8_t* odd) {
    StoreHalves(_mm256_or_si256(col0, _mm256_slli_epi32(col1, 8)), even, odd);
  }
  // One column per step: bytes 0 and 2 to 8 columns of the even and the odd ink's plane row.
  VECTOR_INLINE static void StoreColumnPlanes(R v, uint8_t* even, uint8_t* odd) {
    const R order = _mm256_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, 2, 6, 10,
                                     14, -1, -1, -1, -1, -1, -1, -1, -1);
    const R planes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, order), _mm256_setr_epi32(0, 4, 1, 5, 2, 3, 6, 7));
    const __m128i low = _mm256_castsi256_si128(planes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(even), low);
    if (odd != nullptr) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(odd), _mm_unpackhi_epi64(low, low));
    }
  }
  // The 16-bit values of each step's two columns (col0 and col1 below 65536) to 16 columns of a
  // 16-bit row; one column per step to 8.
  VECTOR_INLINE static void StorePairs16(R col0, R col1, uint16_t* row) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_or_si256(col0, _mm256_slli_epi32(col1, 16)));
  }
  VECTOR_INLINE static void StoreColumns16(R v, uint16_t* row) {
    const R packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm256_castsi256_si128(packed));
  }
  // Each step's two 16-bit halves to one column of two 16-bit rows: the low halves to `even`,
  // the high ones to `odd` (none when null).
  VECTOR_INLINE static void StoreColumnHalves16(R v, uint16_t* even, uint16_t* odd) { StoreHalves(v, even, odd); }

  // Byte 0 of each step's two columns to 16 columns of a row.
  VECTOR_INLINE static void StorePairBytes(R col0, R col1, uint8_t* row) {
    const R both = _mm256_or_si256(col0, _mm256_slli_epi32(col1, 8));
    const R order = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9, 12, 13,
                                     -1, -1, -1, -1, -1, -1, -1, -1);
    const R packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(both, order), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm256_castsi256_si128(packed));
  }
  // Byte 0 of each step to 8 columns of a row.
  VECTOR_INLINE static void StoreColumnBytes(R v, uint8_t* row) {
    const R order = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const R packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, order), _mm256_setr_epi32(0, 4, 1, 2, 3, 5, 6, 7));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm256_castsi256_si128(packed));
  }

  // Into the second-level cache: the runs ask for far more nodes at once than the first level
  // can have outstanding, and measured faster that way on random input.
  VECTOR_INLINE static void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T1); }

private:
  // The low 16-bit half of every lane to 16 bytes at `even`, the high halves to `odd` (if any).
  VECTOR_INLINE static void StoreHalves(R v, void* even, void* odd) {
    const R order = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12, 13, 2,
                                     3, 6, 7, 10, 11, 14, 15);
    const R halves = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, order), 0xD8);
    _mm_storeu_si128(static_cast<__m128i*>(even), _mm256_castsi256_si128(halves));
    if (odd != nullptr) {
      _mm_storeu_si128(static_cast<__m128i*>(odd), _mm256_extracti128_si256(halves, 1));
    }
  }

  VECTOR_INLINE static R Pair128(const uint32_t* low, const uint32_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
  }
  VECTOR_INLINE static __m128i Two64(const uint32_t* first, const uint32_t* second) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(second)));
  }
};

} // namespace halftone::simd
