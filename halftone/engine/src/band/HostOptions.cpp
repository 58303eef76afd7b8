/*
 * Answers what a job's options do to its inks and checks the job's gammas. The W-print value is
 * applied in two places: as one flag per plane, and as zeroed inks inside the packed user colour
 * table. Both find ink code 10 by its plane-order index. The gamma half reads the per-ink values
 * of a dot size entry, then compares them with class 0's LUT and the job's own pair, so that
 * tables made for different gammas are reported by a distinct code.
 */
#include "HostHalftone.h"

#include "BandCodes.h"
#include "LutPacking.h"

namespace halftone {
namespace {

constexpr int32_t kWhiteInkCode = 10;
constexpr int32_t kAllInks = 255;

bool RgbOrCmyk(int32_t inputType) { return inputType == 3 || inputType == 4; }

} // namespace

// With five planes and ink 10 at index 4, value 2 gives flags 0 0 0 0 1 and value 4 gives 1 1 1 1
// 0. Values 1, 3 and 5 leave the flags at zero and answer only whether the input type suits them.
int32_t PlaneBlankFlags(int32_t value, int32_t flags[32], int32_t inputType, const InkSet* inkSet) {
  for (int32_t i = 0; i < kMaxPlanes; ++i) flags[i] = 0;
  const int32_t k = FindInkIndexSecondary(inkSet, kWhiteInkCode);
  const int32_t planes = inkSet != nullptr && inkSet->planeOrder != nullptr ? inkSet->planeOrder->count : 0;
  switch (value) {
  case kWPrintBlankWhite:
  case kWPrintOnlyWhite:
    for (int32_t i = 0; i < planes && i < kMaxPlanes; ++i) flags[i] = (i == k) == (value == kWPrintBlankWhite) ? 1 : 0;
    return 1;
  case 1:
  case 3:
  case kWPrintOnlyWhiteColor: return RgbOrCmyk(inputType) ? 1 : 0;
  default: return 1;
  }
}

uint32_t* BuildUserColorTable(const uint8_t* block, int32_t value, const InkSet* inkSet, EnginePool* pool,
                              int32_t* wordsPerEntry) {
  if (block == nullptr || inkSet == nullptr || inkSet->planeOrder == nullptr || inkSet->inkList == nullptr)
    return nullptr;
  const int32_t n = block[0];
  // Format 0 is read as format 1, one byte per ink; format 2 holds two bytes per ink, low byte
  // first. The entry count is also low byte first, so bytes 0 and 1 mean 256 entries.
  const int32_t format = block[1] == 0 ? 1 : block[1];
  const int32_t m = block[3] * 256 + block[2];
  if (n < 1 || n > kMaxInks || format > 2 || m < 1 || m > kUserColorEntries) return nullptr;
  const int32_t planes = inkSet->planeOrder->count;
  if (planes < 1 || planes > kMaxInks || n != planes) return nullptr;
  // The kernels read entries of the ink list's width, which is the plane order's for most ink
  // sets but not all: entries are as wide as the wider of the two.
  const int32_t width = inkSet->inkList->count > n ? inkSet->inkList->count : n;
  if (width > kMaxInks) return nullptr;
  // Rounded up to whole words: six inks take 2 words as bytes and 3 words as 16-bit values.
  const int32_t words = format == 2 ? (width + 1) / 2 : (width + 3) / 4;
  auto* table = static_cast<uint32_t*>(PoolAlloc(pool, static_cast<uint32_t>(kUserColorEntries * words * 4)));
  if (table == nullptr) return nullptr;
  const int32_t k = FindInkIndexSecondary(inkSet, kWhiteInkCode);
  const int32_t size = format == 2 ? 2 : 1;
  const uint8_t* values = block + 4;
  for (int32_t e = 0; e < m; ++e) {
    // Starts at zero so that inks from n up to the wider width are packed as no ink.
    int32_t entry[kMaxInks] = {};
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* v = values + (static_cast<int64_t>(e) * n + i) * size;
      entry[i] = size == 2 ? v[0] | v[1] << 8 : v[0];
    }
    // Blanking happens before packing, while each ink still has its own slot. Without ink 10 in
    // the plane order the entry is kept as read.
    if (value == kWPrintBlankWhite && k >= 0) entry[k] = 0;
    if ((value == kWPrintOnlyWhite || value == kWPrintOnlyWhiteColor) && k >= 0)
      for (int32_t i = 0; i < n; ++i)
        if (i != k) entry[i] = 0;
    if (format == 2)
      PackLutWords16(table + e * words, entry, width);
    else
      PackLutBytes(table + e * words, entry, width);
  }
  if (wordsPerEntry != nullptr) *wordsPerEntry = words;
  return table;
}

// The input shape tables take precedence over the plain ones. For ink 255 slot i holds ink i; for
// a single ink the values land in slot 0, whatever its index.
int32_t GetInkDoubleGamma(const DotSizeEntry* entry, const InkSet* inkSet, int32_t ink, InkDoubleGammas& out) {
  for (int32_t i = 0; i < kMaxInks; ++i) out.sml0[i] = out.sml255[i] = out.dec0[i] = out.dec255[i] = -1;
  if (entry == nullptr || inkSet == nullptr || inkSet->inkList == nullptr) return 0;
  const SmlTable* tables = entry->inkInputShapes != nullptr ? entry->inkInputShapes : entry->tables;
  if (tables == nullptr) return 0;
  auto put = [&](int32_t at, int32_t p) {
    out.dec0[at] = tables[p].valueA;
    out.dec255[at] = tables[p].valueB;
    out.sml0[at] = tables[p].valueA2;
    out.sml255[at] = tables[p].valueB2;
  };
  if ((ink & 0xFF) == kAllInks) {
    const int32_t n = inkSet->inkList->count;
    for (int32_t i = 0; i < n && i < kMaxInks; ++i) put(i, i);
    return n;
  }
  const int32_t p = FindInkIndexPrimary(inkSet, ink);
  if (p < 0 || p >= kMaxInks) return 0;
  put(0, p);
  return 1;
}

// Outputs are filled before they are compared, so a mismatch code still leaves the values found.
// Ink plane input has no LUT and gets -1, which drops the LUT from the comparison.
int32_t ComputeDoubleGamma(const BandProcessing* processing, const BandStages* stages, const InkSet* inkSet,
                           int32_t ink, int32_t* dgLut0, int32_t* dgLut255, InkDoubleGammas& out) {
  if (processing == nullptr || stages == nullptr || inkSet == nullptr || dgLut0 == nullptr || dgLut255 == nullptr)
    return kDoubleGammaArgs;
  const int32_t channels = GetSeparationChannelCount(stages->separation);
  if (channels != 0) {
    const ClassLutRecord* chain =
        processing->classCount > 0 && processing->chains != nullptr ? processing->chains[0] : nullptr;
    if (chain == nullptr) return kDoubleGammaNoChain;
    if ((channels == 3 || channels == 4) && chain->inputChannels == channels && chain->lut != nullptr) {
      *dgLut0 = chain->lut->doubleGammaAt0;
      *dgLut255 = chain->lut->doubleGammaAt255;
    } else if (channels == kToningChannelCount && chain->inputChannels == kToningChannelCount) {
      *dgLut0 = *dgLut255 = 100;
    } else {
      return kDoubleGammaChannels;
    }
  } else {
    *dgLut0 = *dgLut255 = -1;
  }
  const DotSizeEntry* entry = processing->dotSizes[0] != nullptr && processing->classCount > 0
                                  ? processing->dotSizes[0][0]
                                  : nullptr;
  if (entry == nullptr) return kDoubleGammaNoEntry;
  const int32_t count = GetInkDoubleGamma(entry, inkSet, ink, out);
  if (count < 1) return kDoubleGammaNoInk;
  for (int32_t i = 0; i < count; ++i) {
    // LUT, job and ink must all agree at both ends. The gray kind enters here with 100, so its job
    // and ink values must be 100 too.
    if (*dgLut0 != -1 || *dgLut255 != -1) {
      if (*dgLut0 != processing->doubleGammaAt0 || *dgLut0 != out.sml0[i] ||
          *dgLut255 != processing->doubleGammaAt255 || *dgLut255 != out.sml255[i])
        return kDoubleGammaLutMismatch;
    } else if (out.sml0[i] != processing->doubleGammaAt0 || out.sml255[i] != processing->doubleGammaAt255) {
      return kDoubleGammaSmlMismatch;
    }
  }
  return 0;
}

} // namespace halftone
