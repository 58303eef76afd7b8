#pragma once
// The calibration sample: a CMYK device link that cuts every ink a little, block-coded as a
// calibration resource (value 1612) of a print mode of its own.
#include <cstdint>
#include <vector>

namespace samples {

inline constexpr int32_t kCalibrationPrintMode = 4;
// Each ink's output is this fraction of its input.
inline constexpr double kCalibrationInkCut = 0.92;

std::vector<uint8_t> CalibrationLinkProfile();
std::vector<uint8_t> CalibrationLinkBlock();

} // namespace samples
