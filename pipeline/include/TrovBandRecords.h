#pragma once
// The band records of the pipeline interface: the areas of one band and the pixel data that a
// caller of TROV_BandOut points into. Plain C layouts with natural alignment; the asserts pin the
// sizes for the 64-bit and 32-bit builds.
#include <cstddef>
#include <cstdint>

extern "C" {

// right and bottom lie one past the last column and line.
typedef struct TROV_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} TROV_RECT;

typedef struct AreaInfo {
  TROV_RECT band_rect; // the band's part of the paired image, in its pixels
  TROV_RECT clip_rect; // relative to the band; all four -1: no clipping
} AreaInfo;

// Interleaved pixels of one image's band.
typedef struct BandBmpInfo {
  uint8_t* p_bits; // first byte of the band's first line
  int32_t bytes_for_next_line;
  int32_t area_info_index;
} BandBmpInfo;

// The same with one pointer per stored channel of the paired image.
typedef struct BandBmpInfo2 {
  uint8_t** pp_bits;
  int32_t bytes_for_next_line;
  int32_t area_info_index;
} BandBmpInfo2;

} // extern "C"

inline constexpr int32_t kNoClip = -1;

static_assert(sizeof(TROV_RECT) == 16 && sizeof(AreaInfo) == 32 && offsetof(AreaInfo, clip_rect) == 16);
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(BandBmpInfo) == 16 && offsetof(BandBmpInfo, area_info_index) == 12);
static_assert(sizeof(BandBmpInfo2) == 16 && offsetof(BandBmpInfo2, area_info_index) == 12);
#else
static_assert(sizeof(BandBmpInfo) == 12 && offsetof(BandBmpInfo, area_info_index) == 8);
static_assert(sizeof(BandBmpInfo2) == 12 && offsetof(BandBmpInfo2, area_info_index) == 8);
#endif
