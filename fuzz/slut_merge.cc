// A base and layer SLUT packages cut from arbitrary bytes, scanned and merged. Byte 0 chooses
// the stack count and the insert and header-mark flags, then one u16 length per package; the
// rest is cut into the packages in order. The merge may refuse; it may never read or write
// outside the packages or the merged buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "SlutPackageMerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  pipeline::SlutMergeInput in;
  in.stackCount = data[0] % 19;
  in.insertSecondBase = (data[0] & 0x40) != 0;
  in.markHeader = (data[0] & 0x80) != 0;
  const size_t packageCount = static_cast<size_t>(in.stackCount) + 2 > pipeline::kStackSlots
                                  ? pipeline::kStackSlots
                                  : static_cast<size_t>(in.stackCount) + 2;
  size_t at = 1;
  std::vector<std::vector<uint8_t>> packages(packageCount);
  std::vector<size_t> lengths(packageCount, 0);
  for (size_t k = 0; k < packageCount && at + 2 <= size; ++k, at += 2) lengths[k] = data[at] | data[at + 1] << 8;
  for (size_t k = 0; k < packageCount; ++k) {
    const size_t n = lengths[k] < size - at ? lengths[k] : size - at;
    // Own copies of exactly the cut length, so a read past a package is seen.
    packages[k].assign(data + at, data + at + n);
    at += n;
    in.packages[k] = {packages[k].empty() ? nullptr : packages[k].data(), static_cast<int64_t>(n)};
    pipeline::ScanSlutPackage(in.packages[k].data, in.packages[k].size);
  }
  std::vector<uint8_t> merged;
  if (pipeline::MergeSlutPackages(in, merged) == TROV_OK && !merged.empty()) {
    volatile uint8_t sink = merged.front() ^ merged.back();
    (void)sink;
  }
  return 0;
}
