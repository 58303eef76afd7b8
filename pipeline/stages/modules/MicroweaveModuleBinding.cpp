/*
 * Builds the export table from the entry list, which keeps names and slot indices in step.
 */
#include "MicroweaveModuleBinding.h"

namespace pipeline {

#define TROV_ENTRY_NAME(name, required) ModuleEntryName{#name, required},
const std::array<ModuleEntryName, MicroweaveModuleBinding::kEntryCount> MicroweaveModuleBinding::kEntryNames = {
    TROV_MICROWEAVE_ENTRIES(TROV_ENTRY_NAME)};
#undef TROV_ENTRY_NAME

} // namespace pipeline
