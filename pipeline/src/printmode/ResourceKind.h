#pragma once
// The kind check that the pipeline makes of every resource file it loads: the string in item
// kKind of the file must be the kind's string exactly. The result is a class alone: 0, the
// class of the open failure, TROV_ERR_FILE_FORMAT for another or a missing kind, TROV_ERR_MEMORY.
#include <cstdint>

#include "TrovErrors.h"

namespace pipeline {

enum ResourceKindNumber : int32_t {
  kKindPrimaryPmi = 0,   // "PMID"
  kKindSecondaryPmi = 1, // "KXMI"
  kKindHalftone = 2,     // "VAR"
  kKindResource3 = 3,    // "KRSP"
  kKindMicroweave = 4,   // "MWR"
};

// The kind string of a kind number; null outside 0-4, which expects nothing (the check gives 0).
const char* ResourceKindString(int32_t kind);

TrovResult CheckResourceKind(const char* path, int32_t kind);
TrovResult CheckResourceKindInMemory(const void* image, uint32_t size, int32_t kind);

} // namespace pipeline
