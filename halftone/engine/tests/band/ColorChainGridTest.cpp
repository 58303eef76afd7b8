// The dense grid of a job's colour chain comes from the LUT list's positions for the container:
// the host's kernels take only their own grid (a list of another count refuses the job), the
// packages take any, and a container named without a list takes the kernels' grid.
#include <vector>

#include "BandStages.h"
#include "EngineFixture.h"
#include "JobStart.h"
#include "testkit/EngineResources.h"
#include "testkit/EngineSampleSet.h"

namespace halftone::test {
namespace {

using testkit::SampleIds;

class ColorChainGridTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) {
      if (id == SampleIds::kLutContainer) container_ = bytes;
      host_.Put(id, bytes);
    }
  }
  // positions: the list's count of evenly spread positions, or 0 for the container itself in the
  // list's place (no positions).
  void UseList(int32_t positions) {
    if (positions == 0) {
      host_.Put(SampleIds::kLutList, container_);
      return;
    }
    std::vector<int32_t> values;
    for (int32_t i = 0; i < positions; ++i) values.push_back(i * 255 / (positions - 1));
    host_.Put(SampleIds::kLutList,
              testkit::LutIdListBytes({static_cast<int16_t>(SampleIds::kLutContainer)}, values));
  }
  std::vector<uint8_t> container_;
};

TEST_F(ColorChainGridTest, TheListsPositionsSetTheDenseGrid) {
  struct Case {
    int32_t outputKind;
    int32_t positions;
    int32_t error; // the engine's recorded code, 0: the job starts
    int32_t grid;
  };
  const Case cases[] = {
      {kOutputHostHalftone, 32, 0, 32},       {kOutputHostHalftone, 17, 1010004, 0},
      {kOutputHostHalftone, 0, 0, 32},        {kOutputKind4, 17, 0, 17},
      {kOutputSlut, 0, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "output kind " << c.outputKind << ", " << c.positions << " positions");
    UseList(c.positions);
    RecordEngineError(0);
    ASSERT_EQ(Create(CmykHalftone(testkit::SampleConditions()[0]), c.outputKind), 0);
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    const int32_t started = VEX_StartJob(instance_, &setting);
    if (c.error != 0) {
      EXPECT_NE(started, 0);
      EXPECT_EQ(LastEngineError(), c.error);
      continue;
    }
    ASSERT_EQ(started, 0) << LastEngineError();
    const auto* processing = static_cast<const BandProcessing*>(instance_->bandProcessing);
    EXPECT_EQ(processing->chains[0]->lut->denseGridCount, c.grid);
  }
}

} // namespace
} // namespace halftone::test
