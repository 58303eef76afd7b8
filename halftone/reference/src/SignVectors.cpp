#include <cstddef>

#include "halftone_reference/SignVectors.h"

#include "halftone_reference/LineRandom.h"

namespace halftone::reference {

bool CreateSignVectors(ErrorLinePair& pair, int32_t bandStride, uint32_t generator[4], int32_t inkCode) {
  if (bandStride < 1) {
    return false;
  }
  pair.entryCount = bandStride + 2 * kErrorLineMargin;
  pair.line[0].assign(static_cast<size_t>(pair.entryCount), 0);
  pair.line[1].assign(static_cast<size_t>(pair.entryCount), 0);
  pair.currentIndex = 0;
  pair.previousCount = 1;
  pair.seedOffset = inkCode;
  FillRandomSigns(pair, generator, 0);
  return true;
}

void FillRandomSigns(ErrorLinePair& pair, uint32_t generator[4], int32_t line) {
  const uint32_t seedLine = static_cast<uint32_t>(line) + static_cast<uint32_t>(pair.seedOffset) * 1031u;
  uint32_t word = SeedLineRandom(generator, seedLine);
  std::vector<int32_t>& current = pair.line[pair.currentIndex];
  for (int32_t entry = 0; entry < pair.entryCount; ++entry) {
    if (entry > 0 && entry % 32 == 0) {
      word = word * 69069u + 62003u;
    }
    const bool set = ((word >> (entry % 32)) & 1u) != 0;
    current[static_cast<size_t>(entry)] = set ? kSignMagnitude : -kSignMagnitude;
  }
}

} // namespace halftone::reference
