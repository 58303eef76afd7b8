#include "testkit/SlutReader.h"

namespace testkit {
namespace {

// Blocks written without padding: pre-table, grid table, grid information, toning table, and
// the small dither count, index and offset records.
bool Unpadded(uint32_t tag) {
  return tag == 0x30001 || tag == 0x30002 || tag == 0x20001 || tag == 0x20 || tag == 0x40000 ||
         (tag >= 0x40101 && tag < 0x50000) || (tag >= 0x50000 && tag < 0x60000);
}

} // namespace

uint32_t BitwiseCrc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

SlutReadResult ReadSlutPackage(const std::vector<uint8_t>& p) {
  SlutReadResult r;
  size_t at = 0;
  bool ended = false;
  while (at < p.size()) {
    if (p.size() - at < 8) {
      r.error = "block head cut at " + std::to_string(at);
      return r;
    }
    const SlutBlock b{SlutU32(p, at), SlutU32(p, at + 4), at + 8};
    if (b.length > p.size() - b.payload) {
      r.error = "block at " + std::to_string(at) + " runs past the end";
      return r;
    }
    if (!Unpadded(b.tag) && b.length % 4 != 0) {
      r.error = "padded block " + std::to_string(b.tag) + " of length " + std::to_string(b.length);
      return r;
    }
    r.blocks.push_back(b);
    at = b.payload + b.length;
    if (b.tag == 0) {
      ended = b.length == 0;
      break;
    }
  }
  if (!ended || at != p.size()) {
    r.error = ended ? "bytes after the end block" : "no end block";
    return r;
  }
  const SlutBlock& first = r.blocks.front();
  size_t slot = 0;
  if (first.tag == 0x1010 || first.tag == 0x1030) slot = 20;
  if (first.tag == 0x20) slot = SlutU32(p, first.payload) == 1 ? 16 : 20;
  if (slot != 0) {
    r.hasCrc = true;
    r.storedCrc = SlutU32(p, slot);
    std::vector<uint8_t> zeroed = p;
    for (size_t i = 0; i < 4; ++i) zeroed[slot + i] = 0;
    r.computedCrc = BitwiseCrc32(zeroed.data(), zeroed.size());
    if (r.computedCrc != r.storedCrc) {
      r.error = "CRC mismatch";
      return r;
    }
  }
  r.ok = true;
  return r;
}

} // namespace testkit
