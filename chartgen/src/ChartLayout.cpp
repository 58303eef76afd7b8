#include "ChartLayout.h"

#include <algorithm>

#include "ChartGeometry.h"
#include "ChartgenMessages.h"
#include "Report.h"

namespace chartgen {

std::vector<int32_t> ChartLayout::PatchIdfValues() const {
  std::vector<int32_t> values;
  values.reserve(static_cast<size_t>(std::max(PatchCount(), 0)));
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < patchesPerRow; ++column) {
      values.push_back(static_cast<int32_t>(firstIdf + int64_t{column} * step));
    }
  }
  return values;
}

int32_t ChooseLayout(const ChartRecord& chart, const LayoutRequest& request, ChartLayout& layout) {
  if (chart.layout != 0) {
    layout.patchesPerRow = kFixedPatchesPerRow;
    layout.rows = kFixedRows;
    layout.step = request.idfMaximum / kFixedPatchesPerRow;
    layout.firstIdf = request.idfMaximum - (kFixedPatchesPerRow - 1) * layout.step;
    return kComposeOk;
  }
  // RoughS skips the interval check, but a chart without the fixed layout still needs one.
  if (request.idfInterval < 1) {
    Report(kMsgInterval);
    return kComposeError;
  }
  const double fitting = (request.paperWidth - kUnprintableWidth - kLayoutReserve) / request.pitch;
  const int64_t fit = fitting >= 0.0 && fitting < 1.0e9 ? static_cast<int64_t>(fitting) : 0;
  const int64_t asked = (int64_t{request.idfMaximum} - request.idfLowerLimit) / request.idfInterval + 1;
  if (asked < 1) {
    Report(kMsgLowerLimit, request.idfMaximum);
    return kComposeError;
  }
  if (fit < 1) {
    Report(kMsgPatchesDoNotFit, 1, request.paperWidth);
    return kComposeError;
  }
  const int64_t patches = std::min(fit, asked);
  layout.patchesPerRow = static_cast<int32_t>(patches);
  layout.rows = 1;
  layout.firstIdf = request.idfLowerLimit;
  layout.step = request.idfInterval;
  return kComposeOk;
}

} // namespace chartgen
