#pragma once
// The sample printer's weave resource: a CMYK head of four 180-nozzle rows, a two-pass
// interleave, one always-applying block stored plainly and one compressed by the block codec.
#include <cstdint>
#include <vector>

namespace testkit {

std::vector<uint8_t> SampleWeaveResource();

// Variants of the sample for tests and fuzz seeds.
struct SampleWeaveOptions {
  // Item 16: pack raster blocks, the run parameter, give packing up when it does not pay.
  uint8_t positionEnable = 1;
  int32_t position = -3;
  uint8_t positionStep = 1;
  // A one-row stored mask pattern (item 17, item 18 under keys 1, 0) that every row's junction
  // rule lays over all its nozzles; empty: none.
  std::vector<uint8_t> maskRow;
  std::vector<uint8_t> ruleConditions; // the junction rule's condition values
  int32_t ruleLast = 179;              // the last nozzle of the rule's range
  int16_t workBufferWidth = 0;         // above 0: item 29 switches one work buffer of this width on
  uint16_t headPosition = 0;           // every nozzle row's head position
  std::vector<uint8_t> positionFlags = {1}; // item 26: which head positions are in use
  int16_t xResolution = 720;                // the print mode's horizontal resolution (720 or 1440)
  int16_t yResolution = 720;                // its vertical resolution
  int16_t positionResolution = 720;         // ESC ( $ counts 1/this inch
  // The raster unit (ESC ( D r): 1/14400 inch unless the printer counts in coarser steps.
  int32_t baseResolution = 14400;
  // Long-form ESC i, whose head byte names each block's head.
  bool longForm = false;
  // Each layer's nozzle rows at a head position of their own (the layer's index), so that the
  // long form's head byte tells the layers apart; the positions all lie on the same line.
  bool headPerLayer = false;
  // The print mode's ink codes, one nozzle row each: C 1, M 2, Y 3, K 0 unless a mode adds inks.
  std::vector<int32_t> inkCodes = {1, 2, 3, 0};
  // Layers of a stacked, white multi-layer or pass-image mode (a layer per head): layer l of ink j
  // (of n inks) is line slot and nozzle row j + n l, which prints ink j's colour from layer l's
  // planes.
  int32_t stackedLayers = 1;
  // Nozzles of every row (an even count); the sample's head has 180.
  int32_t nozzles = 180;
  // The weave pattern block as the block codec packs it (false: stored plainly).
  bool packPatternBlock = true;
};

std::vector<uint8_t> SampleWeaveResource(const SampleWeaveOptions& options);

} // namespace testkit
