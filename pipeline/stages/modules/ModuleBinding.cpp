/*
 * Loads a module from its path, fills the derived class's slots by export name and closes the
 * library on destruction.
 */
#include "ModuleBinding.h"

namespace pipeline {

ModuleBinding::ModuleBinding(const char* path, std::span<const ModuleEntryName> names, std::span<void*> slots)
    : names_(names), slots_(slots) {
  if (path != nullptr) path_.emplace(path);
  for (void*& slot : slots_) slot = nullptr;
}

ModuleBinding::~ModuleBinding() { Unload(); }

void ModuleBinding::Unload() { library_.Close(); }

int32_t ModuleBinding::Bind() {
  if (!library_.IsLoaded()) {
    if (!path_) return kBindLoadFailed;
    library_ = platform::Library::Open(*path_);
    if (!library_.IsLoaded()) return kBindLoadFailed;
  }
  bool complete = true;
  for (size_t i = 0; i < names_.size(); ++i) {
    slots_[i] = library_.Find(names_[i].name);
    // The loop goes on after a missing name, so HasEntry can tell afterwards which entries were
    // found.
    if (slots_[i] == nullptr && names_[i].required) complete = false;
  }
  return complete ? kBindOk : kBindEntryMissing;
}

} // namespace pipeline
