// The normal stage's split of the conversions' planes into the output groups: all conversions of
// a call at once, or each conversion as soon as its call is made.
#include <algorithm>
#include <cstring>

#include "CPRTInfoSet.h"
#include "NormalHalftoneStage.h"
#include "StageMessages.h"

namespace pipeline {

// Merges the planes of conversion x, the group's entry u, into output record j. Records run
// opposite to the page groups: with three groups, record 0 takes the ink flags of group 2. A
// failure returns at once, so inks handled before it stay merged.
TrovResult NormalHalftoneStage::MergeIntoGroup(int32_t j, int32_t u, int32_t x, const HTIF_DO_OUTPUT& src,
                                               HTIF_DO_OUTPUT* groupOutputs, const ReportedPlaneSpans* spans,
                                               const ConvExtent& buffer, int64_t planeBytes) {
  const int32_t G = PageGroupCount() - 1 - j;
  const bool first = u == 0;
  HTIF_DO_OUTPUT& dst = groupOutputs[j];
  // Head blocks in the destination are measured by record 0 for every j, so the group records have
  // to share one line size and buffer height.
  const int64_t dstHeadBlock = static_cast<int64_t>(groupOutputs[0].outputLineSize) * groupOutputs[0].bufferHeight;
  const uint8_t* groupEnd = groupBlock_.get() + groupCapacity_;
  if (src.inkNum <= 0) {
    Report(msg::kOutputInkNumZero);
    return TROV_ERR_INTERNAL;
  }
  if (src.outputData == nullptr || dst.outputData == nullptr) {
    Report(msg::kPlanesOutside, x);
    return TROV_ERR_INTERNAL;
  }
  const int32_t heads = std::max(src.outputHeadNum, 1);
  // One ink distance serves both sides, but the plane order differs: the source is packed in the
  // call's ink order k, the destination by output ink index m. With k = 1 and m = 3, the plane
  // moves from 1 x inkOffset to 3 x inkOffset.
  const int64_t planeDistance = src.inkOffset;
  const int64_t srcHeadBlock = static_cast<int64_t>(src.bufferHeight) * src.outputLineSize;
  for (int32_t k = 0; k < src.inkNum && k < kHtifMaxInks; ++k) {
    const int32_t m = OutputInkIndex(src.inkCode[k]);
    if (m < 0) continue;
    const bool used = groupInkFlags_[static_cast<size_t>(G)][static_cast<size_t>(m)] != 0;
    // Only a later conversion's unused ink is dropped here. For the group's first conversion the
    // plane goes on with its flag, and MergeGroupPlane is told that it is unused.
    if (!first && !used) continue;
    // Planes that a module placed outside the stage's buffers are refused, not copied.
    const uint8_t* from = src.outputData + k * planeDistance;
    uint8_t* to = dst.outputData + m * planeDistance;
    // The larger head block is taken so that one length bounds both sides. Two heads with blocks
    // of 1000 and 1200 bytes and planes of 300 give 1200 + 300 = 1500.
    const int64_t span = static_cast<int64_t>(heads - 1) * std::max(srcHeadBlock, dstHeadBlock) + planeBytes;
    if (from < buffer.begin || from + span > buffer.begin + std::max<int64_t>(buffer.bytes, 0) ||
        to < groupBlock_.get() || to + span > groupEnd) {
      Report(msg::kPlanesOutside, x);
      return TROV_ERR_INTERNAL;
    }
    // OrSpans touches nothing outside the set bytes, so it can add to a plane but not initialise
    // one. The group's first conversion therefore takes the whole-plane path even when spans
    // exist.
    if (spans == nullptr || first) {
      MergeGroupPlane(u, used, to, dstHeadBlock, from, srcHeadBlock, planeBytes, heads);
      continue;
    }
    spans->OrSpans(static_cast<size_t>(x), k, heads, to, dstHeadBlock, from, srcHeadBlock, planeBytes);
  }
  return TROV_OK;
}

TrovResult NormalHalftoneStage::SplitToGroups(const HTIF_DO_OUTPUT* convOutputs, HTIF_DO_OUTPUT* groupOutputs,
                                              const ReportedPlaneSpans* spans) {
  // Conversion indexes are checked below against the size of the member convOutputs_, so the array
  // passed in needs at least that many entries.
  if (convOutputs == nullptr || groupOutputs == nullptr || convOutputs_.empty()) return TROV_ERR_PARAM;
  const HTIF_DO_OUTPUT& first = convOutputs[0];
  const int32_t groupCount = PageGroupCount();
  if (first.inkNum <= 0) {
    Report(msg::kOutputInkNumZero);
    return TROV_ERR_INTERNAL;
  }
  FillGroupRecords(first, groupOutputs, groupCount);
  // outputLineSize covers all inks of a line, so one plane holds its share: 400 bytes for 4 inks
  // and 10 lines give 100 x 10 = 1000. Conversion 0's figures are used for every conversion.
  const int64_t planeBytes = static_cast<int64_t>(first.outputLineSize / first.inkNum) * first.outputLineNum;
  for (int32_t j = 0; j < groupCount; ++j) {
    const OUTGROUP& group = records_->outGroups[static_cast<size_t>(groupCount - 1 - j)];
    for (int32_t u = 0; u < group.use_conv_num && group.p_use_conv_index != nullptr; ++u) {
      const int32_t x = group.p_use_conv_index[u];
      // An index outside the conversions is passed over and does not fail the split.
      if (x < 0 || static_cast<size_t>(x) >= convOutputs_.size()) continue;
      const ConvBuffer& buffer = convBuffers_[static_cast<size_t>(x)];
      if (TrovResult r = MergeIntoGroup(j, u, x, convOutputs[x], groupOutputs, spans, {buffer.data.get(), buffer.size},
                                        planeBytes);
          r != TROV_OK)
        return r;
    }
  }
  return TROV_OK;
}

// Tells whether conversions taken in ascending order reach each group's entry 0 before its other
// entries, which matters because entry 0 is merged differently. A list {2, 0, 3} gives false,
// since 0 would come before 2; {0, 3, 2} gives true, as the order among the later entries is not
// tested.
bool NormalHalftoneStage::GroupsListTheirFirstConversionFirst() const {
  for (int32_t g = 0; g < PageGroupCount(); ++g) {
    const OUTGROUP& group = records_->outGroups[static_cast<size_t>(g)];
    if (group.use_conv_num <= 0 || group.p_use_conv_index == nullptr) continue;
    const int32_t head = group.p_use_conv_index[0];
    for (int32_t u = 1; u < group.use_conv_num; ++u) {
      const int32_t x = group.p_use_conv_index[u];
      if (x >= 0 && static_cast<size_t>(x) < convOutputs_.size() && x < head) return false;
    }
  }
  return true;
}

// Splits conversion c alone and then zeroes its worker buffer for the next use. Conversion 0 has
// to come first: its turn fills the group records, and later turns still read outputs[0] for the
// plane size.
TrovResult NormalHalftoneStage::SplitInTurn(int32_t c, std::vector<HTIF_DO_OUTPUT>& outputs,
                                            HTIF_DO_OUTPUT* groupOutputs, ReportedPlaneSpans& spans,
                                            WorkerConvBuffer& buffer) {
  const HTIF_DO_OUTPUT& first = outputs[0];
  const HTIF_DO_OUTPUT& out = outputs[static_cast<size_t>(c)];
  // The memory is the worker's, while the length is that of conversion c's own buffer, so the
  // worker's buffer must be at least that long.
  const ConvExtent extent{buffer.data.get(), convBuffers_[static_cast<size_t>(c)].size};
  // As when the conversions are split together: only a call whose conversion 0 gave lines is split.
  if (first.outputLineNum > 0) {
    const int32_t groupCount = PageGroupCount();
    if (c == 0) {
      if (first.inkNum <= 0) {
        Report(msg::kOutputInkNumZero);
        return TROV_ERR_INTERNAL;
      }
      FillGroupRecords(first, groupOutputs, groupCount);
    }
    // When the scan fails, the merge gets no spans and works on whole planes instead.
    const bool scanned = spans.ScanConversion(static_cast<size_t>(c), out, extent.begin, extent.bytes);
    const int64_t planeBytes = static_cast<int64_t>(first.outputLineSize / first.inkNum) * first.outputLineNum;
    for (int32_t j = 0; j < groupCount; ++j) {
      const OUTGROUP& group = records_->outGroups[static_cast<size_t>(groupCount - 1 - j)];
      for (int32_t u = 0; u < group.use_conv_num && group.p_use_conv_index != nullptr; ++u) {
        // The group's list position u is passed on, not c, because u decides whether this is the
        // group's first conversion.
        if (group.p_use_conv_index[u] != c) continue;
        if (TrovResult r = MergeIntoGroup(j, u, c, out, groupOutputs, scanned ? &spans : nullptr, extent, planeBytes);
            r != TROV_OK)
          return r;
      }
    }
    ZeroAgain(spans, scanned, outputs, buffer);
    return TROV_OK;
  }
  // Nothing is merged without lines from conversion 0, but this conversion may still have written
  // some, so the buffer is zeroed all the same.
  ZeroAgain(spans, spans.ScanConversion(static_cast<size_t>(c), out, extent.begin, extent.bytes), outputs, buffer);
  return TROV_OK;
}

// Clear finds the planes through the output records again, so these must be unchanged since the
// scan.
void NormalHalftoneStage::ZeroAgain(const ReportedPlaneSpans& spans, bool scanned,
                                    const std::vector<HTIF_DO_OUTPUT>& outputs, WorkerConvBuffer& buffer) {
  // Planes the scan could not place may lie anywhere in the buffer.
  if (scanned)
    spans.Clear(outputs);
  else
    std::memset(buffer.data.get(), 0, static_cast<size_t>(buffer.size));
  buffer.zeroed = true;
}

} // namespace pipeline
