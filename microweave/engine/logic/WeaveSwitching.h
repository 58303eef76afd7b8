#pragma once
// The weave switching: the part of the sequencer that ends the printing pattern instances in the
// middle of a page (item 5's rules) and starts new ones (its case lists), each guarded by
// conditions on the raster data, the pass position and the line flags.
#include <cstdint>

#include "LogicState.h"

namespace weave {

// At StartJob: the three switch lists and their work arrays; `switching` = 1 when any has entries.
uint32_t BuildSwitchLists(WeaveLogicState& s);
void FreeSwitchLists(WeaveLogicState& s);
// Clears the scan; the full form also restarts the phase (StartPage, a page found done).
void ResetSwitching(WeaveLogicState& s, bool full);
// Runs from Step in states 2, 4 and 5; leaves `code` at 0 for a ready pass or sets another step
// code.
uint32_t EvaluateSwitching(WeaveLogicState& s, uint8_t& code);

// Gathers the line buffer channels a primary row and its followers print into the switching's
// scratch; `overflow` is the code for more channels than it holds.
uint32_t GatherRowChannels(WeaveLogicState& s, uint16_t row, uint32_t overflow, uint16_t& count);

} // namespace weave
