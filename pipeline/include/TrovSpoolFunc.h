#pragma once
// The caller's spool functions, one form per spool type: every printer byte, and for spool types
// 2 and 3 every halftoned band, leaves bandpipe64 through one of them. Each returns non-zero when
// it accepted the data and 0 when it refused it. The bytes are valid only during the call.
#include <cstdint>

#include "TrovBandRecords.h"

extern "C" {

// Spool types 0, 4, 5, 6 and 7.
typedef int32_t (*TROV_SPOOL_FUNC)(void* user_data, const void* data, uint32_t size);
// Spool type 1: as the plain form, with the kind of the data.
typedef int32_t (*TROV_SPOOL_FUNC_EX)(void* user_data, const void* data, uint32_t size, int32_t data_kind);
// Spool types 2 and 3: the halftoned ink planes of a band.
typedef int32_t (*TROV_BAND_FUNC)(void* user_data, void** pp_data, int32_t ink_num, const int32_t* p_ink_order,
                                  TROV_RECT* p_data_rect, int32_t bit_per_pixel, int32_t bytes_for_next_line,
                                  int32_t layer_number);

} // extern "C"

// Spool types that select a form other than the plain one.
inline constexpr int32_t TROV_SPOOL_TYPE_EX = 1;
inline constexpr int32_t TROV_SPOOL_TYPE_INK_AMOUNT_BAND = 2;
inline constexpr int32_t TROV_SPOOL_TYPE_HALFTONE_BAND = 3;

// Data kinds the output stages hand to the extended form.
inline constexpr int32_t TROV_DATA_KIND_JOB_COMMAND = 100;
inline constexpr int32_t TROV_DATA_KIND_REPEAT_COMMAND = 200;
inline constexpr int32_t TROV_DATA_KIND_FIRST_PAGE_COMMAND = 210;
inline constexpr int32_t TROV_DATA_KIND_PAGE_COMMAND = 220;
inline constexpr int32_t TROV_DATA_KIND_RASTER = 221;
