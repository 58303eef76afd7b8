#include "ConvertCacheRecord.h"

#include <cstdlib>

namespace {

void FreeList(int32_t*& list) {
  std::free(list);
  list = nullptr;
}

} // namespace

void ReleaseConvertCache(ConvertCacheRecord* record) {
  if (record == nullptr) return;
  record->calibration = nullptr;
  record->calibration_length = 0;
  for (ConvertCacheEntry& entry : record->entries) {
    std::free(entry.data);
    entry.data = nullptr;
    entry.size = 0;
  }
  record->entry_count = 0;
  ConvertParam& param = record->param;
  FreeList(param.ink_codes);
  FreeList(param.duty_values);
  FreeList(param.dg0);
  FreeList(param.dg255);
  param.ink_code_count = 0;
  param.duty_count = 0;
}
