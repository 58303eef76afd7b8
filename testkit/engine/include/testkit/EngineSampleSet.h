#pragma once
// The sample printer's halftone engine resources: a CMYK print mode table and every resource its
// rows name, by resource id; beside the CMYK rows, the same conditions on the white-ink medium
// name resources for the CMYK inks and white. The sample writer saves them as "halftone.tdf" items
// {0x40000015, id}; tests and fuzz seeds take them from here.
#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/EngineResources.h"
#include "testkit/SampleWhiteInk.h"

namespace testkit {

// Ids of the sample resources.
struct SampleIds {
  static constexpr uint32_t kModeTable = 0;
  static constexpr uint32_t kLutContainer = 10; // planar, coded
  static constexpr uint32_t kLutList = 11;
  static constexpr uint32_t kInkTable = 20;
  static constexpr uint32_t kMatrix = 30;
  static constexpr uint32_t kAssignment = 31;
  static constexpr uint32_t kVinfo = 40;
  // The white-ink medium's: every table with a fifth ink, white.
  static constexpr uint32_t kWhiteLutContainer = 12;
  static constexpr uint32_t kWhiteLutList = 13;
  static constexpr uint32_t kWhiteInkTable = 21;
  static constexpr uint32_t kWhiteAssignment = 32;
  static constexpr uint32_t kWhiteVinfo = 41;
};


// The conditions of one sample mode row (halftone record fields).
struct SampleCondition {
  int32_t intentType; // DocType id: 4 colour reproduction, 0 text
  int32_t htType;     // 3 matrix screening, 5 error diffusion
  int32_t hResolution;
  int32_t vResolution;
};
std::vector<SampleCondition> SampleConditions();

ModeTableSpec SampleModeTable();
std::vector<std::pair<uint32_t, Bytes>> SampleHalftoneResources();

} // namespace testkit
