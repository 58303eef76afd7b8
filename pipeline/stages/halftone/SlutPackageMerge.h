#pragma once
// The halftone module's SLUT packages of a stacked page joined into one: the base package's
// tables with the layers' dither records in place of the base's own. Packages are sequences of
// {u32 tag, u32 length, payload} blocks; the memory stays the module's, the merge only reads it.
#include <array>
#include <cstdint>
#include <vector>

#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class ParamStore;

inline constexpr int32_t kStackSlots = 18;
inline constexpr uint32_t kSlutHeaderTag = 0x00001030;
inline constexpr uint32_t kSlutCountTag = 0x00040000;
inline constexpr uint32_t kSlutDitherTag = 0x00040010;
// The merged package, stored for the value queries and command groups that name it.
inline constexpr int32_t kMergedSlutValue = 2340;
// Lets a page of colour and ink-direct images carry the second base's first block.
inline constexpr int32_t kSpecialBaseValue = 837;

// What the scan of one package found. A block that does not lie wholly inside its package, or a
// count block whose payload is shorter than 5 bytes, leaves the package without a dither record.
struct SlutScan {
  int64_t recordOffset = -1; // -1: no dither record
  int64_t recordLength = 0;  // 8 + payload length
  int64_t countOffset = -1;  // offset of the count block's payload; -1: none before the record
};

SlutScan ScanSlutPackage(const uint8_t* package, int64_t size);

struct SlutPackage {
  const uint8_t* data = nullptr;
  int64_t size = 0;
};

// The packages of conversion 0, worker 0 by sub-instance: layers 0..N-1, the base N, a second
// base N+1 when the page needs one.
struct SlutMergeInput {
  std::array<SlutPackage, kStackSlots> packages{};
  int32_t stackCount = 0;
  // The second base's first block goes in right after the base's header block.
  bool insertSecondBase = false;
  // The page has ink-direct images only and an instance of the last engine-2 pass was marked.
  bool markHeader = false;
};

// Builds the merged package into out (cleared first). TROV_ERR_PARAM (0x0A000000) when a
// dither record is missing or misplaced, when nothing follows the base's record, when the insert
// is missing or N is outside 1..17; out is then empty.
TrovResult MergeSlutPackages(const SlutMergeInput& input, std::vector<uint8_t>& out);

// Sorts a page's images: types 1, 2, -1, -2 are colour, the rest other. 2 with both kinds; with
// other images only, 3 for one or two one-channel images beside exactly one four-channel image;
// else 0. The caller clears both flags.
int32_t ClassifyImages(bool* hasColour, bool* hasOther, int32_t count, const IMAGE_INFO* images);

// The whole step of the engine-2 pass: scans the packages, merges them for the page's images and
// value 837, and stores value 2340. 0x04000000 without images; a failure stores nothing.
TrovResult MergeAndStoreSlut(ParamStore* store, const IMAGE_INFO* images, int32_t imageCount,
                             const std::array<SlutPackage, kStackSlots>& packages, int32_t stackCount,
                             bool stackFlagUsed);

} // namespace pipeline
