#pragma once
// The framing of the ink curve harness's input, shared with its seed writer: four config bytes,
// four u32 part lengths (ink table, calibration table, printer identification, correction
// table), the parts, and the rest as the selection level block.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace inkcurvesfuzz {

struct Parts {
  uint8_t config[4];
  std::vector<uint8_t> part[4];
  std::vector<uint8_t> selection;
};

inline bool Split(const uint8_t* data, size_t size, Parts& out) {
  if (size < 20) return false;
  for (int i = 0; i < 4; ++i) out.config[i] = data[i];
  size_t at = 20;
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = uint32_t{data[4 + 4 * i]} | uint32_t{data[5 + 4 * i]} << 8 | uint32_t{data[6 + 4 * i]} << 16 |
                       uint32_t{data[7 + 4 * i]} << 24;
    if (n > size - at) return false;
    out.part[i].assign(data + at, data + at + n);
    at += n;
  }
  out.selection.assign(data + at, data + size);
  return true;
}

inline std::vector<uint8_t> Join(const Parts& p) {
  std::vector<uint8_t> out(p.config, p.config + 4);
  for (const auto& part : p.part)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(part.size() >> (8 * b)));
  for (const auto& part : p.part) out.insert(out.end(), part.begin(), part.end());
  out.insert(out.end(), p.selection.begin(), p.selection.end());
  return out;
}

} // namespace inkcurvesfuzz
