#include "ChartLabels.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <string>

#include "ChartGeometry.h"
#include "ChartgenMessages.h"
#include "Report.h"
#include "platform/Font.h"

namespace chartgen {

namespace {

// Sizes beyond 32 bits are still refused by the font, not wrapped into range.
int32_t FontSize(int64_t pixels) { return static_cast<int32_t>(std::clamp<int64_t>(pixels, 0, INT32_MAX)); }

std::unique_ptr<platform::Font> OpenLabelFont(int64_t cellHeight, int64_t averageWidth) {
  const std::string file = platform::FindGothicFontFile();
  std::string error = kMsgFontMissing;
  std::unique_ptr<platform::Font> font;
  if (!file.empty()) font = platform::Font::Open(file, FontSize(cellHeight), FontSize(averageWidth), error);
  if (!font) Report(kMsgFontError, error.c_str());
  return font;
}

} // namespace

std::unique_ptr<platform::Canvas> MakeLabelCanvas(uint32_t width, uint32_t height) {
  try {
    return std::make_unique<platform::Canvas>(width, height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool DrawChartLabels(const LabelRequest& request, float xResolution, float yResolution, platform::Canvas& labels) {
  const double xres = xResolution;
  const double yres = yResolution;
  labels.DrawRectangle(0, 0, labels.Width(), labels.Height(), kBorderPenWidth);

  const int64_t cellHeight = ToPixels(kFontCell, xres);
  const int64_t averageWidth = ToPixels(kFontCell, yres);
  if (cellHeight < 1) return true; // no text fits a cell that small
  const std::unique_ptr<platform::Font> font = OpenLabelFont(cellHeight, averageWidth);
  if (!font) return false;
  auto draw = [&](double x, double y, const char* text) {
    labels.DrawText(ToPixels(x, xres), ToPixels(y, yres), text, *font);
  };

  char text[64];
  if (request.whMsDensity < 0) {
    draw(kDensityTitleX, kLabelY, kDensityTitle);
  } else {
    std::snprintf(text, sizeof text, kWhMsDensityTitle, request.whMsDensity);
    draw(kWhMsDensityTitleX, kLabelY, text);
  }

  const ChartLayout& layout = *request.layout;
  double x = kFirstLabelX;
  for (int32_t row = 0; row < layout.rows; ++row) {
    for (int32_t column = 0; column < layout.patchesPerRow; ++column) {
      std::snprintf(text, sizeof text, kPatchLabel, static_cast<int32_t>(layout.firstIdf + int64_t{column} * layout.step));
      draw(x, kLabelY, text);
      x += request.pitch; // the rows continue on the same line
    }
  }

  const std::string header(request.header);
  const platform::TextExtent extent = font->Measure(header);
  const double headerY = kLabelY - 2.0 * extent.cy / yres;
  draw(kCaptionX, headerY, request.fullHeader ? kFullHeaderCaption : kCommentCaption);
  const double repeat = extent.cx / xres + kHeaderRepeatGap;
  for (double headerX = kFirstLabelX; headerX < request.paperWidth - kUnprintableWidth; headerX += repeat) {
    draw(headerX, headerY, header.c_str());
  }
  return true;
}

} // namespace chartgen
