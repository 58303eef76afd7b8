#pragma once
// Pixel work on chart canvases: 8-bit samples, 1 or 4 per pixel, rows one after the other.
#include <cstdint>

#include "TiffImage.h"
#include "platform/Canvas.h"

namespace chartgen {

// True when the image's strips, once decoded, can be read as such a canvas: 8-bit samples, 1 or
// 4 of them interleaved, whole rows to a strip, and at least width x height pixels in the strips.
bool HoldsCanvasSamples(const TiffImage& image);
// The same, with the strips decoded into the image's data.
bool HoldsCanvasPixels(const TiffImage& image);

// ORs the labels' ink (255 less the label's value) into the only sample, or into the fourth (K)
// of a 4-sample canvas, of every pixel. The label canvas has the canvas's size. Over a zero
// canvas this is the label copy itself (C, M and Y 0); white label pixels are not touched, so
// that a zeroed canvas keeps the pages that no label or patch writes unwritten.
void OrLabels(const platform::Canvas& labels, TiffImage& canvas);

// ORs rows of a patch image into the canvas at the same places: rows holds rowCount rows of
// `stride` bytes, the first of them the patch image's row firstRow; the first `columns` columns
// of each. Both have the same samples per pixel, and the rows and columns lie within the canvas.
// Blocks of the patch image that hold no ink leave the canvas untouched.
void OverlayPatchRows(const uint8_t* rows, uint64_t stride, uint32_t firstRow, uint32_t rowCount, uint32_t columns,
                      TiffImage& canvas);

} // namespace chartgen
