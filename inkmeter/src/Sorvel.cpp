/*
 * Builds the instance in Init and destroys it where InstanceImpl is a complete type.
 */
#include "Sorvel.h"

#include "InstanceImpl.h"

namespace sorvel {

Sorvel::Sorvel() : state_(&StateObject(StateKind::Init)) {}

Sorvel::~Sorvel() = default;

void Sorvel::Attach(std::unique_ptr<InstanceImpl> impl) { impl_ = std::move(impl); }

} // namespace sorvel
