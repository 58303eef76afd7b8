#pragma once
// Sixteen 16-bit lanes of AVX2, one matrix cell per lane (four groups of four pixels): the
// operations of the uniform screening runs. Only the source built for AVX2 includes this header.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace halftone::screenrun {

struct ScreenAvx2 {
  using R = __m256i;
  static constexpr int kGroups = 4;
  static constexpr int kHalves = 2; // of a run's eight groups

  static R Set16(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static R And16(R a, R b) { return _mm256_and_si256(a, b); }
  static R Or16(R a, R b) { return _mm256_or_si256(a, b); }
  static R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
  template <int S>
  static R Shr16(R a) { return _mm256_srli_epi16(a, S); }

  static R Cells(const uint16_t* const* groups) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Two(groups[0], groups[1])), Two(groups[2], groups[3]), 1);
  }

  // 1 where bit 12 of the 32-bit cell - threshold is set.
  static R FiresWide(R cells, int32_t threshold) {
    const R t = _mm256_set1_epi32(threshold);
    const R one = _mm256_set1_epi32(1);
    const R lo = _mm256_and_si256(_mm256_srli_epi32(_mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(cells)), t), 12), one);
    const R hi = _mm256_and_si256(_mm256_srli_epi32(_mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(cells, 1)), t), 12), one);
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
  }

  // Four 2-bit codes per byte, pixel 0 in bits 7-6.
  static void StoreCodes2(uint8_t* out, R code) {
    const R weighted = _mm256_madd_epi16(code, _mm256_set1_epi64x(0x0001000400100040ll));
    const R bytes = _mm256_hadd_epi32(weighted, weighted);
    const R picked = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                  -1, 0, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                  -1, -1));
    const uint16_t low = static_cast<uint16_t>(_mm256_extract_epi16(picked, 0));
    const uint16_t high = static_cast<uint16_t>(_mm256_extract_epi16(picked, 8));
    std::memcpy(out, &low, 2);
    std::memcpy(out + 2, &high, 2);
  }

  // Eight 1-bit codes per byte, pixel 0 in bit 7.
  static void StoreCodes1(uint8_t* out, R fired) {
    const R signs = _mm256_packs_epi16(_mm256_slli_epi16(fired, 15), _mm256_setzero_si256());
    const R reversed = _mm256_shuffle_epi8(signs, _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                                                   5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(reversed));
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 16);
  }

private:
  static __m128i Two(const uint16_t* first, const uint16_t* second) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(second)));
  }
};

} // namespace halftone::screenrun
