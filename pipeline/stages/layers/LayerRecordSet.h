#pragma once
// The records of a multi-layer page as the layer builder derives them from the caller's: a
// BASE_INFO with its out-groups and colour-convert-channel entries, images, conversions with
// their per-ink factor parameter, and per band the AreaInfo and bitmaps. Every pointer in the
// records points into this set's own tables, so they stay valid while the set lives; the tables
// are sized before any pointer is taken and not resized afterwards.
#include <array>
#include <cstdint>
#include <vector>

#include "CPRTInfoSet.h"
#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class LayerRecordSet {
public:
  LayerRecordSet() = default;
  virtual ~LayerRecordSet() = default;
  LayerRecordSet(const LayerRecordSet&) = delete;
  LayerRecordSet& operator=(const LayerRecordSet&) = delete;

  // Sizes the page tables and points the records at them; TROV_ERR_MEMORY when that fails.
  TrovResult ReservePage(int32_t groups, int32_t cccCount, int32_t images, int32_t convs);
  // Sizes the band's bitmap tables; TROV_ERR_MEMORY when that fails.
  TrovResult ReserveBand(int32_t bitmaps);

  // Out-group g: its inks (at most 20) and its conversion list.
  void SetGroup(int32_t g, const OUTGROUP& callers, const std::vector<int32_t>& conversions);
  // Entry k selects between the conversions by the mask's value.
  void SetCcc(int32_t k, int32_t image, const std::vector<int32_t>& conversions, const std::vector<int32_t>& values);
  // A copy of the caller's image; 16-bit samples (types -2, -3) arrive 8-bit interleaved.
  void SetImage(int32_t i, const IMAGE_INFO& callers);
  // The generated mask image: one byte a pixel of code 17, the size of the caller's first image.
  void SetMaskImage(int32_t i, const IMAGE_INFO& first);
  // A copy of the conversion's image index, reproduction and out inks.
  void SetConversion(int32_t c, const TROV_CONVERT_INFO& callers, int32_t image);
  // Conversion c gets the one factor parameter 656 with these values (one per page ink).
  void SetFactors(int32_t c, const std::vector<double>& factors);

  BASE_INFO base{};
  AreaInfo area{};
  std::vector<OUTGROUP> groups;
  std::vector<CodeList> groupInks;
  std::vector<std::vector<int32_t>> groupConvs;
  std::vector<CCC> ccc;
  std::vector<std::vector<int32_t>> cccConvs;
  std::vector<std::vector<int32_t>> cccValues;
  std::vector<IMAGE_INFO> images;
  std::vector<CodeList> imageCodes;
  std::vector<TROV_CONVERT_INFO> convs;
  std::vector<CodeList> convInks;
  std::vector<TROV_CUSTOM_PARAM> factorParams;
  std::vector<std::array<double, TROV_INK_NUM_MAX>> factors;
  std::vector<BandBmpInfo2> bitmaps;
  std::vector<std::array<uint8_t*, TROV_INK_NUM_MAX>> planes;
};

} // namespace pipeline
