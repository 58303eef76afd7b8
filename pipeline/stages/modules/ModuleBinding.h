#pragma once
// A module that bandpipe64 loads by path at run time and binds by export name. The derived class
// gives the table of names (in lookup order, each required or optional) and the slots the found
// entries go into; one Bind serves all three modules.
//
// Contract:
// - Construction keeps a copy of the path (the store's string is valid only until the value is
//   stored again) and touches no file.
// - Bind loads the module once; a later Bind looks the names up again without loading it again.
//   Every name is looked up; a missing one leaves its slot null. Found entries stay set after -2,
//   and the module stays loaded until the binding is destroyed.
// - The entry slots are read-only after Bind, so worker threads may call the entries at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Library.h"

namespace pipeline {

inline constexpr int32_t kBindOk = 0;
inline constexpr int32_t kBindLoadFailed = -1;   // no path, or the library cannot be loaded
inline constexpr int32_t kBindEntryMissing = -2; // loaded, but a required export is missing

struct ModuleEntryName {
  const char* name;
  bool required;
};

class ModuleBinding {
public:
  virtual ~ModuleBinding();
  ModuleBinding(const ModuleBinding&) = delete;
  ModuleBinding& operator=(const ModuleBinding&) = delete;

  int32_t Bind();
  bool IsLoaded() const { return library_.IsLoaded(); }
  // Null when the binding was made without a path.
  const char* Path() const { return path_ ? path_->c_str() : nullptr; }
  // The table in lookup order, and whether the entry at a position of it is bound.
  std::span<const ModuleEntryName> EntryNames() const { return names_; }
  bool HasEntry(size_t index) const { return index < slots_.size() && slots_[index] != nullptr; }

protected:
  // names and slots have the same length and outlive the binding's use of them.
  ModuleBinding(const char* path, std::span<const ModuleEntryName> names, std::span<void*> slots);
  void Unload();
  template <typename Fn> Fn* EntryAs(size_t index) const { return reinterpret_cast<Fn*>(slots_[index]); }

private:
  std::optional<std::string> path_;
  platform::Library library_;
  std::span<const ModuleEntryName> names_;
  std::span<void*> slots_;
};

} // namespace pipeline
