// The engines of every controller of one resource file share one parse of its print-mode
// resource set while the file stays as it is; a job start after the file was written again reads
// the file again, even while earlier controllers still hold the parse of its former bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HalftoneController.h"
#include "SampleConversion.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/HalftoneResources.h"
#include "testkit/TempDir.h"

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

// A rewrite that keeps the file's size and times (within one tick of a file system's clock the
// change time keeps too) is another file all the same: the next job start reads its bytes.
TEST(ResourceRereadTest, AJobStartAfterARewriteOfTheSameSizeAndTimesReadsTheNewBytes) {
  dotscreentest::SampleConversion sample;
  SingleEngineController first; // holds the image and the parse of the file's former bytes
  ASSERT_EQ(first.InitializeController(sample.Param()), 0u);

  // Every row's medium "Plain" becomes "Matte", of the same length: no row of the job's medium.
  testkit::HalftoneResourceSpec otherMedium = testkit::SampleHalftoneResourceSpec();
  std::vector<uint8_t>& text = otherMedium.resources[testkit::SampleIds::kModeTable];
  std::string rows(text.begin(), text.end());
  for (size_t at = rows.find("\tPlain\t"); at != std::string::npos; at = rows.find("\tPlain\t", at))
    rows.replace(at + 1, 5, "Matte");
  text.assign(rows.begin(), rows.end());
  testkit::OverwriteKeepingTimes(sample.ResourcePath(), testkit::HalftoneResourceImage(otherMedium));
  SingleEngineController refused;
  EXPECT_EQ(refused.InitializeController(sample.Param()), kEngineCodeFlag | 60003u);

  testkit::OverwriteKeepingTimes(sample.ResourcePath(),
                                 testkit::HalftoneResourceImage(testkit::SampleHalftoneResourceSpec()));
  SingleEngineController again;
  EXPECT_EQ(again.InitializeController(sample.Param()), 0u);
}

} // namespace
} // namespace halftone
