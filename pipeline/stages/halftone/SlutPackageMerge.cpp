/*
 * Joins several packages of tagged blocks into one. ScanSlutPackage walks a package to its dither
 * record and notes a count block on the way. MergeSlutPackages uses those offsets to lay out the
 * result: the base's first block, an optional inserted block, the base up to its record, the
 * layers' records, then the base's remainder. It patches tags and the count byte in the copy only.
 * MergeAndStoreSlut picks the options from the page's images and puts a non-empty result into the
 * store.
 */
#include "SlutPackageMerge.h"

#include <cstring>
#include <new>

#include "ParamStore.h"
#include "StageValues.h"

namespace pipeline {

namespace {
// A dither record behind this many blocks is not found, which also bounds the walk on odd input.
constexpr int32_t kMaxScannedBlocks = 255;
constexpr int64_t kBlockHeader = 8;
constexpr int64_t kCountByteOffset = 4;
constexpr uint8_t kMarkedTagByte = 0x3A;

// Assembles the value low byte first whatever the host's byte order: 10 00 04 00 in hex reads as
// 0x00040010.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Length of the block at offset p, header included; -1 when it does not fit in the package.
int64_t BlockLength(const uint8_t* package, int64_t size, int64_t p) {
  // Comparing with the bytes left, instead of adding to p, keeps a huge length field from
  // overflowing the check.
  if (p < 0 || size - p < kBlockHeader) return -1;
  const int64_t length = ReadU32(package + p + 4);
  if (length > size - p - kBlockHeader) return -1;
  return kBlockHeader + length;
}
bool IsColourType(int32_t type) { return type == 1 || type == 2 || type == -1 || type == -2; }
} // namespace

// The walk ends at the first dither record, so a count block behind it is not noted; of several
// before it, the last one counts.
SlutScan ScanSlutPackage(const uint8_t* package, int64_t size) {
  SlutScan scan;
  if (package == nullptr || size <= 0) return scan;
  int64_t p = 0;
  for (int32_t block = 0; block < kMaxScannedBlocks; ++block) {
    const int64_t length = BlockLength(package, size, p);
    if (length < 0) return SlutScan{};
    const uint32_t tag = ReadU32(package + p);
    if (tag == kSlutCountTag) {
      // The count byte sits at payload offset 4, so the payload needs 5 bytes before it may be
      // written later.
      if (length - kBlockHeader <= kCountByteOffset) return SlutScan{};
      scan.countOffset = p + kBlockHeader;
    } else if (tag == kSlutDitherTag) {
      scan.recordOffset = p;
      scan.recordLength = length;
      return scan;
    }
    // A zero tag ends the package early, with no dither record found.
    if (tag == 0) break;
    p += length;
  }
  scan.recordOffset = -1;
  scan.recordLength = 0;
  return scan;
}

TrovResult MergeSlutPackages(const SlutMergeInput& in, std::vector<uint8_t>& out) {
  out.clear();
  const int32_t n = in.stackCount;
  // Layers and bases share the 18 slots: 17 layers fit with one base, 16 with two.
  if (n < 1 || n + 1 > kStackSlots || (in.insertSecondBase && n + 2 > kStackSlots)) return TROV_ERR_PARAM;
  int64_t inputBytes = 0;
  for (int32_t k = 0; k < n + 1 + (in.insertSecondBase ? 1 : 0); ++k) inputBytes += in.packages[k].size;
  // All packages empty is a success with nothing built; MergeAndStoreSlut then stores nothing.
  if (inputBytes == 0) return TROV_OK;

  const SlutPackage& base = in.packages[n];
  const SlutScan baseScan = ScanSlutPackage(base.data, base.size);
  const int64_t head = baseScan.recordOffset;
  // Refuses offset 0 as well as -1, since at least one block has to stand before the record for
  // the insert to follow.
  if (head < 1) return TROV_ERR_PARAM;
  const int64_t rest = base.size - head - baseScan.recordLength;
  if (rest < 1) return TROV_ERR_PARAM;
  std::array<SlutScan, kStackSlots> layers{};
  int64_t layerBytes = 0;
  for (int32_t k = 0; k < n; ++k) {
    layers[k] = ScanSlutPackage(in.packages[k].data, in.packages[k].size);
    if (layers[k].recordOffset < 0) return TROV_ERR_PARAM;
    layerBytes += layers[k].recordLength;
  }
  // The insert goes after the base's first block, which the scan found to lie before the record.
  const int64_t firstBlock = BlockLength(base.data, base.size, 0);
  int64_t insertLength = 0;
  if (in.insertSecondBase) {
    const SlutPackage& second = in.packages[n + 1];
    insertLength = second.data != nullptr ? BlockLength(second.data, second.size, 0) : -1;
    if (insertLength < 0) return TROV_ERR_PARAM;
  }

  try {
    // With head 100, an insert of 20, two layer records of 50 and a rest of 30, the result is 250
    // bytes, which the copies below fill exactly.
    out.resize(static_cast<size_t>(head + insertLength + layerBytes + rest));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  uint8_t* w = out.data();
  std::memcpy(w, base.data, static_cast<size_t>(firstBlock));
  w += firstBlock;
  if (insertLength > 0) {
    std::memcpy(w, in.packages[n + 1].data, static_cast<size_t>(insertLength));
    w += insertLength;
  }
  std::memcpy(w, base.data + firstBlock, static_cast<size_t>(head - firstBlock));
  w += head - firstBlock;
  for (int32_t k = 0; k < n; ++k) {
    std::memcpy(w, in.packages[k].data + layers[k].recordOffset, static_cast<size_t>(layers[k].recordLength));
    // Each layer's record gets its own tag, 0x00040010 for layer 0 and 0x00040011 for layer 1. Its
    // length field stays as copied.
    WriteU32(w, kSlutDitherTag + static_cast<uint32_t>(k));
    w += layers[k].recordLength;
  }
  std::memcpy(w, base.data + head + baseScan.recordLength, static_cast<size_t>(rest));

  // Only the tag's low byte changes, turning 0x00001030 into 0x0000103A. The mark goes on the
  // base's first block or, failing that, on the inserted block right behind it.
  if (ReadU32(base.data) == kSlutHeaderTag) {
    if (in.markHeader) {
      out[0] = kMarkedTagByte;
    } else if (in.insertSecondBase) {
      out[static_cast<size_t>(firstBlock)] = kMarkedTagByte;
    }
  }
  if (baseScan.countOffset >= 0) {
    // The scan's offset refers to the base, so it moves by the insert when it lies behind the
    // first block: payload 40 with a first block of 24 and an insert of 16 becomes 56, and the
    // count byte is at 60.
    const int64_t at = baseScan.countOffset + (baseScan.countOffset >= firstBlock ? insertLength : 0);
    out[static_cast<size_t>(at + kCountByteOffset)] = static_cast<uint8_t>(n);
  }
  return TROV_OK;
}

// The flags are only ever set here, so a stale true from the caller would change the result. Two
// one-channel images and one four-channel image, none of them colour, give 3; a second
// four-channel image gives 0.
int32_t ClassifyImages(bool* hasColour, bool* hasOther, int32_t count, const IMAGE_INFO* images) {
  if (images == nullptr || hasColour == nullptr || hasOther == nullptr) return 0;
  int32_t oneChannel = 0;
  int32_t fourChannel = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (IsColourType(images[i].data_type)) {
      *hasColour = true;
      continue;
    }
    *hasOther = true;
    if (images[i].data_ch_num == 1) ++oneChannel;
    if (images[i].data_ch_num == 4) ++fourChannel;
  }
  if (*hasColour && *hasOther) return 2;
  if (*hasOther && !*hasColour && (oneChannel == 1 || oneChannel == 2) && fourChannel == 1) return 3;
  return 0;
}

TrovResult MergeAndStoreSlut(ParamStore* store, const IMAGE_INFO* images, int32_t imageCount,
                             const std::array<SlutPackage, kStackSlots>& packages, int32_t stackCount,
                             bool stackFlagUsed) {
  if (images == nullptr || imageCount < 1) return TROV_ERR_PARAM_NOT_SUPPORT;
  bool hasColour = false;
  bool hasOther = false;
  const int32_t kind = ClassifyImages(&hasColour, &hasOther, imageCount, images);
  int32_t special = 0;
  const bool specialBase = store != nullptr && ReadStageInt(store, kSpecialBaseValue, &special) == TROV_OK &&
                           special != 0;
  SlutMergeInput in;
  in.packages = packages;
  in.stackCount = stackCount;
  // This option needs both kinds of image and markHeader needs a page without colour, so the two
  // are never on together.
  in.insertSecondBase = kind == 2 && specialBase;
  in.markHeader = !hasColour && hasOther && stackFlagUsed;
  std::vector<uint8_t> merged;
  if (TrovResult r = MergeSlutPackages(in, merged); r != TROV_OK) return r;
  // The store takes a 32-bit length, so a larger result is not stored and the call still succeeds.
  if (!merged.empty() && store != nullptr && merged.size() <= INT32_MAX) {
    // The store's answer is not looked at: a refused value leaves the page running.
    (void)store->SetValue(kMergedSlutValue, merged.data(), static_cast<int32_t>(merged.size()), false);
  }
  return TROV_OK;
}

} // namespace pipeline
