#pragma once
// Per-ink lookup tables that scale converted ink values by a patch's IDF, and their application
// to interleaved ink images.
#include <cstdint>
#include <vector>

#include "TrovBandRecords.h"

namespace chartgen {

inline constexpr int32_t kInkLutSize = 256;

// The ink-direct table: the level r f(i) (capped at 255) taken back through the inverse curve.
// False (table untouched) for a pair the curve refuses.
bool BuildInkDirectLut(int32_t ratio, double a, double b, uint8_t* table);
// The ink-amount table: r f(i), capped at f(255) and 255; the inverse curve is not used.
bool BuildInkAmountLut(int32_t ratio, double a, double b, uint8_t* table);

// An interleaved ink image: channel c of a pixel holds the ink at inkIndex[c].
struct InkImage {
  uint8_t* bits = nullptr;
  int32_t bytesPerRow = 0;
  int32_t columns = 0; // pixels per row
  int32_t rows = 0;
  std::vector<int32_t> inkIndex;
  bool color = false; // the converted colour canvas (it takes the patch tables)
};

// Replaces every byte of the rectangle (clipped to the image) by its ink's table entry; tables
// holds one 256-byte table per ink, one after the other.
void ApplyInkLut(const InkImage& image, const TROV_RECT& rect, const uint8_t* tables);

} // namespace chartgen
