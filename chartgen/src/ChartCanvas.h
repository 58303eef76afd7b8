#pragma once
// Pixel work on chart canvases: 8-bit samples, 1 or 4 per pixel, rows one after the other.
#include <cstdint>

#include "TiffImage.h"
#include "platform/Canvas.h"

namespace chartgen {

// True when the image's pixels can be read as such a canvas: 8-bit samples, 1 or 4 of them
// interleaved, and at least width x height pixels decoded.
bool HoldsCanvasPixels(const TiffImage& image);

// Writes every pixel of the canvas from the label pixel at its place: the label's ink (255 less
// its value) as the only sample, or as the fourth (K) of a 4-sample canvas whose other samples
// are 0. The label canvas has the canvas's size.
void CopyLabels(const platform::Canvas& labels, TiffImage& canvas);

// ORs the patch image into the canvas at the same places: rows from firstRow to the patch
// image's last row, the first `columns` columns. Both have the same samples per pixel, and the
// rows and columns lie within both.
void OverlayPatches(const TiffImage& patches, TiffImage& canvas, uint32_t columns, uint32_t firstRow);

} // namespace chartgen
