#pragma once
// Eight 16-bit lanes of SSE4.1, one matrix cell per lane (two groups of four pixels): the
// operations of ScreenAvx2Lanes.h. Only the source built for SSE4.1 includes this header.
#include <smmintrin.h>

#include <cstdint>
#include <cstring>

namespace halftone::screenrun {

struct ScreenSse41 {
  using R = __m128i;
  static constexpr int kGroups = 2;
  static constexpr int kHalves = 4;

  static R Set16(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static R And16(R a, R b) { return _mm_and_si128(a, b); }
  static R Or16(R a, R b) { return _mm_or_si128(a, b); }
  static R Add16(R a, R b) { return _mm_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm_sub_epi16(a, b); }
  template <int S>
  static R Shr16(R a) { return _mm_srli_epi16(a, S); }

  static R Cells(const uint16_t* const* groups) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(groups[0]));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(groups[1])));
  }

  static R FiresWide(R cells, int32_t threshold) {
    const R t = _mm_set1_epi32(threshold);
    const R one = _mm_set1_epi32(1);
    const R lo = _mm_and_si128(_mm_srli_epi32(_mm_sub_epi32(_mm_cvtepu16_epi32(cells), t), 12), one);
    const R hi = _mm_and_si128(_mm_srli_epi32(_mm_sub_epi32(_mm_cvtepu16_epi32(_mm_srli_si128(cells, 8)), t), 12), one);
    return _mm_packus_epi32(lo, hi);
  }

  static void StoreCodes2(uint8_t* out, R code) {
    const R weighted = _mm_madd_epi16(code, _mm_set1_epi64x(0x0001000400100040ll));
    const R bytes = _mm_hadd_epi32(weighted, weighted);
    const R picked = _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const uint16_t two = static_cast<uint16_t>(_mm_extract_epi16(picked, 0));
    std::memcpy(out, &two, 2);
  }

  static void StoreCodes1(uint8_t* out, R fired) {
    const R signs = _mm_packs_epi16(_mm_slli_epi16(fired, 15), _mm_setzero_si128());
    const R reversed = _mm_shuffle_epi8(signs, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    out[0] = static_cast<uint8_t>(_mm_movemask_epi8(reversed));
  }
};

} // namespace halftone::screenrun
