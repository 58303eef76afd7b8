#pragma once
// What a halftone stage hands to the output stage for one band: the first output line, the line
// count and the output sets, each with one record per conversion and per output group. The stage
// owns the result and rewrites it at every band.
#include <cstdint>
#include <vector>

#include "HtifInterface.h"

namespace pipeline {

struct HalftoneOutputSet {
  std::vector<HTIF_DO_OUTPUT> conversionOutputs;
  std::vector<HTIF_DO_OUTPUT> groupOutputs;
  std::vector<uint64_t> extraValues;
};

struct HalftoneBandResult {
  int32_t vPos = -1;
  int32_t lineNum = 0;
  std::vector<HalftoneOutputSet> sets;

  // max(sets, 1) sets, each with at least the given record counts; false when it cannot grow.
  bool Resize(int32_t conversions, int32_t groups, int32_t setCount);
};

} // namespace pipeline
