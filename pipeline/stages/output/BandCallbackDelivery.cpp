// Spool types 2 and 3: each band goes to the caller's band function, one call per output group,
// taken from the last group record backwards, with one row pointer per ink of the group.
#include <vector>

#include "ApiTraceLog.h"
#include "CPRTInfoSet.h"
#include "OutputStageBase.h"
#include "StageMessages.h"
#include "StageValues.h"

namespace pipeline {

TrovResult OutputStageBase::BandCallbackDelivery(const std::vector<HTIF_DO_OUTPUT>& groupOutputs, int32_t vPos,
                                                 int32_t lineNum, int32_t inkNum, const int32_t* inkCodes,
                                                 int32_t spoolType) {
  if (inkNum <= 0 || inkCodes == nullptr) return TROV_ERR_PARAM;
  if (spooler_ == nullptr || records_ == nullptr || groupOutputs.empty()) return TROV_ERR_INTERNAL;
  if (spoolType != TROV_SPOOL_TYPE_INK_AMOUNT_BAND && spoolType != TROV_SPOOL_TYPE_HALFTONE_BAND)
    return TROV_ERR_SPOOL;
  const TROV_BAND_FUNC band = spooler_->BandFunction();
  if (band == nullptr) return TROV_ERR_SPOOL;
  const IMAGE_INFO* first = records_->images.empty() ? nullptr : &records_->images[0];
  int64_t width = first != nullptr ? first->image_size_x : 0;
  int32_t bits = 8;
  if (spoolType == TROV_SPOOL_TYPE_HALFTONE_BAND) {
    int32_t resX = 0;
    // Scales the image width to value 770: 1000 pixels at image_res_x 300 become 2000 when the
    // value is 600. A missing image or value gives width 0, not an error.
    width = (first != nullptr && first->image_res_x > 0 && ReadStageInt(store_, 770, &resX) == TROV_OK)
                ? width * resX / first->image_res_x
                : 0;
    // Halftone bands default to 2 bits when value 1568 cannot be read; ink amount bands keep 8.
    if (ReadStageInt(store_, 1568, &bits) != TROV_OK) bits = 2;
  }
  if (width > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  const HTIF_DO_OUTPUT& lead = groupOutputs.front();
  if (lead.inkNum <= 0) {
    Report("%s", msg::kOutputInkNumZero);
    return TROV_ERR_INTERNAL;
  }
  // Bytes of one line of one ink, taken from the first record and passed on for every group.
  const int32_t lineBytes = lead.outputLineSize / lead.inkNum;
  TROV_RECT rect{0, vPos, static_cast<int32_t>(width), vPos + lineNum};
  // At least one group, even with no group records, and never more than there are outputs.
  const int32_t groups = std::min(std::max(records_->outGroupNum, 1), static_cast<int32_t>(groupOutputs.size()));
  // Made when an ink first has no data and then shared by the later ones; the least size of one
  // byte keeps its pointer usable.
  std::vector<uint8_t> zeroPlane;
  for (int32_t g = 0; g < groups; ++g) {
    // Outputs are read backwards while group records run forwards: with 3 groups, group 0 takes
    // output 2 and group 2 takes output 0.
    const HTIF_DO_OUTPUT& r = groupOutputs[static_cast<size_t>(groups - 1 - g)];
    const OUTGROUP& group = records_->outGroups[static_cast<size_t>(g)];
    const int32_t groupInks = records_->outGroupNum > 0 ? group.out_ink_num : inkNum;
    const int32_t* groupCodes = records_->outGroupNum > 0 ? group.p_out_ink_code : inkCodes;
    if (groupInks <= 0 || groupCodes == nullptr) continue;
    std::vector<void*> planes(static_cast<size_t>(groupInks), nullptr);
    for (int32_t k = 0; k < groupInks; ++k) {
      int32_t u = -1;
      if (spoolType == TROV_SPOOL_TYPE_HALFTONE_BAND) {
        // Halftone planes are found by the ink code's position in inkCodes; ink amount planes are
        // taken by their position in the group.
        for (int32_t i = 0; i < inkNum && u < 0; ++i)
          if (inkCodes[i] == groupCodes[k]) u = i;
      } else if (k < r.inkNum) {
        u = k;
      }
      if (u >= 0 && r.outputData != nullptr) {
        planes[static_cast<size_t>(k)] = r.outputData + static_cast<int64_t>(u) * r.inkOffset;
      } else {
        // An ink the halftone output lacks prints nothing.
        if (zeroPlane.empty())
          zeroPlane.assign(static_cast<size_t>(std::max(lineNum, 1)) * static_cast<size_t>(std::max(lineBytes, 1)), 0);
        planes[static_cast<size_t>(k)] = zeroPlane.data();
      }
    }
    // Traced before the call, so a band that the caller's function refuses is in the trace too.
    if (trace_ != nullptr) {
      if (spoolType == TROV_SPOOL_TYPE_HALFTONE_BAND)
        trace_->HalftoneCallback(planes.data(), groupInks, groupCodes, &rect, bits, lineBytes, g);
      else
        trace_->InkAmountCallback(planes.data(), groupInks, groupCodes, &rect, bits, lineBytes, g);
    }
    // A return of 0 means failure and ends the delivery: later groups are not sent, earlier ones
    // have already gone out.
    if (band(spooler_->UserData(), planes.data(), groupInks, groupCodes, &rect, bits, lineBytes, g) == 0)
      return TROV_ERR_SPOOL;
  }
  return TROV_OK;
}

} // namespace pipeline
