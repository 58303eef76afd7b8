/*
 * Turns ink planes into RGB pixels by averaging. The layout fixes the cell and picture sizes;
 * then, for each cell, every plane's dots are summed into a cover share, white is reduced channel
 * by channel by what each ink absorbs, and the result is rounded into one pixel. The colour and
 * cover lists run parallel to page.inks, so one index serves all three.
 */
#include "InkPicture.h"

#include <algorithm>
#include <cmath>

namespace prnpicture {
namespace {

struct InkColourEntry {
  uint8_t code;
  Rgb colour;
};

// The sample printer's ink codes, as passweave64 prints them.
constexpr InkColourEntry kInkColours[] = {
    {0, {0, 0, 0}},         // black
    {1, {0, 255, 255}},     // cyan
    {2, {255, 0, 255}},     // magenta
    {3, {255, 255, 0}},     // yellow
    {17, {255, 255, 255}},  // white
};
constexpr Rgb kOtherInk = {128, 128, 128};

// A colour's transmission of one channel: 1 lets it all through, 0 absorbs it.
double Transmission(uint8_t channel) { return channel / 255.0; }

} // namespace

Rgb InkColour(uint8_t inkCode) {
  for (const InkColourEntry& e : kInkColours)
    if (e.code == inkCode) return e.colour;
  return kOtherInk;
}

Picture DrawInkPicture(const PrnInkPlanes& page, size_t widest) {
  Picture picture;
  if (page.inks.empty() || widest == 0) return picture;
  const size_t planeWidth = page.inks.front().plane.width;
  const size_t planeHeight = page.inks.front().plane.height;
  const PictureLayout layout = LayOutPicture(planeWidth, planeHeight, page.columnUnits, page.rowUnits, widest);
  picture.cellColumns = layout.cellColumns;
  picture.cellRows = layout.cellRows;
  picture.width = layout.width;
  picture.height = layout.height;
  // Every pixel starts as bare paper, which lets the loop below skip a cell that holds no ink.
  picture.rgb.assign(picture.width * picture.height * 3, kPaperGrey);

  std::vector<Rgb> colours;
  for (const InkPlane& ink : page.inks) colours.push_back(InkColour(ink.inkCode));
  std::vector<double> cover(page.inks.size());
  for (size_t y = 0; y < picture.height; ++y) {
    // The last cells may hang over the plane's edge. They are cut there, and dots counts just what
    // is left, so a narrow edge cell is not drawn paler.
    const size_t top = y * picture.cellRows, bottom = std::min(planeHeight, top + picture.cellRows);
    for (size_t x = 0; x < picture.width; ++x) {
      const size_t left = x * picture.cellColumns, right = std::min(planeWidth, left + picture.cellColumns);
      const double dots = static_cast<double>((bottom - top) * (right - left));
      double bare = 1; // the share of the cell no ink covers, each ink laid independently
      for (size_t i = 0; i < page.inks.size(); ++i) {
        const prndecode::RasterPlane& plane = page.inks[i].plane;
        size_t weight = 0;
        for (size_t row = top; row < bottom; ++row) {
          const uint8_t* line = plane.dots.data() + row * plane.width;
          // Overprinted dots can add up past a full dot. Capping each one keeps cover within 0 to
          // 1.
          for (size_t column = left; column < right; ++column) weight += std::min(line[column], page.inks[i].fullValue);
        }
        // With a full value of 3, a cell of 2 x 2 dots whose values sum to 6 has a cover of 6 / 12
        // = 0.5.
        cover[i] = static_cast<double>(weight) / (dots * page.inks[i].fullValue);
        bare *= 1 - cover[i];
      }
      if (bare == 1) continue;
      double channel[3] = {255, 255, 255};
      for (size_t i = 0; i < page.inks.size(); ++i) {
        const uint8_t c[3] = {colours[i].r, colours[i].g, colours[i].b};
        for (int k = 0; k < 3; ++k) channel[k] *= 1 - cover[i] * (1 - Transmission(c[k]));
      }
      uint8_t* p = picture.rgb.data() + (y * picture.width + x) * 3;
      // Half cover of cyan alone leaves bare at 0.5: red becomes 127.5 - 11.5 = 116, and green 255
      // - 11.5 = 243.5, stored as 244.
      for (int k = 0; k < 3; ++k) {
        // The inks as on white, with the paper's grey where no ink lies.
        const double shown = channel[k] - (255.0 - kPaperGrey) * bare;
        p[k] = static_cast<uint8_t>(std::lround(std::clamp(shown, 0.0, 255.0)));
      }
    }
  }
  return picture;
}

} // namespace prnpicture
