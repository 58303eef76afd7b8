/*
 * Puts a table entry into its freshly declared state, with identity and name filled in and the
 * value slot cleared.
 */
#include "ParamEntry.h"

#include <cstring>

namespace pipeline {

void ParamEntry::Declare(int32_t typeCode, int32_t accessKind, int32_t internalId, int32_t publicId, const char* text) {
  type = typeCode;
  access = accessKind;
  internal_id = internalId;
  public_id = publicId;
  std::memset(name, 0, sizeof name);
  // At most 49 of the 52 cleared bytes are written, so a terminator remains.
  if (text != nullptr) std::strncpy(name, text, kParamNameMaxLength);
  name_size = static_cast<int32_t>(std::strlen(name)) + 1;
  scalar.i64 = 0;
  array.reset();
  const bool isArray = IsParamArrayType(typeCode);
  count = isArray ? -1 : 1;
  capacity = isArray ? -1 : 1;
}

} // namespace pipeline
