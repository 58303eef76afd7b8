#pragma once
// The sequencer's own steps that the weave switching runs too: the state update after a change,
// the page-start registration and the preparation of the current pass.
#include <cstdint>

#include "LogicState.h"

namespace weave {

enum LogicStateValue : uint8_t {
  kLogicCreated = 0,
  kLogicRegistered = 1,
  kLogicRegisteredStored = 2,
  kLogicPrepared = 3,
  kLogicReady = 4,
  kLogicExhaustedSwitching = 5,
  kLogicPageDone = 6,
};

uint32_t UpdateState(WeaveLogicState& s);
// Registers a new instance in every row from the page start and activates it with `request`.
uint32_t RegisterPageStart(WeaveLogicState& s, uint8_t request);
// Prepares pass `pass_no` again: state 3, then the state update.
uint32_t PrepareCurrentPass(WeaveLogicState& s);

} // namespace weave
