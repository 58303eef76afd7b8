// The sample printer's halftone engine resources: one TDFF item {0x40000015, id} per resource,
// and the file's kind "VAR" in item 0x40000001, which the halftone stage checks.
#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/TdffBuilder.h"

namespace samples {
namespace {
constexpr int32_t kHalftoneKindTag = 0x40000001;
} // namespace

bool WriteHalftoneResource(const std::string& outDir, std::string& error) {
  const std::string path = platform::JoinPath(outDir, "halftone.tdf");
  try {
    testkit::TdffBuilder builder;
    builder.String({kHalftoneKindTag}, "VAR");
    for (const auto& [id, bytes] : testkit::SampleHalftoneResources())
      builder.Bytes({testkit::kEngineResourceTag, static_cast<int32_t>(id)}, bytes);
    builder.Save(path);
    return true;
  } catch (const std::exception& e) {
    error = "cannot write " + path + ": " + e.what();
    return false;
  }
}

} // namespace samples
