#pragma once
// Plain model of the separation kernels with 16-bit ink planes, CMYK (32 nodes per channel) and
// RGB (64 nodes per channel): the ink count at run time, one ink value at a time, every step as
// the walk describes it. Tests hold the optimised kernels to it.
#include <cstdint>

#include "halftone_reference/Separation.h"

namespace halftone::reference {

enum class Input16 { Cmyk, Rgb };

// One LUT record as these kernels read it: node words (ceil(N / 2) per node, the even ink in
// the low half) and the 16.16 input curve (entry 0's serves every pixel).
struct Separation16Tables {
  const uint32_t* nodes = nullptr;
  const uint32_t* curve = nullptr;
};

// Plane k row r at (2k + r) x stride samples; intent row 1 at stride samples (row 0 again while
// rowsIdentical is 1); null intents: no intent plane.
struct Separation16Band {
  uint16_t* planes = nullptr;
  uint16_t* intents = nullptr;
  int32_t stride = 0;
  int32_t rowsIdentical = 0;
  int32_t imageNormalize = 0;
  int32_t spanStart = 0;
  int32_t spanEnd = 0;
};

struct Separation16Call {
  SeparationKind kind = SeparationKind::TwoRow;
  Input16 input = Input16::Cmyk;
  int32_t inkCount = 4;
  Separation16Tables tables[2]; // general, class 1
  const uint32_t* auxTable = nullptr; // 256 entries of 16-bit values
  uint32_t seed = 0;
  int32_t pixelOffset = 1;  // samples
  int32_t elementSize = 1;  // 1: bytes, 2: 16-bit samples and intent values
  int32_t factor = 1;
  const uint8_t* rows[8] = {}; // channels of row 0, then of row 1; advanced in place
  const uint8_t* intentRows[2] = {};
  int32_t intentOffset = 0; // intent elements
  int32_t firstPixel = 0;
  int32_t endPixel = 0;
};

// Runs one call under the 8-bit models' rules: the span is recorded when 0 <= start <= end <=
// stride and otherwise nothing is written; a column at the stride is never written; Scaled takes
// only the factor 0x20001 with even ends and otherwise leaves everything as it was.
void Separate16(Separation16Call& call, Separation16Band& band);

} // namespace halftone::reference
