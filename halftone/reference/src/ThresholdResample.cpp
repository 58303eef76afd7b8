#include "halftone_reference/ThresholdResample.h"

namespace halftone::reference {

void ThresholdResample(ResampleMemory& memory, const int32_t thresholds[2], int lutClass, const uint32_t key[4],
                       bool uniform, const std::function<std::vector<uint32_t>(uint32_t offset)>& lookup,
                       std::vector<uint32_t>& inks) {
  const uint32_t limit0 = static_cast<uint32_t>(thresholds[0]);
  const uint32_t limit2 = static_cast<uint32_t>(thresholds[1]);
  const bool t0 = inks[0] != 0 && inks[0] <= limit0;
  const bool t2 = inks[2] != 0 && inks[2] <= limit2;
  if (!t0 && !t2) {
    memory.memoryValid = false;
  } else {
    bool sameKey = true;
    for (int c = 0; c < 4; ++c) {
      sameKey = sameKey && memory.lastChannels[c] == static_cast<int32_t>(key[c]);
    }
    const bool reuse = memory.memoryValid && memory.lastUniform && memory.lastClass == lutClass && sameKey;
    if (!reuse) {
      memory.resampleOffset = memory.resampleOffset >> 2;
      const std::vector<uint32_t> second = lookup(memory.resampleOffset);
      memory.savedInk0 = second[0];
      memory.savedInk2 = second[2];
      memory.memoryValid = true;
    }
    if (t0) {
      inks[0] = memory.savedInk0;
    }
    if (t2) {
      inks[2] = memory.savedInk2;
    }
  }
  memory.lastClass = lutClass;
  for (int c = 0; c < 4; ++c) {
    memory.lastChannels[c] = static_cast<int32_t>(key[c]);
  }
  memory.lastUniform = uniform;
}

void ForgetResample(ResampleMemory& memory) {
  memory.memoryValid = false;
  memory.lastUniform = false;
  memory.lastClass = -1;
}

} // namespace halftone::reference
