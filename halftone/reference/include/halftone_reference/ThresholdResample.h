#pragma once
// Plain model of the threshold step of the SepCmyk8Thresh families: after an evaluation's first
// four-sample lookup, ink 0 or ink 2 that is not 0 and lies at or below its class's threshold
// takes the value of a second lookup, kept for a repeat of a uniform evaluation.
#include <cstdint>
#include <functional>
#include <vector>

namespace halftone::reference {

// One call's memory, as the walk's entry sets it.
struct ResampleMemory {
  bool memoryValid = false;
  bool lastUniform = false;
  int lastClass = -1;
  int32_t lastChannels[4] = {-9, -9, -9, -9};
  uint32_t savedInk0 = 0;
  uint32_t savedInk2 = 0;
  uint32_t resampleOffset = 64;
};

// thresholds: the class's threshold words of ink 0 and ink 2; key: the evaluation's four channel
// values; lookup(offset): the four-sample lookup of the same class at the key's curve positions
// plus offset with rounding 0. inks holds the first lookup's values and is changed in place.
// Records the class, the key and `uniform` afterwards, whether or not an ink triggered.
void ThresholdResample(ResampleMemory& memory, const int32_t thresholds[2], int lutClass, const uint32_t key[4],
                       bool uniform, const std::function<std::vector<uint32_t>(uint32_t offset)>& lookup,
                       std::vector<uint32_t>& inks);

// After a block looked up pixel by pixel.
void ForgetResample(ResampleMemory& memory);

} // namespace halftone::reference
