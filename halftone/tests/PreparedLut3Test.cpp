// What the RGB kernels' record check accepts and refuses.
#include <gtest/gtest.h>

#include <functional>

#include "PreparedLut3.h"
#include "RgbSeparationFixtures.h"

namespace halftone {
namespace {

TEST(PreparedLut3, AcceptsTheFixtureAndRefusesEachBrokenField) {
  struct Case {
    const char* what;
    int32_t inkCount;
    std::function<void(PreparedLut&)> change;
    int32_t expected;
  };
  const Case cases[] = {
      {"fixture", 10, [](PreparedLut&) {}, kPreparedLutOk},
      {"curve at 63 x 256", 10, [](PreparedLut& l) { l.preTable[255] = 63 * 256; }, kPreparedLutOk},
      {"curve past node 63", 10, [](PreparedLut& l) { l.preTable[255] = 63 * 256 + 1; }, kPreparedLutRefused},
      {"4-D record", 10, [](PreparedLut& l) { l.inputDimension = 4; }, kPreparedLutRefused},
      {"32 points", 10, [](PreparedLut& l) { l.denseGridCount = 32; }, kPreparedLutRefused},
      {"16-bit values", 10, [](PreparedLut& l) { l.elementSize = 2; }, kPreparedLutRefused},
      {"wrong words per point", 13, [](PreparedLut&) {}, kPreparedLutRefused},
      {"no dense LUT", 10, [](PreparedLut& l) { l.denseLut = nullptr; }, kPreparedLutRefused},
      {"pair curve 65536", 10, [](PreparedLut& l) { l.doubleGammaCurve[7] = 65536; }, kPreparedLutRefused},
      {"pair curve negative", 10, [](PreparedLut& l) { l.doubleGammaCurve[0] = -1; }, kPreparedLutRefused},
      {"inverse falls", 10, [](PreparedLut& l) { l.inverseDoubleGammaCurve[100] = 0; }, kPreparedLutRefused},
      {"inverse past 8160", 10,
       [](PreparedLut& l) { l.inverseDoubleGammaCurve[255] = l.inverseDoubleGammaCurve[256] = 8161; },
       kPreparedLutRefused},
      {"entry 256 above entry 255", 10,
       [](PreparedLut& l) { l.inverseDoubleGammaCurve[255] = 8000; }, kPreparedLutRefused},
      {"ink count 0", 0, [](PreparedLut&) {}, kPreparedLutRefused},
  };
  for (const Case& c : cases) {
    testing::RgbLutFixture lut(10);
    c.change(*lut.lut);
    EXPECT_EQ(CheckPreparedLut3(lut.lut.get(), c.inkCount), c.expected) << c.what;
  }
  EXPECT_EQ(CheckPreparedLut3(nullptr, 4), kPreparedLutRefused);
}

} // namespace
} // namespace halftone
