// Parts of the store that read the print-mode resource.
#include "ParamStore.h"

namespace pipeline {

TrovResult ParamStore::Initialize(const std::vector<StorePath>*, const std::vector<StoreInteger>*) {
  return TROV_ERR_INTERNAL;
}
TrovResult ParamStore::EnumPrintModes(int32_t*, int32_t*) { return TROV_ERR_INTERNAL; }
TrovResult ParamStore::SelectPrintMode(int32_t mode) {
  if (mode < 0) return TROV_ERR_PARAM_OUTRANGE;
  return TROV_ERR_INTERNAL;
}
TrovResult ParamStore::IsColorReproductionSupported(int32_t) { return TROV_ERR_INTERNAL; }
TrovResult ParamStore::AttachSecondaryPmi(const char*) { return TROV_ERR_INTERNAL; }
TrovResult ParamStore::ApplyConditionalRules() { return TROV_ERR_INTERNAL; }
TrovResult ParamStore::ReadResourceItem(int32_t, void*, int32_t*) { return TROV_ERR_INTERNAL; }

} // namespace pipeline
