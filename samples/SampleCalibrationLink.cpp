// A lut16 CMYK-to-CMYK device link of 17 points per ink, written by the test profile writer:
// output = input x kCalibrationInkCut on every channel.
#include "SampleCalibrationLink.h"

#include <cmath>

#include "testkit/BlockBuilder.h"
#include "testkit/IccWriter.h"

namespace samples {

std::vector<uint8_t> CalibrationLinkProfile() {
  namespace tw = testkit::icc;
  constexpr int kGrid = 17, kInks = 4;
  tw::LutTables lut;
  lut.inputs = lut.outputs = kInks;
  lut.gridPoints = kGrid;
  lut.inputTables.assign(kInks, {0, 65535});
  lut.outputTables.assign(kInks, {0, 65535});
  int index[kInks] = {};
  for (int node = 0; node < kGrid * kGrid * kGrid * kGrid; ++node) {
    for (int c = 0; c < kInks; ++c)
      lut.clut.push_back(static_cast<uint16_t>(std::lround(index[c] * 65535.0 / (kGrid - 1) * kCalibrationInkCut)));
    for (int c = kInks - 1; c >= 0; --c) {
      if (++index[c] < kGrid) break;
      index[c] = 0;
    }
  }
  return tw::IccProfileWriter(2, "link", "CMYK", "CMYK")
      .Tag("desc", tw::DescTag("calibration ink cut"))
      .Tag("A2B0", tw::Mft2Tag(lut))
      .Build();
}

std::vector<uint8_t> CalibrationLinkBlock() { return testkit::PackBlock(CalibrationLinkProfile()); }

} // namespace samples
