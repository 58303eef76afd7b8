/*
 * Builds the export table from the same list as the Entry enum, so names and slots correspond.
 */
#include "HalftoneModuleBinding.h"

namespace pipeline {

#define TROV_ENTRY_NAME(name, required) ModuleEntryName{#name, required},
const std::array<ModuleEntryName, HalftoneModuleBinding::kEntryCount> HalftoneModuleBinding::kEntryNames = {
    TROV_HALFTONE_ENTRIES(TROV_ENTRY_NAME)};
#undef TROV_ENTRY_NAME

} // namespace pipeline
