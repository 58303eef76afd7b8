#include "SampleWriters.h"

namespace samples {

// Add one line per resource, in the order the resources depend on each other.
const std::vector<SampleWriter>& AllSampleWriters() {
  static const std::vector<SampleWriter> writers = {
      {"pmi.tdf", WritePrimaryPmi},
      {"inkmeter.res", WriteInkResource},
      {"weave.bin", WriteWeaveResource},
      {"chartgen settings, mode table and chart patches", WriteChartSet},
      {"commands.res", WriteCommandResource},
      {"halftone.tdf", WriteHalftoneResource},
      {"bandpipe64.ini, bandpipe64_cl.ini", WriteBandpipeSettings},
  };
  return writers;
}

} // namespace samples
