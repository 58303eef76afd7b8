// The sample halftone resource against the engine that reads it.
#include <gtest/gtest.h>

#include "EngineError.h"
#include "EngineInstance.h"
#include "JobStart.h"
#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/TempDir.h"

namespace {

using namespace halftone;

TEST(SampleHalftone, EveryModeRowLoadsFromTheFile) {
  testkit::TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WriteHalftoneResource(dir.Path(), error)) << error;
  testkit::EngineResourceHost host;
  ASSERT_TRUE(host.UseTdffFile(platform::JoinPath(dir.Path(), "halftone.tdf")));
  EngineCallbackSet callbacks = host.Callbacks();
  for (const testkit::SampleCondition& c : testkit::SampleConditions()) {
    SCOPED_TRACE(testing::Message() << c.intentType << " " << c.htType << " " << c.hResolution);
    EngineImageRecord image{4, 1, 4, 0, 1024, VEX_CPR_IMAGE_NORMALIZE};
    EngineHalftoneRecord h{1, 0, c.intentType, 0, c.htType, c.hResolution, c.vResolution, 2, 0, 1, 1};
    EngineInstance* instance = nullptr;
    ASSERT_EQ(VEX_CreateInstanceEx(&instance, &image, &h, nullptr, &callbacks, kOutputHostHalftone, 1, nullptr), 0);
    VEX_CPR_JOB_SETTING setting{1, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
    RecordEngineError(0);
    EXPECT_EQ(VEX_StartJob(instance, &setting), 0) << LastEngineError();
    EXPECT_EQ(host.Outstanding(), 0);
    VEX_DeleteInstance(instance);
  }
  EXPECT_EQ(host.MaxReadsOfOneId(), static_cast<int>(testkit::SampleConditions().size()));
}

} // namespace
