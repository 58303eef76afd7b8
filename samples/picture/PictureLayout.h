#pragma once
// How a page's planes map onto the picture, and the bounds that keep the tool's memory to what it
// draws: the planes take a byte a dot, the picture 3 bytes a pixel, so a page is refused before
// either is allocated when they would pass these bounds, whatever the file claims.
#include <cstddef>
#include <cstdint>
#include <string>

namespace prnpicture {

inline constexpr size_t kWidestPicture = 4000;
// A picture at most four times as tall as the widest is wide: 192 MB of pixels.
inline constexpr size_t kTallestPicture = 4 * kWidestPicture;
// All planes together: 1 GiB. The sample's 44-inch charts at 720 dpi take about 110 MiB.
inline constexpr uint64_t kMostPlaneBytes = uint64_t{1} << 30;

// A picture cell is cellColumns x cellRows plane dots.
struct PictureLayout {
  size_t width = 0;
  size_t height = 0;
  size_t cellColumns = 1;
  size_t cellRows = 1;
};

// Cells of whole columns up to the widest picture, as tall on paper as they are wide (a column is
// columnUnits raster units wide, a row rowUnits tall).
PictureLayout LayOutPicture(uint64_t planeWidth, uint64_t planeHeight, uint32_t columnUnits, uint32_t rowUnits,
                            size_t widest = kWidestPicture);

// Empty when planeCount planes of width x height dots and their picture fit the bounds, else the
// one-line reason.
std::string PageTooLargeToDraw(uint64_t width, uint64_t height, size_t planeCount, uint32_t columnUnits,
                               uint32_t rowUnits);

} // namespace prnpicture
