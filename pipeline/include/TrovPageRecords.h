#pragma once
// The page records of the pipeline interface: what a caller of TROV_StartPage passes, and what
// bandpipe64 hands on to dotscreen64 and passweave64. Plain C layouts with natural alignment;
// the asserts pin the sizes for the 64-bit and 32-bit builds.
#include <cstddef>
#include <cstdint>

extern "C" {

// An output group: the inks of one print-head split and the conversions that feed it.
typedef struct OUTGROUP {
  int32_t out_ink_num;
  int32_t* p_out_ink_code;
  int32_t use_conv_num;
  int32_t* p_use_conv_index;
} OUTGROUP;

// A colour-convert-channel entry: the conversions a code-17 image drives, with their values.
typedef struct CCC {
  int32_t image_index;
  int32_t color_conv_index_value_num;
  int32_t* p_conv_info_index;
  int32_t* p_color_conv_ch_value;
} CCC;

typedef struct BASE_INFO {
  int32_t paper_size_id;
  int32_t paper_size_x;
  int32_t paper_size_y;
  int32_t out_group_info_num;
  OUTGROUP* p_out_group_info;
  int32_t color_conv_ch_info_num;
  CCC* p_color_conv_ch_info;
} BASE_INFO;

typedef struct IMAGE_INFO {
  int32_t image_res_x;
  int32_t image_res_y;
  int32_t image_size_x;
  int32_t image_size_y;
  int32_t data_type;
  int32_t data_ch_num;
  int32_t* p_data_ch_code;
  int32_t bytes_for_next_pixel;
} IMAGE_INFO;

typedef struct TROV_CUSTOM_PARAM {
  int32_t param_id;
  int32_t num;
  // num i32 values; num f64 values for kCustomParamDutyF64.
  void* the_value;
} TROV_CUSTOM_PARAM;

typedef struct TROV_CONVERT_INFO {
  int32_t image_index;
  int32_t out_ink_num;
  int32_t* p_out_ink_code;
  int32_t color_reproduction;
  int32_t custom_param_num;
  TROV_CUSTOM_PARAM* p_custom_param;
} TROV_CONVERT_INFO;

} // extern "C"

// The custom parameter whose values are doubles (duty per ink, 1024.0 = 100 %).
inline constexpr int32_t kCustomParamDutyF64 = 656;

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(OUTGROUP) == 32 && offsetof(OUTGROUP, p_use_conv_index) == 24);
static_assert(sizeof(CCC) == 24 && offsetof(CCC, p_color_conv_ch_value) == 16);
static_assert(sizeof(BASE_INFO) == 40 && offsetof(BASE_INFO, p_color_conv_ch_info) == 32);
static_assert(sizeof(IMAGE_INFO) == 40 && offsetof(IMAGE_INFO, bytes_for_next_pixel) == 32);
static_assert(sizeof(TROV_CUSTOM_PARAM) == 16);
static_assert(sizeof(TROV_CONVERT_INFO) == 32 && offsetof(TROV_CONVERT_INFO, p_custom_param) == 24);
#else
static_assert(sizeof(OUTGROUP) == 16);
static_assert(sizeof(CCC) == 16);
static_assert(sizeof(BASE_INFO) == 28);
static_assert(sizeof(IMAGE_INFO) == 32);
static_assert(sizeof(TROV_CUSTOM_PARAM) == 12);
static_assert(sizeof(TROV_CONVERT_INFO) == 24);
#endif
