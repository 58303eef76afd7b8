#pragma once
// The colour-conversion cache record that dotscreen64 keeps in the pipeline's value store (value
// 1627, stored as its bytes). The blocks it points to are allocated by dotscreen64 with malloc and
// freed by whichever module clears the value: dotscreen64 when it destroys its conversion data,
// bandpipe64 when the parameter store is re-initialised. Both libraries read the same bytes, so
// the layout is pinned below for the 64-bit build.
#include <cstddef>
#include <cstdint>

extern "C" {

inline constexpr int32_t kConvertCacheEntries = 16;

struct ConvertCacheEntry {
  int32_t id;
  int32_t size;
  void* data; // a converted resource block
};

// The conversion inputs of the last conversion; the four lists belong to the record.
struct ConvertParam {
  int32_t ink_code_count;
  int32_t* ink_codes;
  int32_t duty_count;
  int32_t* duty_values; // 1024 = 100 %
  int32_t reserved0;
  uint64_t reserved1;
  int32_t* dg0;   // outputInkCount values each
  int32_t* dg255;
  uint64_t reserved2;
  int32_t value1616; // first int of value 1616
  int32_t value1619; // first int of value 1619
};

struct ConvertCacheRecord {
  int32_t zero;
  int32_t ink_limit_percent;
  int32_t value1613; // first int of value 1613, 0 when absent
  ConvertParam param;
  int32_t entry_count;
  ConvertCacheEntry entries[kConvertCacheEntries];
  int32_t calibration_length;
  const void* calibration; // points into value 1612; not owned
};

} // extern "C"

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(ConvertParam) == 80);
static_assert(offsetof(ConvertParam, dg0) == 48);
static_assert(offsetof(ConvertParam, value1616) == 72);
static_assert(offsetof(ConvertCacheRecord, param) == 16);
static_assert(offsetof(ConvertCacheRecord, entry_count) == 96);
static_assert(offsetof(ConvertCacheRecord, entries) == 104);
static_assert(offsetof(ConvertCacheRecord, calibration_length) == 360);
static_assert(offsetof(ConvertCacheRecord, calibration) == 368);
static_assert(sizeof(ConvertCacheRecord) == 376);
#endif

// Frees every block the record owns and clears its counts and pointers; null does nothing.
void ReleaseConvertCache(ConvertCacheRecord* record);
