#pragma once
// How fuzz/mwif_setup.cc reads its input, shared with its seed writer: for each value the module
// reads, a presence byte and a 16-bit value; then the page records, the ink count and mode, and
// the bands; the rest is band data.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mwiffuzz {

// The ids read, each as {present, low, high}; the resource path is the harness's own.
inline constexpr int32_t kValueIds[] = {314, 838, 770, 771, 512, 513, 515, 528, 1568, 816,
                                        849, 775, 814, 1645, 1610, 774, 2305, 777, 2318, 2339};
inline constexpr size_t kValueBytes = sizeof(kValueIds) / sizeof(kValueIds[0]) * 3;
// Then: image res x, res y, size x, size y (2 bytes each), paper x, y (2 each), left margin (1),
// ink count (1), instance number (1), repeat mode (1), band lines (bits 0-5; bit 6 a second
// page, bit 7 a flush) (1), band ink count and ink line bytes (1).
inline constexpr size_t kRecordBytes = 18;

// The sample printer: single-engine, 720 dpi, 2 bits, a 64 x 200 page in bands of 32.
inline std::vector<uint8_t> SampleInput() {
  std::vector<uint8_t> in;
  const int32_t values[] = {1, 256, 720, 720, 720, 720, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 7, 0, -1, -1};
  for (int32_t v : values) {
    in.push_back(v >= 0 ? 1 : 0);
    in.push_back(static_cast<uint8_t>(v & 0xFF));
    in.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  for (int32_t v : {720, 720, 64, 200, 64, 200}) {
    in.push_back(static_cast<uint8_t>(v & 0xFF));
    in.push_back(static_cast<uint8_t>(v >> 8));
  }
  for (uint8_t b : {0, 4, 0, 0, 32, 4 | (4 << 3)}) in.push_back(b); // ink lines of 17 bytes
  for (int i = 0; i < 64 * 4; ++i) in.push_back(static_cast<uint8_t>(i * 37));
  return in;
}

} // namespace mwiffuzz
