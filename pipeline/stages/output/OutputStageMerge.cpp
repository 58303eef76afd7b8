// Merging a page's output groups into one that prints every ink of the printer from every
// conversion, for stages that send all inks through one weave.
#include <algorithm>
#include <new>
#include <numeric>
#include <vector>

#include "CPRTInfoSet.h"
#include "OutputStageBase.h"
#include "StageValues.h"

namespace pipeline {

TrovResult OutputStageBase::MergeOutputGroups(CPRTInfoSet* pageRecords) {
  if (pageRecords == nullptr) return TROV_ERR_PARAM;
  CPRTInfoSet& page = *pageRecords;
  std::vector<int32_t> all;
  ReadStageInts(store_, 786, all);
  all.erase(std::remove_if(all.begin(), all.end(), [](int32_t code) { return code < 0; }), all.end());
  // Group 0's code table holds one entry per ink a page may print.
  if (all.size() > static_cast<size_t>(TROV_INK_NUM_MAX)) return TROV_ERR_PARAM_OUTRANGE;
  const int32_t convs = std::max(page.convNum, 0);
  std::vector<int32_t>& identity = page.outGroupConvIndexes[0];
  try {
    identity.resize(static_cast<size_t>(convs));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  std::iota(identity.begin(), identity.end(), 0);
  const int32_t old = page.outGroupNum;
  page.outGroupNum = 1;
  page.base.out_group_info_num = 1;
  CodeList& codes = page.outGroupInkCodes[0];
  codes.fill(0);
  std::copy(all.begin(), all.end(), codes.begin());
  // The group points into the page's own tables, so a copy of the page carries it along.
  OUTGROUP& group = page.outGroups[0];
  group.out_ink_num = static_cast<int32_t>(all.size());
  group.p_out_ink_code = codes.data();
  group.use_conv_num = convs;
  group.p_use_conv_index = identity.data();
  for (int32_t g = 1; g < std::min(old, kMaxOutGroups); ++g)
    for (size_t k = 0; k < page.outFlags[0].size(); ++k)
      if (page.outFlags[static_cast<size_t>(g)][k] != 0) page.outFlags[0][k] = 1;
  return TROV_OK;
}

} // namespace pipeline
