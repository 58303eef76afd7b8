// The engines of every controller of one resource file share one parse of its print-mode
// resource set while the file stays as it is; a job start after the file was written again reads
// the file again, even while earlier controllers still hold the parse of its former bytes.
#include <gtest/gtest.h>

#include <string>

#include "HalftoneController.h"
#include "SampleConversion.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/HalftoneResources.h"

namespace halftone {
namespace {

TEST(ResourceRereadTest, AJobStartAfterTheResourceFileIsWrittenAgainReadsTheNewFile) {
  dotscreentest::SampleConversion sample;
  SingleEngineController first; // holds the parse of the sample file
  ASSERT_EQ(first.InitializeController(sample.Param()), 0u);
  SingleEngineController further;
  ASSERT_EQ(further.InitializeController(sample.Param()), 0u);

  // The mode table written again without rows: the job start finds no row of its conditions.
  testkit::HalftoneResourceSpec rowless = testkit::SampleHalftoneResourceSpec();
  testkit::ModeTableSpec table = testkit::SampleModeTable();
  table.rows.clear();
  rowless.resources[testkit::SampleIds::kModeTable] = testkit::TextBytes(testkit::ModeTableText(table));
  testkit::WriteHalftoneResourceFile(sample.ResourcePath(), rowless);
  SingleEngineController refused;
  EXPECT_EQ(refused.InitializeController(sample.Param()), kEngineCodeFlag | 60003u);
  EXPECT_STREQ(refused.Message(), "HT: Halftone Module StartJob Error(60003:0)\n");

  // Written back, the file is read once more and the job starts again.
  testkit::WriteHalftoneResourceFile(sample.ResourcePath(), testkit::SampleHalftoneResourceSpec());
  SingleEngineController again;
  EXPECT_EQ(again.InitializeController(sample.Param()), 0u);
}

} // namespace
} // namespace halftone
