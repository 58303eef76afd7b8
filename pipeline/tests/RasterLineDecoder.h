#pragma once
// Reads back the tagged raster-line records of spool type 6: per line header, the channel and the
// line rebuilt from its bit planes (most significant pixel first, as the halftone wrote it).
#include <cstdint>
#include <string>
#include <vector>

namespace pipeline::test {

struct DecodedLine {
  int32_t channel = -1;
  std::vector<uint8_t> bytes; // ceil(pixels x bits / 8) bytes of the planes' words, zero when none
  std::vector<uint32_t> tags; // the plane records that followed the header
};

struct DecodedRecords {
  std::vector<DecodedLine> lines;
  std::string error; // empty when the stream decoded to its end
};

inline DecodedRecords DecodeRasterRecords(const std::vector<uint8_t>& s, int32_t bits, int32_t lineBytes) {
  DecodedRecords out;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(s[at + size_t(i)]) << (8 * i);
    return v;
  };
  size_t at = 0;
  while (at < s.size()) {
    if (at + 8 > s.size()) return out.error = "truncated record", out;
    const uint32_t tag = u32(at), count = u32(at + 4);
    // A header counts its payload in bytes, a plane in words.
    const uint32_t words = tag == 0x101 ? count / 4 : count;
    if (at + 8 + size_t(words) * 4 > s.size()) return out.error = "truncated words", out;
    if (tag == 0x101) {
      if (count != 4) return out.error = "header length", out;
      out.lines.push_back({static_cast<int32_t>(u32(at + 8)), std::vector<uint8_t>(size_t(lineBytes), 0), {}});
    } else if (tag == 0x201 || tag == 0x401 || tag == 0x402) {
      if (out.lines.empty()) return out.error = "plane before a header", out;
      DecodedLine& line = out.lines.back();
      line.tags.push_back(tag);
      const int32_t perByte = 8 / bits;
      for (uint32_t w = 0; w < words; ++w) {
        const uint32_t word = u32(at + 8 + size_t(w) * 4);
        for (int b = 0; b < 32; ++b) {
          if (((word >> b) & 1) == 0) continue;
          const int64_t pixel = int64_t(w) * 32 + b;
          const int64_t byte = pixel / perByte;
          if (byte >= lineBytes) return out.error = "pixel past the line", out;
          const int slot = int(pixel % perByte);
          const int bit = bits == 1 ? 7 - slot : (tag == 0x401 ? 7 - 2 * slot : 6 - 2 * slot);
          line.bytes[size_t(byte)] |= uint8_t(1u << bit);
        }
      }
    } else {
      return out.error = "unknown record " + std::to_string(tag), out;
    }
    at += 8 + size_t(words) * 4;
  }
  return out;
}

} // namespace pipeline::test
