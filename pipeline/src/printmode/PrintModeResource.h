#pragma once
// The pipeline instance's print-mode resource: the pair of print-mode information files loaded
// from the settings (primary) and from parameter 1042 (secondary), with the operations behind the
// print-mode exports and the parameter store's print-mode selection. Results are pipeline codes;
// failures of the files' queries arrive converted by TdffCodeToResult (module nibble 6). Used only
// on the thread of the instance's exported calls.
#include <cstdint>
#include <string>

#include "TrovErrors.h"
#include "resfile/PmiFilePair.h"

namespace pipeline {

// One record of EnumPmInfoValue: an id and its values, each a 32-bit element.
struct PmInfoValue {
  int32_t internalId;
  const int32_t* values; // null for a count of 0
  int32_t count;
};
// Each record takes this many bytes at the start of the buffer, whatever the pointer width.
inline constexpr uint32_t kPmInfoValueRecordBytes = 24;
static_assert(sizeof(PmInfoValue) <= kPmInfoValueRecordBytes);

inline constexpr char kSecondaryPmiFileName[] = "kxmc_pmi.tdf";

class PrintModeResource : public PmiFilePair {
public:
  // Reads each given file whole, checks its kind (primary "PMID", secondary "KXMI") and opens it;
  // a call with the secondary alone replaces the secondary and checks it against the primary.
  TrovResult Load(const char* primaryPath, const char* secondaryPath);

  // The offered print-mode indexes, the primary's first; two-pass on count.
  TrovResult EnumPmIndex(int32_t* buffer, int32_t capacity, int32_t* count);
  // The value of an id that the primary lists among its print-mode info ids.
  TrovResult GetListedPmInfoValue(int32_t printMode, int32_t id, void* buffer, int32_t capacity, int32_t* count);
  // A two-pass value read restricted to 32-bit and string items; capacity and count in elements.
  TrovResult ReadPmValue(int32_t printMode, int32_t id, void* buffer, int32_t capacity, int32_t* count);
  TrovResult GetColorReproductionList(int32_t printMode, int32_t* buffer, int32_t capacity, int32_t* count);
  TrovResult EnumPmParamInfo(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size);
  // The values of the ids every print mode sets when selected, as PmInfoValue records followed by
  // their values; two-pass on size.
  TrovResult EnumPmInfoValue(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size);
};

// The secondary file in a folder: folder, separator, "kxmc_pmi.tdf". False when the folder holds
// no separator ("\\" or "/").
bool MakeSecondaryPmiPath(const char* folder, std::string* path);

} // namespace pipeline
