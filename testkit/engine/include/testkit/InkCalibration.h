#pragma once
// Builders for the two job blocks that calibrate the ink curves: the calibration table (version
// 400, one 256-value curve per ink code) and the printer identification bytes in their ' ' and
// '0' forms, written from the blocks' own description.
#include <cstdint>
#include <vector>

#include "testkit/EngineResources.h"

namespace testkit {

struct CalibrationCurve {
  int32_t inkCode;
  std::vector<int16_t> values; // 256 positions >> 4 on the ink's base curve
};
// u32 total size, i16 version at 8, 256 at 16, 12 at 20, the curve count at 24, entries
// {u32 offset, i32 ink code} from 32, the curves from 128.
Bytes CalibrationTableBytes(const std::vector<CalibrationCurve>& curves, int16_t version = 400);
// Curve values k x 16 x num / den: a calibration that asks for num / den of each level's position.
std::vector<int16_t> ScaledCalibrationValues(int num, int den);

// ' ', n = values + 1, a third byte, then the values.
Bytes PrinterIdBlankForm(const std::vector<uint8_t>& values, uint8_t third = 0);
// '0', u16 n = values + 1, a fourth byte, then the values.
Bytes PrinterIdZeroForm(const std::vector<uint8_t>& values, uint8_t fourth = 0);

} // namespace testkit
