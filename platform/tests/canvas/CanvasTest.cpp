/*
 * Draws rectangles and text on small canvases and checks the result pixel by pixel. A shared scan
 * hands each position and its value to a predicate, so a test states what the whole picture should
 * look like and also catches stray ink. A canvas starts out white and drawing puts black on it.
 */
#include "platform/Canvas.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t kBlack = 0;
constexpr uint8_t kWhite = 255;

// Stops at the first pixel that fails, so a predicate that also counts has seen the whole canvas
// only when the result is true.
bool AllPixels(const platform::Canvas& canvas, auto predicate) {
  for (uint32_t y = 0; y < canvas.Height(); ++y) {
    for (uint32_t x = 0; x < canvas.Width(); ++x) {
      if (!predicate(x, y, canvas.Pixel(x, y))) return false;
    }
  }
  return true;
}

TEST(Canvas, WidePenIsCentredOnTheOutlineAndClipped) {
  platform::Canvas canvas(40, 30);
  EXPECT_TRUE(AllPixels(canvas, [](uint32_t, uint32_t, uint8_t v) { return v == kWhite; }));
  canvas.DrawRectangle(0, 0, 40, 30, 10);
  // Centre lines on columns 0 and 39 and rows 0 and 29; half of the pen lies outside.
  EXPECT_TRUE(AllPixels(canvas, [](uint32_t x, uint32_t y, uint8_t v) {
    // A pen of 10 reaches from 5 pixels before its centre line to 4 after it: around column 0 that
    // is -5 to 4, around column 39 it is 34 to 43, and around row 29 it is 24 to 33.
    const bool onPen = x <= 4 || x >= 34 || y <= 4 || y >= 24;
    return v == (onPen ? kBlack : kWhite);
  }));
}

TEST(Canvas, OnePixelPenAndRectanglesThatDrawNothing) {
  platform::Canvas canvas(30, 30);
  canvas.DrawRectangle(5, 5, 25, 25, 1);
  EXPECT_EQ(canvas.Pixel(5, 5), kBlack);
  EXPECT_EQ(canvas.Pixel(24, 24), kBlack);
  EXPECT_EQ(canvas.Pixel(24, 10), kBlack);
  EXPECT_EQ(canvas.Pixel(25, 10), kWhite); // right and bottom are exclusive
  EXPECT_EQ(canvas.Pixel(4, 4), kWhite);
  EXPECT_EQ(canvas.Pixel(6, 6), kWhite);
  canvas.DrawRectangle(-100, -100, -50, -50, 10); // wholly outside
  canvas.DrawRectangle(10, 10, 10, 20, 10);        // empty
  canvas.DrawRectangle(8, 8, 20, 20, 0);           // no pen
  // Scanning the whole canvas again shows that the three calls above added nothing to the first
  // outline.
  EXPECT_TRUE(AllPixels(canvas, [](uint32_t x, uint32_t y, uint8_t v) {
    const bool onOutline = (x == 5 || x == 24 || y == 5 || y == 24) && x >= 5 && x <= 24 && y >= 5 && y <= 24;
    return v == (onOutline ? kBlack : kWhite);
  }));
}

TEST(Canvas, TextInksOnlyItsCellsAndIsTheSameEveryTime) {
  std::string error;
  auto font = platform::Font::Open(platform::FindGothicFontFile(), 40, 40, error);
  ASSERT_NE(font, nullptr) << error;
  const platform::TextExtent extent = font->Measure("400");

  platform::Canvas first(300, 100), second(300, 100);
  first.DrawText(20, 30, "400", *font);
  second.DrawText(20, 30, "400", *font);
  int inked = 0;
  EXPECT_TRUE(AllPixels(first, [&](uint32_t x, uint32_t y, uint8_t v) {
    if (v == kWhite) return true;
    ++inked;
    // Ink has to be pure black, with no grey edges, and must stay inside the measured extent
    // placed at the drawing origin.
    return v == kBlack && x >= 20 && x < 20u + extent.cx && y >= 30 && y < 30u + extent.cy;
  }));
  // A blank canvas would pass the scan above, so this makes sure that text was drawn at all.
  EXPECT_GT(inked, 100);
  EXPECT_TRUE(AllPixels(first, [&](uint32_t x, uint32_t y, uint8_t v) { return second.Pixel(x, y) == v; }));

  // Text that runs over every edge is clipped, not written outside.
  platform::Canvas small(10, 10);
  // The first text starts beyond the left and top edges, the second runs out over the right and
  // bottom ones.
  small.DrawText(-15, -20, "WWWW", *font);
  small.DrawText(5, 5, "WWWW", *font);
  EXPECT_FALSE(AllPixels(small, [](uint32_t, uint32_t, uint8_t v) { return v == kWhite; }));
}

} // namespace
