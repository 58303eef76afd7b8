#pragma once
// The label area drawn at run time: a border, the title, every patch's IDF value and the header
// line with the print mode and the comment.
#include <cstdint>
#include <memory>
#include <string_view>

#include "ChartLayout.h"
#include "platform/Canvas.h"

namespace chartgen {

struct LabelRequest {
  double paperWidth = 0.0;
  const ChartLayout* layout = nullptr;
  std::string_view header;
  bool fullHeader = true;
  int32_t whMsDensity = -1; // negative: the title has no Wh/Ms density
  double pitch = 0.0;
};

// A white label canvas of that size, or null when its pixels cannot be had.
std::unique_ptr<platform::Canvas> MakeLabelCanvas(uint32_t width, uint32_t height);

// Draws the labels in black on the canvas; false, after a message, when the font cannot be had.
bool DrawChartLabels(const LabelRequest& request, float xResolution, float yResolution, platform::Canvas& labels);

} // namespace chartgen
