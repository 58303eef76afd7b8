#pragma once
// What a link costs a harness, estimated before it is built. A sampled link evaluates its record
// list at grid^inputs nodes: under the sanitizers some 10-20 us a node, so 17^4 nodes take over a
// second and 33^4 ten. Most inputs are better spent on links without that grid; an input whose
// link samples one runs it when its hash falls in one of (nodes / kNodesPerInput) buckets, so the
// grid costs every input on average no more than kNodesPerInput nodes, and a given input always
// gets the same answer (a finding reproduces from its file).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "icc/IccCodes.h"
#include "icc/IccProfile.h"

namespace icc_fuzz {

inline constexpr uint64_t kNodesPerInput = 8;

inline uint32_t InputHash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u; // FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// grid^inputs, saturating: the many-colour spaces of up to 15 inputs are never cheap.
inline uint64_t GridNodes(int32_t grid, int32_t inputs) {
  uint64_t nodes = 1;
  for (int32_t i = 0; i < inputs && nodes < (uint64_t{1} << 40); ++i) nodes *= uint64_t(grid);
  return nodes;
}

inline bool RunsItsGrid(uint32_t hash, uint64_t nodes) {
  const uint64_t buckets = nodes / kNodesPerInput;
  return buckets <= 1 || hash % buckets == 0;
}

// Whether the profile's side in a link is a lookup table (sampled) rather than a matrix/TRC or a
// gray curve: links and abstract profiles always are, others when they hold a device-to-PCS or
// PCS-to-device table tag.
inline bool HasTableSide(const icc::IccProfile* profile) {
  int32_t deviceClass = -1;
  icc::IccGetDeviceClass(profile, &deviceClass);
  if (deviceClass == icc::kIccClassLink || deviceClass == icc::kIccClassAbstract) return true;
  for (int32_t i = 0; i < icc::IccTagCount(profile); ++i) {
    icc::IccTagInfo info{};
    if (icc::IccGetTagInfo(profile, i, &info) != 0) continue;
    for (const char* table : {"A2B", "B2A", "D2B", "B2D"})
      if (std::memcmp(info.signature, table, 3) == 0) return true;
  }
  return false;
}

// The input channels of the profile's data side (0 when the header names no known space).
inline int32_t DataChannels(icc::IccProfile* profile) {
  const icc::IccProfileEntry entry{profile, 0};
  int32_t code = 0;
  icc::IccGetProfileSpace(&entry, 1, &code);
  return icc::IccChannelsOfSpaceCode(code);
}

} // namespace icc_fuzz
