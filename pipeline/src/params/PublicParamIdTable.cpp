/*
 * Builds, at compile time, the table that maps internal parameter ids to public ones, and searches
 * it. The rows come from runs of ids that follow an arithmetic rule plus a few listed exceptions,
 * and are then sorted by internal id, which the binary search in LookupPublicParamId depends on.
 */
#include "PublicParamIdTable.h"

#include <algorithm>

namespace pipeline {

namespace {

struct InternalRun {
  int32_t first;
  int32_t last;
};

// Most rows follow one rule: public = group * 100 + index, over these runs of internal ids.
constexpr std::array<InternalRun, 8> kRuleRuns = {{
    {256, 259}, {512, 520}, {768, 782}, {1024, 1043}, {1280, 1291}, {1536, 1557}, {1792, 1809}, {2048, 2058},
}};
// The rows outside the rule.
constexpr std::array<PublicParamIdPair, 2> kExceptions = {{{322, 796}, {622, 1570}}};

// Internal 520 is 0x208, so group 2 and index 8 give public 208. By the rule 796 (0x31C) would
// give 328, which is why its 322 is listed as an exception.
constexpr int32_t RulePublicId(int32_t internal) { return (internal >> 8) * 100 + (internal & 0xFF); }

constexpr auto BuildTable() {
  std::array<PublicParamIdPair, kPublicParamIdRows> rows{};
  size_t n = 0;
  for (const InternalRun& run : kRuleRuns)
    for (int32_t id = run.first; id <= run.last; ++id) rows[n++] = {RulePublicId(id), id};
  for (const PublicParamIdPair& pair : kExceptions) rows[n++] = pair;
  // The exceptions were appended last, but 796 belongs between the runs ending at 782 and starting
  // at 1024.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.internal_id < b.internal_id; });
  return rows;
}

constexpr size_t CountRows() {
  size_t n = kExceptions.size();
  for (const InternalRun& run : kRuleRuns) n += static_cast<size_t>(run.last - run.first + 1);
  return n;
}
// With too few rows the array would keep zeroed entries, which would sort to the front as a false
// id 0. Change kPublicParamIdRows together with the runs.
static_assert(CountRows() == kPublicParamIdRows);

} // namespace

constinit const std::array<PublicParamIdPair, kPublicParamIdRows> PublicParamIdTable = BuildTable();

int32_t LookupPublicParamId(int32_t internalId) {
  const auto it = std::lower_bound(PublicParamIdTable.begin(), PublicParamIdTable.end(), internalId,
                                   [](const PublicParamIdPair& row, int32_t id) { return row.internal_id < id; });
  // The search stops at the first row not below the id, so the match must be confirmed: 260 lands
  // on the row of 512 and gives kNoPublicId.
  return it != PublicParamIdTable.end() && it->internal_id == internalId ? it->public_id : kNoPublicId;
}

} // namespace pipeline
