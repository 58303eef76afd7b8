#include "SampleWriters.h"

namespace samples {

// Add one line per resource, in the order the resources depend on each other.
const std::vector<SampleWriter>& AllSampleWriters() {
  static const std::vector<SampleWriter> writers = {
  };
  return writers;
}

} // namespace samples
