#pragma once
// Plain model of the CMYK 8-bit separation kernels: the ink count at run time, one ink and one
// byte at a time, every step as the walk describes it. Tests hold the optimised kernels to it.
#include <cstdint>

namespace halftone::reference {

enum class SeparationKind { SingleRow, TwoRow, TwoRowAux, Scaled };

// The tables of one LUT record the kernels read: node words (32 nodes per channel, ceil(N / 4)
// words each), the input curve (entry 0's serves every pixel) and the two pair curves.
struct SeparationTables {
  const uint32_t* nodes = nullptr;
  const uint32_t* inputCurve = nullptr;
  const uint32_t* pairCurve = nullptr;
  const uint32_t* pairCurveInverse = nullptr;
  const int32_t* inkThresholds = nullptr; // read only with the threshold step: positions 0 and 2
};

// The band as the kernels see it: plane k row r at (2k + r) x stride bytes; attribute row 1
// at stride bytes (row 0 again while rowsIdentical is 1).
struct SeparationBand {
  uint8_t* planes = nullptr;
  uint8_t* attributes = nullptr;
  int32_t stride = 0;
  int32_t rowsIdentical = 0;
  int32_t pairMean = 0;
  int32_t blankInk = -1;
  int32_t spanStart = 0;
  int32_t spanEnd = 0;
};

struct SeparationCall {
  SeparationKind kind = SeparationKind::TwoRow;
  bool blankRule = false;
  bool thresholdRule = false; // the SepCmyk8Thresh families' step on ink 0 and ink 2
  int32_t inkCount = 4;
  SeparationTables tables[2]; // general, class 1
  const uint32_t* auxTable = nullptr;
  uint32_t seed = 0;
  int32_t pixelStep = 1;
  int32_t sampleSize = 1;
  int32_t factor = 1;
  const uint8_t* rows[8] = {}; // advanced in place, as a kernel advances its row table
  const uint8_t* attributeRows[2] = {};
  int32_t attributeStride = 0;
  int32_t firstPixel = 0;
  int32_t endPixel = 0;
};

// Runs one call. The span is recorded when 0 <= start <= end <= stride; otherwise nothing is
// written. A column at the stride (the odd last column) is never written. Scaled takes only
// the factor 0x20001 with even ends and otherwise leaves everything as it was.
void Separate(SeparationCall& call, SeparationBand& band);

} // namespace halftone::reference
