#pragma once
// The sample printer's print modes for the other output kinds: the command language (spool type
// 5), raster lines (6, 7) with colour and geometric edges, pass images (value 1645 = 4) and white
// multi-layer pages of three out-groups. Their values are stated by every value set at the plain modes' defaults, so a
// mode chosen after one of these gets the plain values back.
#include <cstdint>
#include <vector>

#include "testkit/PmiBuilder.h"

namespace samples {

struct ModeValue {
  int32_t id;
  std::vector<int32_t> values;
};

// The values the value sets state for the ids these modes set (the plain modes' defaults).
const std::vector<ModeValue>& OutputModeDefaults();
// The values mode `mode` sets beside its resolution and weave key (none for the plain modes).
std::vector<ModeValue> OutputModeValues(int32_t mode);
// Declares the ids of OutputModeDefaults and what the output stages of these modes write back,
// with the spool types the printer offers (value 303).
void DeclareOutputModeParameters(testkit::PmiBuilder& builder);

} // namespace samples
