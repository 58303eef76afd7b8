#pragma once
// chartgen's settings, read from its key=value settings file.
#include <cstdint>

#include "ChartOptions.h"

namespace chartgen {

struct IniInfo {
  char config_path[kPathCapacity] = "";   // the mode table
  char htm2_mdl_path[kPathCapacity] = ""; // the pipeline module
  char htm2_ini_path[kPathCapacity] = ""; // the pipeline's settings file
  char image_path[kPathCapacity] = "";
  char additional_image_path[kPathCapacity] = ""; // searched before image_path
  int32_t htm2_control_type = 0;
  int32_t base_res_x = 0; // dpi the chart images must have
  int32_t base_res_y = 0;
  int32_t min_paper_size_y = 0; // pixels
  int32_t min_print_area_y = 0; // pixels: the least canvas height
};

inline constexpr int32_t kHtm2ControlTypeMdf = 0;
inline constexpr int32_t kHtm2ControlTypeInkDirect = 1;
inline constexpr int32_t kHtm2ControlTypeInkAmount = 2;

} // namespace chartgen
