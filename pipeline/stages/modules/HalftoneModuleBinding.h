#pragma once
// dotscreen64's 26 exports, bound from the path of internal value 263 (settings key HT). Only
// HTIF_GetInkOrder may be missing; its users treat a null entry as failing to get the ink order.
#include <array>

#include "HtifInterface.h"
#include "ModuleBinding.h"

namespace pipeline {

// The lookup order of the exports.
#define TROV_HALFTONE_ENTRIES(X)                                                                     \
  X(HTIF_Initialize, true) X(HTIF_StartPage, true) X(HTIF_GetInkBufferSize, true)                    \
  X(HTIF_GetOutputBufferSize, true) X(HTIF_GetVPosition, true) X(HTIF_SetVPosition, true)            \
  X(HTIF_GetUnprocessedLineNum, true) X(HTIF_DoConvertColor, true) X(HTIF_DoHalftone, true)          \
  X(HTIF_RemaindNormal, true) X(HTIF_EndPage, true) X(HTIF_Terminate, true)                          \
  X(HTIF_ReInitCheck, true) X(HTIF_GetColorConvertData, true) X(HTIF_GetDoubleGamma, true)           \
  X(HTIF_GetDoubleGammaOrg, true) X(HTIF_GetOutBufSizeInHtBuf, true) X(HTIF_GetProcessLine, true)    \
  X(HTIF_GetInkOrder, false) X(HTIF_GetMsshtInfo, true) X(HTIF_RemaindStacked, true)                 \
  X(HTIF_GetInputBufferSize, true) X(HTIF_GetIntentBufferSize, true) X(HTIF_GetCCCBufferSize, true)  \
  X(HTIF_GetInputBufferExpansion, true) X(HTIF_GetSlut, true)

class HalftoneModuleBinding final : public ModuleBinding {
public:
#define TROV_ENTRY_INDEX(name, required) k##name,
  enum Entry : size_t { TROV_HALFTONE_ENTRIES(TROV_ENTRY_INDEX) kEntryCount };
#undef TROV_ENTRY_INDEX
  static const std::array<ModuleEntryName, kEntryCount> kEntryNames;

  explicit HalftoneModuleBinding(const char* path) : ModuleBinding(path, kEntryNames, slots_) {}

  // One typed getter per export, named after it; null until bound or when missing.
#define TROV_ENTRY_GETTER(name, required) \
  name##Fn* name() const { return EntryAs<name##Fn>(k##name); }
  TROV_HALFTONE_ENTRIES(TROV_ENTRY_GETTER)
#undef TROV_ENTRY_GETTER

private:
  std::array<void*, kEntryCount> slots_{};
};

} // namespace pipeline
