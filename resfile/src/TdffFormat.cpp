/*
 * Turns a terminated key path into a span that borrows the caller's array and leaves the
 * terminator out.
 */
#include "resfile/TdffFormat.h"

TdffResult TdffParsePath(const int32_t* path, std::span<const int32_t>* tags) {
  if (path == nullptr || tags == nullptr) return TDFF_ERR_PARAM;
  // The bound is inclusive, so kTdffMaxDepth tags are accepted with the terminator one place after
  // them.
  for (size_t i = 0; i <= kTdffMaxDepth; ++i) {
    if (path[i] == kTdffEndOfPath) {
      *tags = std::span<const int32_t>(path, i);
      return TDFF_OK;
    }
  }
  return TDFF_ERR_PARAM;
}
