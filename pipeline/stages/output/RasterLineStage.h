#pragma once
// The output stages of spool types 7 and 6: the halftoned page reaches the caller's byte function
// as raster lines, in the ink order the print mode fixes, framed by the same command groups as
// every other output stage. Type 7 (`CallbackOutputStageU`) sends plain packed lines padded to a
// four-byte multiple; type 6 (`CallbackOutputStageD`) sends tagged records, one bit plane per
// record. Neither weaves. Lines missing before a band and after the last one are sent blank, and
// each page counts its lines from 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OutputStageBase.h"
#include "RasterPlaneRecords.h"

namespace pipeline {

namespace msg {
inline constexpr char kNoInkToOutput[] = "There is no ink to output\n";
} // namespace msg

// Internal values the two stages read and write.
namespace rasterid {
inline constexpr int32_t kDeliveryRule = 309;
inline constexpr uint32_t kDeliverFlaggedInks = 0x5557;
inline constexpr int32_t kConvMax = 279;
inline constexpr int32_t kPrinterResX = 770;
inline constexpr int32_t kPrinterResY = 771;
inline constexpr int32_t kInksAll = 786;
inline constexpr int32_t kInksColor = 787;
inline constexpr int32_t kScaleX = 829;
inline constexpr int32_t kScaleY = 830;
inline constexpr int32_t kHalftoneResX = 1566;
inline constexpr int32_t kHalftoneResY = 1567;
inline constexpr int32_t kBitsPerColour = 1568;
inline constexpr int32_t kInkWeights = 1591;
inline constexpr int32_t kStacked = 1610;
inline constexpr int32_t kSpecialInks = 1632;
inline constexpr int32_t kInkWeightFactors = 1635;
inline constexpr int32_t kHeads = 1645;
inline constexpr int32_t kJobNameText = 1302;
inline constexpr int32_t kPageWidth = 2341;
inline constexpr int32_t kPageHeight = 2342;
inline constexpr int32_t kJobName = 2343;
inline constexpr int32_t kJobNameLength = 2344;
inline constexpr int32_t kModeInks = 2345;
inline constexpr int32_t kDeliveredCount = 2346;
inline constexpr int32_t kLineSize = 2347;
inline constexpr int32_t kChannelIds = 2348;
inline constexpr int32_t kColourFlag = 2358;
inline constexpr int32_t kWhiteFlag = 2359;
inline constexpr int32_t kInk217Flag = 2360;
inline constexpr int32_t kExtraBytes = 2362;
inline constexpr int32_t kPageDataSize = 2364;
inline constexpr int32_t kWhiteInk = 218;
inline constexpr int32_t kSpecialInk = 217;
} // namespace rasterid

class RasterLineStage : public OutputStageBase {
public:
  // Halftone-direct bands have no raster-line form.
  TrovResult OutputDirectBand(int32_t, const AreaInfo*, int32_t, BandBmpInfo2*, int32_t, const IMAGE_INFO*,
                              int32_t) override {
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  int32_t WrittenLines() const { return writtenLines_; }

protected:
  // One block to the caller; a refusal is TROV_ERR_SPOOL.
  TrovResult SendBlock(const void* data, size_t size);
  // The first stored image of the page, null without one or with a zero resolution.
  const IMAGE_INFO* FirstImage() const;
  // Stores count elements of the id's type; TROV_ERR_INTERNAL without a store.
  TrovResult StoreValue(int32_t id, const void* data, int32_t count);
  // A value that must be present and not 0.
  bool ReadNonZero(int32_t id, int32_t* value) const;

  int32_t writtenLines_ = 0;
};

class CallbackOutputStageU final : public RasterLineStage {
public:
  TrovResult PreparePage(CPRTInfoSet* pageRecords) override;
  TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                       const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) override;
  TrovResult OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                        int32_t last) override;
  TrovResult EndPage(int32_t terminate, int32_t pageMode) override;

  TrovResult WriteLines(const HTIF_DO_OUTPUT& record, int32_t vPos, int32_t lineNum);
  TrovResult PadPage();
  const std::vector<int32_t>& DeliveredInks() const { return delivered_; }
  // The inks some output group prints of conversion i.
  const std::vector<int32_t>& DistinctInks(size_t conversion) const { return distinct_[conversion]; }
  bool ColourFlag() const { return colour_; }
  bool WhiteFlag() const { return white_; }
  bool Ink217Flag() const { return ink217_; }

private:
  TrovResult AnalysePage(const CPRTInfoSet& page);
  bool OnlySpecialInk() const;
  TrovResult SendZeroLines(int32_t lines, int32_t lineSize);

  int32_t pageHeight_ = 0;
  std::vector<std::vector<int32_t>> distinct_;
  bool colour_ = false, white_ = false, ink217_ = false;
  std::vector<int32_t> delivered_;
  std::vector<uint8_t> line_;
};

class CallbackOutputStageD final : public RasterLineStage {
public:
  TrovResult StartJob() override;
  TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                       const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) override;
  TrovResult OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                        int32_t last) override;
  TrovResult EndPage(int32_t terminate, int32_t pageMode) override;

  TrovResult WriteRecords(const HTIF_DO_OUTPUT& record, int32_t vPos, int32_t lineNum,
                          const std::vector<int32_t>& codes);
  TrovResult PadPage();
  // The channel of an ink code (value 2348 at its position in 2345), -1 when not listed.
  int32_t ChannelId(int32_t code) const;

private:
  TrovResult MergeHeadsAndWrite(const HalftoneBandResult& result, const std::vector<int32_t>& codes);

  std::vector<int32_t> modeInks_;
  std::vector<int32_t> channels_;
  LinePlanes planes_;
  std::vector<uint8_t> recordBytes_;
  std::vector<uint8_t> merged_;
};

} // namespace pipeline
