#pragma once
// The ink planes of a page drawn as one RGB picture, each ink in its own colour: the sample
// printer's codes 1, 2, 3, 0 and 17 as cyan, magenta, yellow, black and white, any other ink as
// a mid grey. The inks are mixed as they print on white paper (each takes away what its colour
// absorbs, in proportion to what it covers); the share of paper no ink covers is drawn light
// grey, so that white ink shows.
//
// A picture cell is a block of dots (every dot at once up to the widest picture): the share of
// the cell each ink covers, a full dot counting 1 and a smaller dot its value over a full dot's,
// sets how strongly its colour shows. The cell keeps the dots' shape on paper, so a page of
// 1440 x 720 dpi is not drawn twice as wide as it is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PictureLayout.h"
#include "PrnInkPlanes.h"

namespace prnpicture {

inline constexpr uint8_t kPaperGrey = 232;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The colour an ink code is drawn in.
Rgb InkColour(uint8_t inkCode);

struct Picture {
  size_t width = 0;
  size_t height = 0;
  size_t cellColumns = 1; // plane columns per picture column
  size_t cellRows = 1;    // plane rows per picture row
  std::vector<uint8_t> rgb; // row by row, 3 bytes a pixel

  Rgb At(size_t row, size_t column) const {
    const uint8_t* p = rgb.data() + (row * width + column) * 3;
    return {p[0], p[1], p[2]};
  }
};

// The planes of `page`, which must be ok and hold planes of one size.
Picture DrawInkPicture(const PrnInkPlanes& page, size_t widest = kWidestPicture);

} // namespace prnpicture
