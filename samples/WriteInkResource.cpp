// The sample printer's ink consumption resource.
#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "testkit/InkResourceWriter.h"

namespace samples {

bool WriteInkResource(const std::string& outDir, std::string& error) {
  const std::string path = platform::JoinPath(outDir, "inkmeter.res");
  if (testkit::SampleInkResource().Write(path)) return true;
  error = "cannot write " + path;
  return false;
}

} // namespace samples
