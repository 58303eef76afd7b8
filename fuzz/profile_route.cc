// The converter's profile route on arbitrary profile bytes: a builder LUT (the first byte picks
// 8 or 16 bits and 3 or 4 inputs) converted through the rest of the input as its profile.
#include <cstdint>
#include <vector>

#include "color/ColorConverter.h"
#include "testkit/EngineResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  testkit::LutContainerSpec spec;
  spec.width = 1 + (data[0] & 1);
  spec.dimension = 3 + (data[0] >> 1 & 1);
  spec.grid = (data[0] & 4) ? 17 : 5;
  spec.rstp = 1;
  const std::vector<uint8_t> lut = testkit::LutContainer(spec);
  color::ColorConverter* converter = nullptr;
  if (color::CreateColorConverter(&converter, int32_t(lut.size()), lut.data(), nullptr) != color::CNV_OK) return 0;
  if (color::CcSetItem(converter, color::CNV_ITEM_TABLE, 0, int32_t(size - 1), data + 1) == color::CNV_OK)
    color::CcBuild(converter, color::kBuildProfileRoute);
  color::DestroyColorConverter(&converter);
  return 0;
}
