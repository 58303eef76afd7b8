/*
 * Sizes the picture from a page's dot counts and raster units, and applies that same layout when
 * deciding whether a page is too large, so the check and the drawing agree.
 */
#include "PictureLayout.h"

#include <algorithm>
#include <cmath>

namespace prnpicture {

PictureLayout LayOutPicture(uint64_t planeWidth, uint64_t planeHeight, uint32_t columnUnits, uint32_t rowUnits,
                            size_t widest) {
  PictureLayout layout;
  if (widest == 0) return layout;
  // Rounded up so that the picture never exceeds widest: 18000 columns at 4000 give cells of 5 and
  // a picture 3600 wide.
  layout.cellColumns = static_cast<size_t>(std::max<uint64_t>(1, (planeWidth + widest - 1) / widest));
  // Cells of 5 columns with units 1 and 2 come to 2.5 rows, rounded to 3. A row unit of 0 counts
  // as 1 to avoid dividing by zero.
  const double rows = static_cast<double>(layout.cellColumns) * columnUnits / std::max<uint32_t>(rowUnits, 1);
  layout.cellRows = std::max<size_t>(1, static_cast<size_t>(std::lround(rows)));
  layout.width = static_cast<size_t>((planeWidth + layout.cellColumns - 1) / layout.cellColumns);
  layout.height = static_cast<size_t>((planeHeight + layout.cellRows - 1) / layout.cellRows);
  return layout;
}

std::string PageTooLargeToDraw(uint64_t width, uint64_t height, size_t planeCount, uint32_t columnUnits,
                               uint32_t rowUnits) {
  const std::string page = std::to_string(width) + " x " + std::to_string(height) + " dots";
  if (planeCount == 0 || width == 0 || height == 0) return {};
  // Dividing the limit, rather than multiplying the sizes, avoids overflow; the zero test above
  // makes the divisions valid.
  if (width > kMostPlaneBytes || height > kMostPlaneBytes / width / planeCount)
    return "the page is too large to draw (" + page + " in " + std::to_string(planeCount) + " inks: more than " +
           std::to_string(kMostPlaneBytes >> 20) + " MiB of planes)";
  const PictureLayout layout = LayOutPicture(width, height, columnUnits, rowUnits);
  if (layout.height > kTallestPicture)
    return "the page is too long to draw (" + page + ": a picture " + std::to_string(layout.height) +
           " pixels tall, at most " + std::to_string(kTallestPicture) + ")";
  return {};
}

} // namespace prnpicture
