// Value 1297's records from any bytes: every record read lies within the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PageSetupRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> value(data, size);
  size_t covered = 0;
  for (const pipeline::PageSetupRecord& record : pipeline::ReadPageSetupRecords(value)) {
    covered += pipeline::kPageSetupRecordHeader + record.bytes.size();
    if (record.bytes.data() + record.bytes.size() > data + size || covered > size) std::abort();
  }
  return 0;
}
