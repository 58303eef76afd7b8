// The sample halftone resource as the halftone stage checks it and as dotscreen64's resource
// access reads it.
#include <gtest/gtest.h>

#include "ResourceKind.h"
#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "resource/ResourceManager.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/TempDir.h"

namespace {

TEST(SampleHalftoneKind, PassesTheHalftoneKindCheckAndReadsById) {
  testkit::TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WriteHalftoneResource(dir.Path(), error)) << error;
  const std::string path = platform::JoinPath(dir.Path(), "halftone.tdf");
  EXPECT_EQ(pipeline::CheckResourceKind(path.c_str(), pipeline::kKindHalftone), TROV_OK);
  EXPECT_EQ(pipeline::CheckResourceKind(path.c_str(), pipeline::kKindMicroweave), TROV_ERR_FILE_FORMAT);

  halftone::ResourceManager manager;
  ASSERT_EQ(manager.Init(1, path.c_str(), nullptr, halftone::InitRecord{}), TROV_OK);
  for (const auto& [id, bytes] : samples::SampleHalftoneItems()) {
    uint32_t size = 0;
    uint8_t* item = manager.ReadResource(id, &size);
    ASSERT_NE(item, nullptr) << id;
    EXPECT_EQ(std::vector<uint8_t>(item, item + size), bytes) << id;
    manager.ReleaseResource(item);
  }
}

} // namespace
