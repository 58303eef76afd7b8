#pragma once
// The call order of a pipeline instance: which exported call is allowed in the instance's phase
// (no job, in a job, in a page, in repeat mode). Operations check their event first and commit it
// only once they have succeeded, so a failed call leaves the phase as it was.
#include <cstdint>

#include "TrovErrors.h"

namespace pipeline {

enum CallOrderEvent : int32_t {
  kEventCreate = 0,
  kEventStartJob = 2,
  kEventEndJob = 4,
  kEventStartPage = 5,
  kEventEndPage = 6,
  kEventStartRepeat = 8,
  kEventDoRepeat = 9,
  kEventEndRepeat = 10,
  kEventBand = 11,
  kEventGet = 12,
  kEventSet = 13,
  kEventEnumPmIndex = 14,
  kEventEnumPmInfoId = 15,
  kEventPmInfoValue = 16,
  kEventIdfData = 20,
};

class CallOrderStateMachine {
public:
  virtual ~CallOrderStateMachine() = default;
  // 0 when the event is allowed now, else TROV_ERR_SEQUENCE; with commit an allowed event moves
  // the state as the transition table says.
  TrovResult Check(int32_t event, int32_t commit);
  int32_t State() const { return state_; }

private:
  int32_t state_ = 0;
};

} // namespace pipeline
