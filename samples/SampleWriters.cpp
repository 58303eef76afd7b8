#include "SampleWriters.h"

namespace samples {

bool WritePrimaryPmi(const std::string& outDir, std::string& error);

// Add one line per resource, in the order the resources depend on each other.
const std::vector<SampleWriter>& AllSampleWriters() {
  static const std::vector<SampleWriter> writers = {
      {"pmi.tdf", WritePrimaryPmi},
  };
  return writers;
}

} // namespace samples
