#include "platform/Canvas.h"

#include <algorithm>

namespace platform {

namespace {

constexpr uint8_t kBlack = 0;
constexpr uint8_t kWhite = 255;

} // namespace

Canvas::Canvas(uint32_t width, uint32_t height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, kWhite) {}

void Canvas::Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t value) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, width_);
  bottom = std::min<int64_t>(bottom, height_);
  if (left >= right || top >= bottom) return;
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* row = pixels_.data() + static_cast<size_t>(y) * width_;
    std::fill(row + left, row + right, value);
  }
}

void Canvas::DrawRectangle(int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t penWidth) {
  if (left >= right || top >= bottom || penWidth < 1) return;
  const int64_t before = penWidth / 2;
  const int64_t after = penWidth - before; // the pen covers [line - before, line + after)
  const int64_t lastX = right - 1;
  const int64_t lastY = bottom - 1;
  Fill(left - before, top - before, lastX + after, top + after, kBlack);     // top edge
  Fill(left - before, lastY - before, lastX + after, lastY + after, kBlack); // bottom edge
  Fill(left - before, top - before, left + after, lastY + after, kBlack);    // left edge
  Fill(lastX - before, top - before, lastX + after, lastY + after, kBlack);  // right edge
}

void Canvas::DrawText(int64_t x, int64_t y, std::string_view text, const Font& font) {
  font.Render(text, [&](const GlyphMask& glyph) {
    for (uint32_t row = 0; row < glyph.rows; ++row) {
      const int64_t cy = y + glyph.top + row;
      if (cy < 0 || cy >= height_) continue;
      const uint8_t* bits = glyph.bits + static_cast<int64_t>(row) * glyph.pitch;
      uint8_t* out = pixels_.data() + static_cast<size_t>(cy) * width_;
      for (uint32_t col = 0; col < glyph.width; ++col) {
        const int64_t cx = x + glyph.left + col;
        if (cx < 0 || cx >= width_) continue;
        if (bits[col >> 3] & (0x80u >> (col & 7))) out[cx] = kBlack;
      }
    }
  });
}

} // namespace platform
