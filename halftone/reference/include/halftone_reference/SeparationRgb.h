#pragma once
// Plain model of the RGB 8-bit separation kernels (three channels, 64 nodes per channel): the
// ink count at run time, one ink and one byte at a time, the pixel blocks named as the rules
// name them. Tests hold the optimised kernels to it. The band is the CMYK model's.
#include <cstdint>

#include "halftone_reference/Separation.h"

namespace halftone::reference {

enum class RgbFamily { Plain, Thresh, Special };

// The white (special) ink rules: which planes are written (mode 0 only plane `plane`, 1 all but
// it, 2 all, else none), the budget (flag 1) and the dark-range factors (flag 2).
struct RgbSpecialInk {
  int32_t mode = 2;
  int32_t flags = 0;
  int32_t plane = 0;
  uint32_t weight[32] = {};
  uint32_t cap[32] = {};
  uint32_t budget = 0;
  uint32_t floor = 0;
  uint32_t upper = 0;
  uint32_t lower = 0;
  uint32_t gain = 0;
  int32_t rangeLimit = 0;
  const int32_t* inkFactors = nullptr;   // 256 entries, 4096 = 1
  const int32_t* whiteFactors = nullptr; // 256 entries
};

struct RgbSeparationCall {
  SeparationKind kind = SeparationKind::TwoRow;
  RgbFamily family = RgbFamily::Plain;
  int32_t inkCount = 4;
  SeparationTables tables[2]; // general, class 1
  const uint32_t* thresholds[2] = {nullptr, nullptr}; // per-plane limits of each class (Thresh)
  const uint32_t* auxTable = nullptr;
  RgbSpecialInk special; // Special family only
  uint32_t seed = 0;
  int32_t pixelStep = 1;
  int32_t sampleSize = 1;
  int32_t factor = 1;
  const uint8_t* rows[6] = {}; // advanced in place, as a kernel advances its row table
  const uint8_t* attributeRows[2] = {};
  int32_t attributeStride = 0;
  int32_t firstPixel = 0;
  int32_t endPixel = 0;
};

// Runs one call, under the CMYK model's span, stride and ratio rules. A special-ink call whose
// plane is not below the ink count does nothing.
void SeparateRgb(RgbSeparationCall& call, SeparationBand& band);

} // namespace halftone::reference
