#pragma once
// A drawing surface for labels: one 8-bit sample per pixel, 0 black and 255 white, rows from the
// top, every pixel white when made.
//
// Contract:
// - Rectangles take their right and bottom edges as exclusive, as GDI does. DrawRectangle() draws
//   the outline in black with a pen penWidth pixels wide whose centre line runs through the first
//   and last columns and rows of the rectangle: a pen of width p centred on column x covers the
//   columns x - p/2 to x - p/2 + p - 1. The inside is left as it is.
// - DrawText() draws in black with the top-left corner of the first character cell at (x, y).
// - Everything outside the canvas is clipped; no coordinate is out of range.
// - The constructor throws std::bad_alloc when the pixels cannot be had.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Font.h"

namespace platform {

class Canvas {
public:
  Canvas(uint32_t width, uint32_t height);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  const uint8_t* Row(uint32_t y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint8_t Pixel(uint32_t x, uint32_t y) const { return Row(y)[x]; }

  void DrawRectangle(int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t penWidth);
  void DrawText(int64_t x, int64_t y, std::string_view text, const Font& font);

private:
  // Sets the pixels of [left, right) x [top, bottom), clipped to the canvas.
  void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t value);

  uint32_t width_;
  uint32_t height_;
  std::vector<uint8_t> pixels_;
};

} // namespace platform
