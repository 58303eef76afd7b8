/*
 * Turns tags into key paths with an end mark and reads single 32-bit values and lists through
 * them. ReadSingle throws its errors, while ReadInt32List returns the codes it gets.
 */
#include "PmiKey.h"

#include <cstring>

#include "resfile/TdffException.h"
#include "resfile/TdffFormat.h"

PmiKey::PmiKey(std::initializer_list<int32_t> tags) {
  if (tags.size() > kMaxTags) TdffThrow(TDFF_ERR_PARAM);
  size_t i = 0;
  for (int32_t tag : tags) {
    if (tag == kTdffEndOfPath) TdffThrow(TDFF_ERR_NOTSUPPORT);
    tags_[i++] = tag;
  }
  // The array has one place more than the tag limit, so the end mark still fits after eight tags.
  tags_[i] = kTdffEndOfPath;
}

void ReadSingle(TdffDocument& doc, const PmiKey& key, const TdffDirHandle* start, int32_t* value) {
  if (value == nullptr) TdffThrow(TDFF_ERR_PARAM);
  // Room for one element of any type, so a wrong type is refused after the read, not overrun.
  alignas(8) uint8_t scratch[16] = {};
  int32_t type = 0, count = 0;
  TdffCheck(doc.GetItemData(key.data(), &type, &count, scratch, 1, start));
  if (count == 0) TdffThrow(TDFF_ERR_NOTSUPPORT);
  if (!IsInt32Type(type)) TdffThrow(TDFF_ERR_PARAM);
  std::memcpy(value, scratch, sizeof *value);
}

TdffResult ReadInt32List(TdffDocument& doc, const PmiKey& key, const TdffDirHandle* start, int32_t* buffer,
                         int32_t capacity, int32_t* count) {
  if (count == nullptr) return TDFF_ERR_PARAM;
  int32_t type = 0, n = 0;
  // The probe without a buffer fetches type and count, so a wrong type is refused before the
  // caller's buffer or *count is written.
  TdffResult first = doc.GetItemData(key.data(), &type, &n, nullptr, 0, start);
  if (first != TDFF_OK && first != TDFF_ERR_INSUFFICENT_BUFFER) return first;
  if (n != 0 && !IsInt32Type(type)) return TDFF_ERR_PARAM;
  *count = n;
  if (n == 0) return TDFF_OK;
  if (buffer == nullptr || capacity < n) return TDFF_ERR_INSUFFICENT_BUFFER;
  return doc.GetItemData(key.data(), &type, &n, buffer, capacity, start);
}
