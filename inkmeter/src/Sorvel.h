#pragma once
// The object behind an ink consumption handle: the instance's data and its call-order state.
#include <memory>

#include "SorvelState.h"

namespace sorvel {

struct InstanceImpl;

class Sorvel {
public:
  Sorvel();
  virtual ~Sorvel();
  Sorvel(const Sorvel&) = delete;
  Sorvel& operator=(const Sorvel&) = delete;

  SorvelState& State() const { return *state_; }
  void SetState(SorvelState& state) { state_ = &state; }

  void Attach(std::unique_ptr<InstanceImpl> impl);
  InstanceImpl& Impl() const { return *impl_; }

private:
  std::unique_ptr<InstanceImpl> impl_;
  SorvelState* state_;
};

} // namespace sorvel
