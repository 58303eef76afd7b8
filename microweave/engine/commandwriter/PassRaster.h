#pragma once
// The records by which the pass output hands a nozzle row's pass to the raster command writer:
// the raster block (one ESC i with its data) and the pass raster record that carries it, and the
// weave masks' pattern reference that names a nozzle's mask.
#include <cstddef>
#include <cstdint>

namespace weave {

// A row of a mask: source 0 a layout pattern (of `group`, `variant`), 1 a work buffer.
struct PatternRef {
  uint8_t source;
  uint8_t group;
  uint8_t variant;
  uint16_t index;
  int32_t row;
  int32_t shift;
};
static_assert(sizeof(PatternRef) == 16);

struct RasterBlock {
  uint32_t bytes_per_line;
  uint32_t line_count;
  int32_t x_position;
  uint8_t bit_length;
  uint8_t packed;
  uint32_t packed_size;
  const uint8_t* packed_data;
  uint32_t plain_size;
  const uint8_t* plain_data;
};

enum NozzleState : uint8_t { kNozzlePrints = 1, kNozzleMasked = 2, kNozzleIdle = 3 };

struct PassRasterRecord {
  uint8_t has_data;
  int32_t sub_pattern_id;
  uint16_t sub_pattern;
  uint16_t phase_channel;
  uint16_t phase_value;
  int32_t nozzle0_line;
  int32_t ink_code;
  int32_t row_param;
  uint16_t head_number;
  uint16_t row_channel;
  int32_t segment0_offset;
  int8_t pitch;
  int8_t segment0_step;
  uint16_t channel_entries;
  int32_t nozzle_count;
  int32_t print_count;
  uint8_t* result_bytes;
  uint8_t* nozzle_state;
  PatternRef* mask_ref;
  uint16_t* channel_index;
  int32_t* channel_code;
  uint16_t* layer;
  const uint8_t** line_pointers;
  RasterBlock* raster_block;
};

} // namespace weave
