#pragma once
// Halftone resource files for tests, seeds and samples: the resource file (kind "VAR", engine
// resources as items {0x40000015, id}, the controller item {0x40000021, 0}), a print mode's
// replacement table "kxmc_rsp<n>.tdf", two hand-assembled TDFF images, and calibration blocks.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testkit {

inline constexpr int32_t kHalftoneKindTag = 0x40000001;
inline constexpr char kHalftoneKind[] = "VAR";
inline constexpr int32_t kHalftoneResourceTag = 0x40000015;
inline constexpr int32_t kHalftoneControllerTag = 0x40000021;

struct HalftoneResourceSpec {
  std::map<uint32_t, std::vector<uint8_t>> resources;   // bytes, element type 1
  std::map<uint32_t, std::vector<int32_t>> int32Items;  // 32-bit elements, element type 6
  std::vector<uint8_t> controllerItem;                  // empty: none
  bool kindItem = true;
};

std::vector<uint8_t> HalftoneResourceImage(const HalftoneResourceSpec& spec);
void WriteHalftoneResourceFile(const std::string& path, const HalftoneResourceSpec& spec);
// The engine's sample resources (E1's set) with the kind item: the sample "halftone.tdf".
HalftoneResourceSpec SampleHalftoneResourceSpec();

// "<folder>/kxmc_rsp<number>.tdf".
std::string ReplacementTablePath(const std::string& folder, int32_t number);
// A replacement table of the items given; with no items and withDirectory false the file has
// no directory 0x40000015 at all.
void WriteReplacementTable(const std::string& folder, int32_t number,
                           const std::map<uint32_t, std::vector<uint8_t>>& items, bool withDirectory = true);

// Hand-assembled, little-endian: directory 0x40000015 with item 7 = {1, 2, 3, 4} (inline) and
// item 9 = {10, 20, 30, 40, 50, 60} (at an offset).
std::vector<uint8_t> HandAssembledByteItems();
// Hand-assembled, little-endian: directory 0x40000015 with item 5 = i32 {100000, -2, 7}.
std::vector<uint8_t> HandAssembledInt32Item();

// A "KKCC" calibration block of `total` bytes (at least 769): h at byte 4, the end (u32 at 284)
// = 8 + h + dataLength; data bytes 8 + h .. are i & 0xFF.
std::vector<uint8_t> KkccCalibration(uint32_t h, uint32_t dataLength, size_t total = 1024);
// A block-coded calibration block (codec signature) of the given payload.
std::vector<uint8_t> CodedCalibration(const std::vector<uint8_t>& payload);

} // namespace testkit
