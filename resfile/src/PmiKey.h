#pragma once
// Key paths of PMI items built from tags that may come from a caller (print-mode indexes, ids), and
// the typed reads that the resource file classes make. Everything here throws TdffException.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "resfile/TdffDocument.h"

// A tag of -1 would end the path early and name another item, so a key holding one names nothing
// (TDFF_ERR_NOTSUPPORT).
class PmiKey {
public:
  PmiKey(std::initializer_list<int32_t> tags);
  const int32_t* data() const { return tags_.data(); }

private:
  static constexpr size_t kMaxTags = 8;
  std::array<int32_t, kMaxTags + 1> tags_{};
};

constexpr bool IsInt32Type(int32_t elementType) { return elementType == 5 || elementType == 6; }

// One 32-bit element: TDFF_ERR_PARAM for another element type, TDFF_ERR_INSUFFICENT_BUFFER for
// more than one element, TDFF_ERR_NOTSUPPORT for an empty item.
void ReadSingle(TdffDocument& doc, const PmiKey& key, const TdffDirHandle* start, int32_t* value);

// A two-pass read of a 32-bit list: *count receives its length; TDFF_ERR_INSUFFICENT_BUFFER
// without a buffer or below that capacity. Returns the code instead of throwing it.
TdffResult ReadInt32List(TdffDocument& doc, const PmiKey& key, const TdffDirHandle* start, int32_t* buffer,
                         int32_t capacity, int32_t* count);

// An id list read in two passes through list(buffer, capacity, count), whose first pass must
// report the count with TDFF_ERR_INSUFFICENT_BUFFER.
template <class ListIds>
TdffResult ReadIds(ListIds list, std::vector<int32_t>* ids) {
  int32_t count = 0;
  TdffResult first = list(nullptr, 0, &count);
  if (first != TDFF_ERR_INSUFFICENT_BUFFER) return first == TDFF_OK ? TDFF_ERR_UNKNOWN : first;
  ids->assign(static_cast<size_t>(count), 0);
  return list(ids->data(), count, &count);
}
