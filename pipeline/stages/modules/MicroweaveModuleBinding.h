#pragma once
// passweave64's five exports, bound from the path of internal value 265 (settings key MW); all
// of them are required.
#include <array>

#include "ModuleBinding.h"
#include "MwifInterface.h"

namespace pipeline {

#define TROV_MICROWEAVE_ENTRIES(X)                                                        \
  X(MWIF_Initialize, true) X(MWIF_DoMicroWeave, true) X(MWIF_MoveDown, true) X(MWIF_Terminate, true) \
  X(MWIF_Flush, true)

class MicroweaveModuleBinding final : public ModuleBinding {
public:
#define TROV_ENTRY_INDEX(name, required) k##name,
  enum Entry : size_t { TROV_MICROWEAVE_ENTRIES(TROV_ENTRY_INDEX) kEntryCount };
#undef TROV_ENTRY_INDEX
  static const std::array<ModuleEntryName, kEntryCount> kEntryNames;

  explicit MicroweaveModuleBinding(const char* path) : ModuleBinding(path, kEntryNames, slots_) {}

#define TROV_ENTRY_GETTER(name, required) \
  name##Fn* name() const { return EntryAs<name##Fn>(k##name); }
  TROV_MICROWEAVE_ENTRIES(TROV_ENTRY_GETTER)
#undef TROV_ENTRY_GETTER

private:
  std::array<void*, kEntryCount> slots_{};
};

} // namespace pipeline
