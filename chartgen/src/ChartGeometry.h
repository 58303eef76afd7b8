#pragma once
// Where things lie on a chart page, in inches, and the turn of inches into pixels.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace chartgen {

inline constexpr double kUnprintableWidth = 0.8; // the canvas is the paper width less this
inline constexpr double kLayoutReserve = 3.0;    // paper kept free of patches in a one-row layout
inline constexpr double kPatchStartX = 2.9581;   // left edge of the first patch
inline constexpr double kLabelAreaHeight = 0.65; // the patch images' rows above this are labels
inline constexpr double kLabelY = 0.4;
inline constexpr double kFirstLabelX = 3.14;
inline constexpr double kDensityTitleX = 1.9200000000000002;
inline constexpr double kWhMsDensityTitleX = 0.040000000000000036;
inline constexpr double kCaptionX = 0.14000000000000012;
inline constexpr double kHeaderRepeatGap = 1.0;
inline constexpr double kFontCell = 0.1388888888888889; // cell height and average width
inline constexpr int32_t kBorderPenWidth = 10;
inline constexpr int32_t kFixedPatchesPerRow = 16;
inline constexpr int32_t kFixedRows = 3;
inline constexpr double kPatchPitch = 0.7833;
inline constexpr double kWhMsPatchPitch = 2.35;

// inches x resolution, truncated toward zero; saturated, and 0 for a value that is not a number.
inline int64_t ToPixels(double inches, double resolution) {
  const double pixels = inches * resolution;
  if (std::isnan(pixels)) return 0;
  constexpr double kLimit = 9.0e18;
  if (pixels >= kLimit) return static_cast<int64_t>(kLimit);
  if (pixels <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(pixels);
}

// A size in pixels; none when it is not a number, negative or beyond 32 bits.
inline std::optional<uint32_t> ToPixelExtent(double inches, double resolution) {
  const double pixels = inches * resolution;
  if (!(pixels >= 0.0) || pixels >= 4294967296.0) return std::nullopt;
  return static_cast<uint32_t>(pixels);
}

} // namespace chartgen
