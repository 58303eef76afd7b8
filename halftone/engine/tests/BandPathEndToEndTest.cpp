// The sample printer's job from start to ink rows: a CMYK band separated and screened.
#include <random>

#include "BandPathFixture.h"
#include "HalftoneStage.h"

namespace halftone::test {
namespace {

TEST_F(BandPathTest, SampleJobStartsAndHalftonesACmykBandIntoTwoBitRows) {
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  BandStages* stages = Stages();
  ASSERT_NE(stages, nullptr);
  ASSERT_NE(instance_->hostHalftone, nullptr);
  ASSERT_EQ(StartPageHalftone(stages->halftone, stages->generator), 0);
  const int32_t width = 256;
  InterleavedBand band(4, 1, width);
  std::mt19937 random(7);
  for (auto& b : band.data) b = static_cast<uint8_t>(random());
  InkRows out(4, width);
  int32_t flag = 0;
  ASSERT_EQ(RunHalftoneBand(stages, out.Pointers(), &flag, band.Pointers(), nullptr, width, 0, 1, 0), 0);
  EXPECT_EQ(flag, -1);
  int dots = 0;
  for (auto& r : out.bytes)
    for (uint8_t b : r) dots += b != 0;
  EXPECT_GT(dots, 0);
}

} // namespace
} // namespace halftone::test
