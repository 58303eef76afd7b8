#pragma once
// The primary and the secondary print-mode information file used together. Print-mode indexes up
// to pmi::kLastPrimaryMode belong to the primary, higher ones to the secondary, whose print modes
// may inherit every value they do not hold from the primary print mode they name (kBaseMode).
// The secondary is optional: a closed secondary fails every query, so higher indexes then fail.
// One thread at a time.
#include <cstdint>

#include "resfile/PmiFile.h"

class PmiFilePair {
public:
  PmiFilePair();
  PmiFilePair(const PmiFilePair&) = delete;
  PmiFilePair& operator=(const PmiFilePair&) = delete;
  virtual ~PmiFilePair();

  // Opens what is given, primary first (mode 0). A secondary that fails to open, or whose
  // identity cannot be read (TDFF_ERR_FILE_READ) or differs from the primary's (TDFF_ERR_FILE),
  // is left closed; the primary is never touched by the secondary's failure.
  TdffResult OpenMemory(const void* primaryImage, uint32_t primarySize, const void* secondaryImage,
                        uint32_t secondarySize);
  // The value query of the pair, applying the index split and the inheritance.
  TdffResult GetPmInfoValue(int32_t printMode, int32_t id, int32_t* elementType, int32_t* count, void* buffer,
                            int32_t capacity);
  // 1 when the file answers the value query without a failure, else 0 (also for no file).
  int32_t HasPmEntry(PmiFile* file, int32_t printMode, int32_t id);
  // The primary print mode a secondary print mode inherits from.
  TdffResult GetBaseMode(int32_t printMode, int32_t* baseMode);

  PmiFile& Primary() { return primary_; }
  PmiFile& Secondary() { return secondary_; }

private:
  // Declared in this order so that the secondary is destroyed first.
  PmiFile primary_;
  PmiFile secondary_;
};
