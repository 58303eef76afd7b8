#pragma once
// The built-in public ids: the number a parameter is known by at the interface when its
// declaration in the print-mode resource gives none. Rows are sorted by internal id.
#include <array>
#include <cstdint>

namespace pipeline {

struct PublicParamIdPair {
  int32_t public_id;
  int32_t internal_id;
};

inline constexpr int32_t kNoPublicId = -1;
// What a declaration carries when it leaves the public id to the built-in table.
inline constexpr int32_t kPublicIdFromTable = -9999;
inline constexpr int32_t kPublicParamIdRows = 113;

extern const std::array<PublicParamIdPair, kPublicParamIdRows> PublicParamIdTable;

// The public id of an internal id, kNoPublicId when the table has no row for it.
int32_t LookupPublicParamId(int32_t internalId);

} // namespace pipeline
