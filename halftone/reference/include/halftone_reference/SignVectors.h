#pragma once
// The two error lines of one ink and their seeding with random +16 / -16 values.
#include <cstdint>
#include <vector>

namespace halftone::reference {

// Spare entries on each side of a line's pixels; pixel 0 is entry kErrorLineMargin.
inline constexpr int32_t kErrorLineMargin = 30;
inline constexpr int32_t kSignMagnitude = 16;

struct ErrorLinePair {
  std::vector<int32_t> line[2];
  int32_t entryCount = 0;
  int32_t currentIndex = 0;
  int32_t previousCount = 1;
  int32_t seedOffset = 0; // the ink's code
};

// Both lines of band stride + 60 entries, the current one seeded for line 0. False for a stride
// below 1.
bool CreateSignVectors(ErrorLinePair& pair, int32_t bandStride, uint32_t generator[4], int32_t inkCode);

// Refills the current line with +16 / -16 values drawn from the seed of `line`.
void FillRandomSigns(ErrorLinePair& pair, uint32_t generator[4], int32_t line);

} // namespace halftone::reference
