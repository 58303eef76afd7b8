// The converter's profile route on arbitrary profile bytes: a builder LUT (the first byte picks
// 8 or 16 bits, 3 or 4 inputs and 3 or 5 grid points) converted through the rest of the input
// as its profile, plain or block-coded. The eight LUTs are built once; small grids, since the
// route's steps are the same for every grid and a large one only repeats them per node.
// The route links its one profile at a fixed level: a table profile samples 17^3 or 17^4 nodes,
// a matrix/TRC one builds 65536-point output curves, a second or more an input under the
// sanitizers. The link is run for the share of inputs LinkCost.h gives its cost; the others stop
// once the converter holds the profile item (the linker has its own harness, fuzz_icc_transform).
#include <array>
#include <cstdint>
#include <vector>

#include "LinkCost.h"
#include "color/ColorConverter.h"
#include "color/PackedLutData.h"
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

// The nodes or curve points the route's link would evaluate for these profile bytes (0 when they
// do not open as a profile: the route fails before linking).
uint64_t RouteCost(const uint8_t* bytes, size_t size) {
  color::ByteBlock plain;
  if (color::UnpackDataBlock(bytes, int32_t(size), &plain) != color::kPackOk) return 0;
  const icc::IccProfileSource source{icc::kIccSourceMemory, plain.data.get(), int32_t(plain.length)};
  icc::IccProfile* profile = nullptr;
  if (icc::IccOpenProfile(&source, &profile) != 0) return 0;
  const uint64_t cost = icc_fuzz::HasTableSide(profile) ? icc_fuzz::GridNodes(17, icc_fuzz::DataChannels(profile))
                                                        : 3 * 65536;
  icc::IccFreeProfile(profile);
  return cost;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const std::vector<uint8_t>& lut = RouteLut(data[0]);
  color::ColorConverter* converter = nullptr;
  if (color::CreateColorConverter(&converter, int32_t(lut.size()), lut.data(), nullptr) != color::CNV_OK) return 0;
  if (color::CcSetItem(converter, color::CNV_ITEM_TABLE, 0, int32_t(size - 1), data + 1) == color::CNV_OK &&
      icc_fuzz::RunsItsGrid(icc_fuzz::InputHash(data, size), RouteCost(data + 1, size - 1)))
    color::CcBuild(converter, color::kBuildProfileRoute);
  color::DestroyColorConverter(&converter);
  return 0;
}
