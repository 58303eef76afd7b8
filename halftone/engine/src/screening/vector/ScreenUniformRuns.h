#pragma once
// The uniform screening runs over one set of 16-bit lanes V (ScreenLanes.h): 32 cells against
// one level's thresholds, the codes packed as the kernels pack them (2-bit: pixel 0 in bits 7-6;
// 1-bit: pixel 0 in bit 7). Templates over V only, so the sources of two sets share no code.
#include <cstdint>

#include "ScreenRuns.h"

namespace halftone::screenrun {

template <class V>
struct UniformCodes {
  using R = typename V::R;

  // Per cell, 1 where the threshold fires.
  template <Compare C>
  static R Fires(R cells, int32_t threshold) {
    if constexpr (C == Compare::Low13) {
      const R x = V::Or16(V::And16(cells, V::Set16(0x1FFF)), V::Set16(0x2000));
      const R d = V::Sub16(x, V::Set16(static_cast<uint16_t>(threshold & 0x1FFF)));
      return V::And16(V::template Shr16<12>(d), V::Set16(1));
    } else {
      return V::FiresWide(cells, threshold);
    }
  }

  template <int OutputBits, Compare C>
  static void Run(uint8_t* out, const uint16_t* const cells[kRunGroups], const int32_t thresholds[3]) {
    for (int half = 0; half < V::kHalves; ++half) {
      const R c = V::Cells(cells + half * V::kGroups);
      if constexpr (OutputBits == 2) {
        const R code = V::Add16(V::Add16(Fires<C>(c, thresholds[0]), Fires<C>(c, thresholds[1])), Fires<C>(c, thresholds[2]));
        V::StoreCodes2(out + half * V::kGroups, code);
      } else {
        V::StoreCodes1(out + half * V::kGroups / 2, Fires<C>(c, thresholds[0]));
      }
    }
  }

  static constexpr UniformRuns Table() {
    return {{{&Run<1, Compare::Wide>, &Run<1, Compare::Low13>}, {&Run<2, Compare::Wide>, &Run<2, Compare::Low13>}}};
  }
};

} // namespace halftone::screenrun
