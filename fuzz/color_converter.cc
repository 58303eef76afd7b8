// The colour converter on arbitrary LUT blocks: create, build without and with a recording
// callback, and read every item back.
#include <cstdint>
#include <vector>

#include "color/ColorConverter.h"

namespace {

int32_t Record(uint8_t, uint8_t channels, const uint8_t*, int32_t* nodeValues, int32_t* value, void* user) {
  auto* seen = static_cast<std::vector<int32_t>*>(user);
  if (seen->size() < 4096) seen->push_back(nodeValues[channels - 1]);
  *value = nodeValues[0] ^ 1;
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<int32_t> seen;
  color::ColorConverter* c = nullptr;
  if (color::CreateColorConverter(&c, static_cast<int32_t>(bytes.size()), bytes.data(), &seen) != color::CNV_OK)
    return 0;
  color::CcBuild(c, 0);
  for (int code = 0; code < 256; ++code)
    if (color::CcSetItem(c, color::CNV_ITEM_CALLBACK, code, 8, reinterpret_cast<const void*>(Record)) == color::CNV_OK)
      break;
  color::CcBuild(c, color::kBuildCallbackRoute);
  for (int32_t id : {color::CNV_ITEM_LUT, color::CNV_ITEM_KEEP_UNPACKED, color::CNV_ITEM_TABLE, color::CNV_ITEM_CONVERTED}) {
    uint32_t length = 0;
    if (color::CcGetItem(c, id, &length, nullptr) != color::CNV_OK) continue;
    std::vector<uint8_t> out(length);
    color::CcGetItem(c, id, &length, out.data());
  }
  color::DestroyColorConverter(&c);
  return 0;
}
