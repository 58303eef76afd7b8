/*
 * Joins two PMI files: print modes up to kLastPrimaryMode are answered by the primary, higher ones
 * by the secondary with a fallback to the primary. OpenMemory keeps a secondary only when its file
 * id equals the primary's. The fallback repeats the query in the primary under the base mode that
 * the secondary names for the print mode.
 */
#include "resfile/PmiFilePair.h"

#include <cstring>

#include "resfile/PmiTags.h"

PmiFilePair::PmiFilePair() = default;
PmiFilePair::~PmiFilePair() = default;

TdffResult PmiFilePair::OpenMemory(const void* primaryImage, uint32_t primarySize, const void* secondaryImage,
                                   uint32_t secondarySize) {
  if (primaryImage != nullptr) {
    if (TdffResult r = primary_.OpenMemory(primaryImage, primarySize, kTdffOpenDirect); r != TDFF_OK) return r;
  }
  if (secondaryImage == nullptr) return TDFF_OK;
  if (TdffResult r = secondary_.OpenMemory(secondaryImage, secondarySize, kTdffOpenDirect); r != TDFF_OK) {
    secondary_.Reset();
    return r;
  }
  int32_t primaryId = 0, secondaryId = 0;
  TdffResult matched = TDFF_OK;
  // An unreadable id on either side is enough to drop the secondary; the primary stays open
  // whatever the outcome.
  if (primary_.GetFileId(&primaryId) != TDFF_OK || secondary_.GetFileId(&secondaryId) != TDFF_OK) {
    matched = TDFF_ERR_FILE_READ;
  } else if (primaryId != secondaryId) {
    matched = TDFF_ERR_FILE;
  }
  if (matched != TDFF_OK) secondary_.Reset();
  return matched;
}

TdffResult PmiFilePair::GetBaseMode(int32_t printMode, int32_t* baseMode) {
  // One 32-bit element, read into room for any one element so that a wrong type cannot overrun.
  alignas(8) uint8_t scratch[16] = {};
  int32_t type = 0, count = 0;
  TdffResult r = secondary_.GetPmInfoValue(printMode, pmi::kBaseMode, &type, &count, scratch, 1);
  if (r != TDFF_OK) return r;
  if (count != 1) return count == 0 ? TDFF_ERR_NOTSUPPORT : TDFF_ERR_INSUFFICENT_BUFFER;
  if (type != kTdffUInt32 && type != kTdffSInt32) return TDFF_ERR_PARAM;
  std::memcpy(baseMode, scratch, sizeof *baseMode);
  return TDFF_OK;
}

TdffResult PmiFilePair::GetPmInfoValue(int32_t printMode, int32_t id, int32_t* elementType, int32_t* count,
                                       void* buffer, int32_t capacity) {
  if (printMode <= pmi::kLastPrimaryMode) {
    return primary_.GetPmInfoValue(printMode, id, elementType, count, buffer, capacity);
  }
  // Presence decides, not the success of the read: an entry too large for the buffer returns its
  // error instead of falling back.
  if (HasPmEntry(&secondary_, printMode, id) != 0) {
    return secondary_.GetPmInfoValue(printMode, id, elementType, count, buffer, capacity);
  }
  int32_t base = 0;
  if (TdffResult r = GetBaseMode(printMode, &base); r != TDFF_OK) return r;
  return primary_.GetPmInfoValue(base, id, elementType, count, buffer, capacity);
}

int32_t PmiFilePair::HasPmEntry(PmiFile* file, int32_t printMode, int32_t id) {
  if (file == nullptr) return 0;
  // The count starts at -1 so that TDFF_OK passes as an entry only when the call really reported
  // an empty item.
  int32_t type = 0, count = -1;
  TdffResult r = file->GetPmInfoValue(printMode, id, &type, &count, nullptr, 0);
  return r == TDFF_ERR_INSUFFICENT_BUFFER || (r == TDFF_OK && count == 0) ? 1 : 0;
}
