// The sample printer's ink tables through the job start: class 0's dot-size tables and ink
// curves build, white prints no ink, and an uncalibrated ink maps onto its own base curve.
#include "DotSizeTables.h"
#include "EngineFixture.h"
#include "InkCurves.h"
#include "JobStart.h"
#include "testkit/EngineSampleSet.h"

namespace halftone::test {
namespace {

// What BuildClassZero hands back through the job's untyped bandStages pointer, so the test can
// look at each stage's result.
struct ClassTables {
  SmlTable* tables;
  InkCurveSet* curves;
  int32_t positions[4][256];
};

// Serves as the job's createBandStages builder. The steps depend on each other: curves come from
// the tables, the extension needs both, and positions are read last from the finished pair. The
// first step that fails ends the build with null, and what was allocated so far stays with the
// instance's pool.
void* BuildClassZero(EngineInstance& in, ModeResourceSet& set, const InkSet& inks, const VEX_CPR_JOB_SETTING& setting) {
  auto* out = static_cast<ClassTables*>(PoolAlloc(in.pool, sizeof(ClassTables)));
  const LutSet* lut = GetModeLutSet(&set, 0);
  out->tables = BuildSmlTables(GetModeInkTable(&set, 0, 0), lut, kOutputHostHalftone, setting, &inks, in.pool);
  if (out->tables == nullptr) return nullptr;
  out->curves = BuildInkCurveSet(out->tables, &inks, in.pool);
  // The operands run left to right, so missing curves are never dereferenced and the tables are
  // extended before the curves are adjusted.
  if (out->curves == nullptr || ExtendSmlTables(out->tables, out->curves, lut, setting, &inks, in.pool) != 0 ||
      AdjustInkCurves(out->curves, out->tables, &set, 0, 1, &in.halftone, &in.option, &in.jobValues, &in.callbacks,
                      &inks) != 0)
    return nullptr;
  for (int32_t i = 0; i < 4; ++i)
    if (BuildInkPositionTable(out->positions[i], out->tables, out->curves, inks.inkList->codes[i], &inks) != 0)
      return nullptr;
  return out;
}

class SampleDotSizeTablesTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
  }
};

TEST_F(SampleDotSizeTablesTest, ClassZeroTablesAndCurvesBuildAndWhiteGivesNoInk) {
  ASSERT_EQ(Create(), 0);
  VEX_CPR_JOB_SETTING setting = DefaultSetting(2);
  JobBuilders builders{};
  builders.createBandStages = BuildClassZero;
  ASSERT_EQ(VEX_StartJob(instance_, &setting, builders), 0) << LastEngineError();
  const auto* built = static_cast<const ClassTables*>(instance_->bandStages);
  ASSERT_NE(built, nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    const SmlTable& t = built->tables[i];
    EXPECT_EQ(t.levels, 256);
    EXPECT_EQ(t.kinds, 3);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(t.amounts[k], 0) << i; // white: no dot of any kind
    EXPECT_EQ(built->curves->curves[i][kCurveBase][0], 0u);
    EXPECT_GT(built->curves->curves[i][kCurveBase][255], built->curves->curves[i][kCurveBase][254]);
    // A position is the level times 256, which is the straight line an uncalibrated ink must give:
    // level 3 maps to 768 and level 255 to 65280.
    for (int32_t l = 0; l < 256; ++l) ASSERT_EQ(built->positions[i][l], l << 8) << i << " " << l;
  }
}

} // namespace
} // namespace halftone::test
