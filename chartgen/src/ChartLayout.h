#pragma once
// How many patches a chart has, in how many rows, and their IDF values.
#include <cstdint>
#include <vector>

#include "ModeRecord.h"

namespace chartgen {

struct ChartLayout {
  int32_t patchesPerRow = 0;
  int32_t rows = 0;
  int32_t firstIdf = 0;
  int32_t step = 0;

  int32_t PatchCount() const { return patchesPerRow * rows; }
  // One value per patch, row by row; every row repeats the same values.
  std::vector<int32_t> PatchIdfValues() const;
};

struct LayoutRequest {
  double paperWidth = 0.0;
  int32_t idfLowerLimit = 0;
  int32_t idfInterval = 0;
  int32_t idfMaximum = 0;
  double pitch = 0.0;
};

// 0, or -7 after a message when the one-row layout has no interval or no patch.
int32_t ChooseLayout(const ChartRecord& chart, const LayoutRequest& request, ChartLayout& layout);

} // namespace chartgen
