// A parameter store built from a print-mode information file of arbitrary bytes: declaration,
// every offered print mode selected, the page derivations and a re-initialisation each end with a
// code, and nothing reads outside the records the resource delivers.
#include <cstdint>
#include <cstring>

#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "TrovParamIds.h"

namespace {

// A caller hands values in the type the file declared for the id, as the interface asks.
struct DeclaredValue {
  alignas(8) unsigned char bytes[8] = {};
  DeclaredValue(const pipeline::ParamTable& table, int32_t id, int32_t value) {
    const pipeline::ParamEntry* entry = table.FindEntry(id);
    const int32_t type = entry != nullptr ? entry->type : kParamSint32;
    const int64_t wide = value;
    const double real = value;
    const int16_t narrow = static_cast<int16_t>(value);
    switch (type) {
      case kParamSint64: case kParamSint64Array: std::memcpy(bytes, &wide, sizeof wide); break;
      case kParamDouble: case kParamDoubleArray: std::memcpy(bytes, &real, sizeof real); break;
      case kParamSint16: case kParamSint16Array: std::memcpy(bytes, &narrow, sizeof narrow); break;
      default: std::memcpy(bytes, &value, sizeof value); break;
    }
  }
};

} // namespace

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
    const DeclaredValue mode(table, paramid::kPrintModeIndex, modes[i]);
    store.SetValue(paramid::kPrintModeIndex, mode.bytes, 1, true);
    store.UpdateInternalParameters();
    store.SetWeaveLayerParameters(1);
  }
  const DeclaredValue reinitialise(table, paramid::kReinitialize, 1);
  store.SetValue(paramid::kReinitialize, reinitialise.bytes, 1, false);
  return 0;
}
