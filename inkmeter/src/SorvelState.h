#pragma once
// Call-order states. Every handle call first asks the instance's state whether it is allowed now;
// an allowed transition moves the instance to its next state before the call's own work runs.
// The five state objects are shared by all instances of the process, hold no data and are made
// on first use.
#include <cstdint>

namespace sorvel {

class Sorvel;

enum class StateKind { Init, Job, Page, RepMode, RepPage };

class SorvelState {
public:
  virtual ~SorvelState() = default;
  // 0 when the call is allowed (the instance may now be in another state), 4 when it is not
  // (nothing changed).
  virtual uint32_t StartJob(Sorvel& instance) = 0;
  virtual uint32_t EndJob(Sorvel& instance) = 0;
  virtual uint32_t StartPage(Sorvel& instance) = 0;
  virtual uint32_t EndPage(Sorvel& instance) = 0;
  virtual uint32_t SetValue(Sorvel& instance) = 0;
  virtual uint32_t GetValue(Sorvel& instance) = 0;
  virtual uint32_t AddDotCount(Sorvel& instance) = 0;
  virtual uint32_t StartRepeatMode(Sorvel& instance) = 0;
  virtual uint32_t EndRepeatMode(Sorvel& instance) = 0;
};

template <StateKind kKind>
class SorvelStateOf;

using SorvelState_Init = SorvelStateOf<StateKind::Init>;
using SorvelState_Job = SorvelStateOf<StateKind::Job>;
using SorvelState_Page = SorvelStateOf<StateKind::Page>;
using SorvelState_RepMode = SorvelStateOf<StateKind::RepMode>;
using SorvelState_RepPage = SorvelStateOf<StateKind::RepPage>;

// The process-wide object of a state, made on first use and never destroyed before the process
// ends; safe to ask from several threads at once.
SorvelState& StateObject(StateKind kind);

} // namespace sorvel
