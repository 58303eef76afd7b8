// The converter's profile route on arbitrary profile bytes: a builder LUT (the first byte picks
// 8 or 16 bits, 3 or 4 inputs and 3 or 5 grid points) converted through the rest of the input
// as its profile, plain or block-coded. The eight LUTs are built once; small grids, since the
// route's steps are the same for every grid and a large one only repeats them per node.
#include <array>
#include <cstdint>
#include <vector>

#include "color/ColorConverter.h"
#include "testkit/EngineResources.h"

namespace {

const std::vector<uint8_t>& RouteLut(uint8_t selector) {
  static const std::array<std::vector<uint8_t>, 8> luts = [] {
    std::array<std::vector<uint8_t>, 8> made;
    for (uint8_t s = 0; s < 8; ++s) {
      testkit::LutContainerSpec spec;
      spec.width = 1 + (s & 1);
      spec.dimension = 3 + (s >> 1 & 1);
      spec.grid = (s & 4) ? 5 : 3;
      spec.rstp = 1;
      made[s] = testkit::LutContainer(spec);
    }
    return made;
  }();
  return luts[selector & 7];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const std::vector<uint8_t>& lut = RouteLut(data[0]);
  color::ColorConverter* converter = nullptr;
  if (color::CreateColorConverter(&converter, int32_t(lut.size()), lut.data(), nullptr) != color::CNV_OK) return 0;
  if (color::CcSetItem(converter, color::CNV_ITEM_TABLE, 0, int32_t(size - 1), data + 1) == color::CNV_OK)
    color::CcBuild(converter, color::kBuildProfileRoute);
  color::DestroyColorConverter(&converter);
  return 0;
}
