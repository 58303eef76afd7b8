#pragma once
// The records the engine API hands to the engine: image, halftone, option and job setting.
#include <cstdint>

namespace halftone {

inline constexpr int32_t VEX_CPR_IMAGE_NOT_NORMALIZE = 0;
inline constexpr int32_t VEX_CPR_IMAGE_NORMALIZE = 1;

struct EngineImageRecord {
  int32_t input_type;
  int32_t element_size; // 1 or 2 bytes per input sample
  int32_t pixel_offset; // samples from one pixel to the next
  int32_t intent_offset; // samples from one intent value to the next; 0 = none
  int32_t h_size_max;
  int32_t image_normalize;
};
static_assert(sizeof(EngineImageRecord) == 6 * 4);

struct EngineHalftoneRecord {
  int32_t output_type; // the ink-set id
  int32_t media_type;
  int32_t intent_type;
  int32_t cm_sub_type;
  int32_t ht_type;
  int32_t h_resolution;
  int32_t v_resolution;
  int32_t bit_per_color;
  int32_t ht_sub_type;
  int32_t h_expansion; // integer up to 0xFFFF; above, n = high 16 bits, m = low: ratio m / n
  int32_t v_expansion;
};
static_assert(sizeof(EngineHalftoneRecord) == 11 * 4);

inline constexpr int32_t kHalfExpansion = 0x20001;

struct ColorAdjust {
  int32_t gamma, brightness, contrast, saturation, r_strength, g_strength, b_strength;
};
struct AbwpAdjust {
  int32_t circle_x, circle_y, mono_gamma, mono_brightness, mono_contrast, shadow_tonality,
      highlight_tonality, max_od, highlight_point;
};

inline constexpr int kDutyEntries = 32;

struct EngineOptionRecord {
  ColorAdjust color_adj;
  AbwpAdjust abwp_adj;
  const uint8_t* printer_id;      // ' ' block (length byte 1 + 2) or '0' block (u16 at 1 + 3)
  const uint8_t* calib_table;     // starts with its own u32 length
  int32_t multi_duty[kDutyEntries];
  const uint8_t* user_spec_color; // {n, format, u16 m, m x n values}
};

struct VEX_CPR_JOB_SETTING {
  int32_t InkElement;
  int32_t SlutTableType;
  int32_t SlutToningFormat;
  int32_t SmlRecordVersion;
  int32_t GridTableType;
  int32_t DitherOrderType;
  int32_t DitherOutbit;
  int32_t SmlDirectCalib;
  int32_t SmlOrderType;
  int32_t SmlOutdot;
  int32_t Kind4ToningFormat;
};
static_assert(sizeof(VEX_CPR_JOB_SETTING) == 11 * 4);

// Output kinds of an engine instance.
inline constexpr int32_t kOutputHostHalftone = 1;
inline constexpr int32_t kOutputSlut = 2;
inline constexpr int32_t kOutputKind4 = 4;

} // namespace halftone
