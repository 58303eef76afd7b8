// A parameter store built from a print-mode information file of arbitrary bytes: declaration,
// every offered print mode selected, the page derivations and a re-initialisation each end with a
// code, and nothing reads outside the records the resource delivers.
#include <cstdint>

#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "TrovParamIds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  pipeline::PrintModeResource resource;
  if (resource.OpenMemory(data, static_cast<uint32_t>(size), nullptr, 0) != TDFF_OK) return 0;
  pipeline::ParamTable table;
  pipeline::ParamStore store(&table, &resource);
  if (store.Initialize(nullptr, nullptr) != TROV_OK) return 0;
  int32_t modes[16] = {};
  int32_t count = 16;
  store.EnumPrintModes(modes, &count);
  for (int32_t i = 0; i < count && i < 16; ++i) {
    store.SetValue(paramid::kPrintModeIndex, &modes[i], 1, true);
    store.UpdateInternalParameters();
    store.SetWeaveLayerParameters(1);
  }
  const int32_t reinitialise = 1;
  store.SetValue(paramid::kReinitialize, &reinitialise, 1, false);
  return 0;
}
