#pragma once
// The icc_transform harness's input: a 9-byte head (profile count, level, option selector,
// intents, context selector, two big-endian 16-bit lengths) and then the profiles' bytes one
// after another (the last takes the rest).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace icc_fuzz {

struct TransformInput {
  uint8_t count = 1, level = 0, options = 0, intents = 0, context = 0;
  std::vector<std::vector<uint8_t>> profiles;
};

inline constexpr size_t kTransformHead = 9;

inline bool SplitTransformInput(const uint8_t* data, size_t size, TransformInput* out) {
  if (size < kTransformHead) return false;
  out->count = uint8_t(1 + data[0] % 3);
  out->level = data[1];
  out->options = data[2];
  out->intents = data[3];
  out->context = data[4];
  const size_t lengths[2] = {size_t(data[5]) << 8 | data[6], size_t(data[7]) << 8 | data[8]};
  size_t at = kTransformHead;
  for (uint8_t i = 0; i < out->count; ++i) {
    size_t n = i + 1 < out->count ? lengths[i] : size - at;
    if (n > size - at) n = size - at;
    out->profiles.emplace_back(data + at, data + at + n);
    at += n;
  }
  return true;
}

inline std::vector<uint8_t> JoinTransformInput(const TransformInput& in) {
  std::vector<uint8_t> bytes{uint8_t(in.profiles.size() - 1), in.level, in.options, in.intents, in.context, 0, 0, 0, 0};
  for (size_t i = 0; i + 1 < in.profiles.size() && i < 2; ++i) {
    bytes[5 + 2 * i] = uint8_t(in.profiles[i].size() >> 8);
    bytes[6 + 2 * i] = uint8_t(in.profiles[i].size());
  }
  for (const auto& p : in.profiles) bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}

} // namespace icc_fuzz
