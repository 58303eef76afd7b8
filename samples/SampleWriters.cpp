#include "SampleWriters.h"

namespace samples {

bool WriteWeaveResource(const std::string& outDir, std::string& error);

// Add one line per resource, in the order the resources depend on each other.
const std::vector<SampleWriter>& AllSampleWriters() {
  static const std::vector<SampleWriter> writers = {
      {"weave resource", WriteWeaveResource},
  };
  return writers;
}

} // namespace samples
