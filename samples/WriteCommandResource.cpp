// The sample printer's command resource.
#include <exception>

#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "testkit/CommandResourceBuilder.h"

namespace samples {

bool WriteCommandResource(const std::string& outDir, std::string& error) {
  try {
    testkit::SampleCommandResource().Save(platform::JoinPath(outDir, "commands.res"));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

} // namespace samples
