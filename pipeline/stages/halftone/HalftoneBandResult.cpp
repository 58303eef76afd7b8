/*
 * Sizes the per-band record vectors, reusing storage from earlier bands.
 */
#include "HalftoneBandResult.h"

#include <algorithm>
#include <new>

namespace pipeline {

bool HalftoneBandResult::Resize(int32_t conversions, int32_t groups, int32_t setCount) {
  try {
    sets.resize(static_cast<size_t>(std::max(setCount, 1)));
    for (HalftoneOutputSet& set : sets) {
      const size_t c = static_cast<size_t>(std::max(conversions, 0));
      const size_t g = static_cast<size_t>(std::max(groups, 0));
      // Vectors only grow, and only added records are zeroed; existing ones keep the previous
      // band's values.
      if (set.conversionOutputs.size() < c) set.conversionOutputs.resize(c, HTIF_DO_OUTPUT{});
      if (set.groupOutputs.size() < g) set.groupOutputs.resize(g, HTIF_DO_OUTPUT{});
      if (set.extraValues.size() < g) set.extraValues.resize(g, 0);
    }
  } catch (const std::bad_alloc&) {
    // Sets enlarged before the failure stay enlarged, so sizes may differ between sets.
    return false;
  }
  return true;
}

} // namespace pipeline
