/*
 * Checks that a resource file is of the expected kind. The file is opened in a temporary pair that
 * lives only for the check, its kind string is read in two passes, and the string is compared with
 * the one listed for the kind number.
 */
#include "ResourceKind.h"

#include <cstring>
#include <memory>
#include <new>

#include "TdffCodeToResult.h"
#include "resfile/PmiFilePair.h"

namespace pipeline {

namespace {

// The position is the kind number, so the order must match ResourceKindNumber.
constexpr const char* kKindStrings[] = {"PMID", "KXMI", "VAR", "KRSP", "MWR"};

TrovResult CheckKindOf(PmiFile& file, int32_t kind) {
  const char* expected = ResourceKindString(kind);
  // A number without a string passes without the kind being read, though by now the file has had
  // to open.
  if (expected == nullptr) return TROV_OK;
  int32_t size = 0;
  // The sizing call must ask for a buffer. Any other answer, success included, means there is no
  // usable kind string and counts as a wrong format.
  if (file.GetKind(nullptr, &size) != TDFF_ERR_INSUFFICENT_BUFFER || size <= 0) return TROV_ERR_FILE_FORMAT;
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!text) return TROV_ERR_MEMORY;
  if (TdffResult r = file.GetKind(text.get(), &size); r != TDFF_OK) return TrovErrorClass(TdffCodeToResult(r));
  // The stored string ends with its NUL; the lengths must agree as well as the bytes.
  const size_t length = strnlen(text.get(), static_cast<size_t>(size));
  // The length is compared first, so memcmp stays within both strings and "VAR" does not match a
  // longer string that starts with it.
  return length == std::strlen(expected) && std::memcmp(text.get(), expected, length) == 0 ? TROV_OK
                                                                                            : TROV_ERR_FILE_FORMAT;
}

} // namespace

const char* ResourceKindString(int32_t kind) {
  return kind >= 0 && kind < static_cast<int32_t>(std::size(kKindStrings)) ? kKindStrings[kind] : nullptr;
}

TrovResult CheckResourceKindInMemory(const void* image, uint32_t size, int32_t kind) {
  PmiFilePair pair;
  if (TdffResult r = pair.OpenMemory(image, size, nullptr, 0); r != TDFF_OK) return TrovErrorClass(TdffCodeToResult(r));
  return CheckKindOf(pair.Primary(), kind);
}

TrovResult CheckResourceKind(const char* path, int32_t kind) {
  PmiFilePair pair;
  // A missing path opens nothing, and the kind cannot be read.
  if (TdffResult r = pair.Primary().Open(path); r != TDFF_OK) return TrovErrorClass(TdffCodeToResult(r));
  return CheckKindOf(pair.Primary(), kind);
}

} // namespace pipeline
