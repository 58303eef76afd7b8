// The stacked stage's band path: buffers, slices, the workers (base conversion, then every layer
// halftoning the base's lines), the split into output groups and the page-end flush.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "StackedHalftoneStage.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {
// Rounds up for a non-negative a, so CeilDiv(10, 4) is 3. A divisor of zero or less gives 0
// instead of a division fault, which means a processLine_ of 0 leads to zero lines.
int64_t CeilDiv(int64_t a, int64_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

// Bytes of one line of one ink, taken from a record: a line size of 4000 with 4 inks gives 1000. A
// record without inks gives 0.
int32_t PerInk(const HTIF_DO_OUTPUT& out) { return out.inkNum != 0 ? out.outputLineSize / out.inkNum : 0; }

// [from, from + span) inside [base, base + size).
bool Inside(const uint8_t* from, int64_t span, const uint8_t* base, int64_t size) {
  // The offset is checked before the span is compared with what remains behind it, so no sum of
  // pointer and span is formed that could run past the address range. A negative span or a missing
  // block is refused.
  return base != nullptr && from >= base && span >= 0 && from - base <= size && span <= size - (from - base);
}
} // namespace

// The slice works on these copies while other threads run. BuildWorkerState fills them from the
// stage's records and StoreWorkerState writes them back, so a slice that returns early with an
// error leaves the stage's records as they were.
struct StackedHalftoneStage::WorkerState {
  // Holds N + 1 sets: sets 0 to N - 1 take the layers' halftoned lines, set N describes the ink
  // lines of the base conversion.
  HalftoneBandResult result;
  // The records [c][0..N] of the worker, N + 1 per conversion.
  std::vector<HTIF_DO_PARAM> params;
  // The stride of params. With 3 layers it is 4, so conversion 2, instance 1 sits at index 9.
  int32_t perConversion = 0;
  HTIF_DO_PARAM& Param(int32_t c, int32_t k) {
    return params[static_cast<size_t>(c) * static_cast<size_t>(perConversion) + static_cast<size_t>(k)];
  }
  // Per conversion, the bytes of one ink's line. The first value is an estimate from GetLineBytes;
  // after each call it is replaced by the size the output record reports.
  std::vector<int32_t> lineBytes;
  std::array<int32_t, kStageGroupMax> groupLines{};
  // Every call of the slice writes at its first row: the split has taken and zeroed the last
  // call's lines, and the few lines of each area stay in the cache band after band.
  bool rowsReused = false;
  // Per layer, the set bytes of the pass's lines, scanned a conversion at a time while its
  // lines are in the cache; valid while no plane lay outside its area.
  std::vector<ReportedPlaneSpans> spans;
  // Goes false at the first plane that ReportedPlaneSpans refuses. The slice then stops reusing
  // rows and splits with whole planes.
  bool spansValid = false;
};

// The N layer areas of a conversion lie one after another in a single block, areaCapacity bytes
// apart: with a capacity of 1000, layer 2 starts at byte 2000.
const uint8_t* StackedHalftoneStage::LayerOutput(int32_t c, int32_t l) const {
  if (c < 0 || static_cast<size_t>(c) >= buffers_.size() || l < 0 || l >= stackCount_) return nullptr;
  const StackBuffers& b = buffers_[static_cast<size_t>(c)];
  return b.output != nullptr ? b.output.get() + l * b.areaCapacity : nullptr;
}

// This is the capacity held, which can be more than the current band needs because a smaller band
// keeps the larger block. It is -1 for a conversion whose buffer was not allocated yet.
int64_t StackedHalftoneStage::LayerOutputSize(int32_t c) const {
  return c >= 0 && static_cast<size_t>(c) < buffers_.size() ? buffers_[static_cast<size_t>(c)].areaCapacity : 0;
}

// Areas are ordered by group first, then by layer: with 3 layers, layer 2 of group 1 is area 1 * 3
// + 2 = 5. The distance is the current band's areaLength_, so a pointer taken for one band must
// not be used after the next PrepareBuffers.
const uint8_t* StackedHalftoneStage::GroupArea(int32_t g, int32_t l) const {
  if (groupAreas_ == nullptr || g < 0 || g >= PageGroupCount() || l < 0 || l >= stackCount_) return nullptr;
  return groupAreas_.get() + (static_cast<int64_t>(g) * stackCount_ + l) * areaLength_;
}

// Sizes everything a band needs before its slices are laid out: the worker count, the conversion
// buffers, the records and the group areas. It works in printed lines, so the band rectangle is
// first scaled from image to printer resolution.
TrovResult StackedHalftoneStage::PrepareBuffers(const TROV_RECT& band, int32_t imageResX, int32_t imageResY,
                                                int32_t convNum) {
  if (binding_ == nullptr || !binding_->IsLoaded() || records_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  int32_t resX = 0, resY = 0;
  ReadStageInt(store_, paramid::KXIDS32_PRT_RES_X, &resX);
  ReadStageInt(store_, paramid::IDS32_PRT_RES_Y, &resY);
  int64_t h = static_cast<int64_t>(band.bottom) - band.top;
  int64_t w = static_cast<int64_t>(band.right) - band.left;
  // Spool type 2 takes the rectangle as it is. Otherwise 100 image rows at 600 printed at 1200
  // become 200 lines, and the multiplication is done in 64 bits before the division to keep the
  // precision.
  if (spoolType_ != 2) {
    if (imageResX <= 0 || imageResY <= 0) return TROV_ERR_PARAM_OUTRANGE;
    h = h * resY / imageResY;
    w = w * resX / imageResX;
  }
  if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX / 2) return TROV_ERR_PARAM_OUTRANGE;
  SetBandWorkers(h);
  // Reset first so that a failure on the way, or a failed size query below, leaves no length of an
  // earlier band behind.
  areaLength_ = 0;
  // One worker delivers the lines its base held back on top of the band's own: the buffers hold
  // both (with more workers the start worker's slice is shortened by them instead).
  const int64_t pending = workerCount_ == 1 ? HeldBackLines() : 0;
  if (h + pending > INT32_MAX / 2) return TROV_ERR_PARAM_OUTRANGE;
  // Rounded up to whole processing steps: 100 lines plus 3 held back with a processLine_ of 8 give
  // 13 steps, so 104 lines.
  const int32_t lines = static_cast<int32_t>(CeilDiv(h + pending, processLine_) * processLine_);
  std::vector<int32_t> htIn;
  ReadStageInts(store_, paramid::kInksetAllHtIn, htIn);
  htInCount_ = std::min(static_cast<int32_t>(htIn.size()), kHtifMaxInputChannels);
  if (static_cast<size_t>(convNum) > buffers_.size() || convNum > PageConvCount()) return TROV_ERR_PARAM;
  if (TrovResult r = SizeBandBuffers(convNum, static_cast<int32_t>(w), lines, Handle(0, 0, 0)); r != TROV_OK)
    return r;
  uint32_t area = 0;
  // A failed query does not return here. The group areas then have length 0, the records are still
  // set up, and the error is returned at the end.
  const TrovResult sized = BufferSize(Handle(0, 0, 0), &area, lines, outputInkCount_);
  if (sized == TROV_OK) areaLength_ = area;
  const int32_t n = stackCount_;
  const int32_t groups = PageGroupCount();
  // One set more than there are layers, because the base's converted lines need records too.
  if (!bandResult_.Resize(convNum, groups, n + 1)) {
    ClearBandSize();
    return TROV_ERR_MEMORY;
  }
  // The group block may have been replaced by a larger one, so the addresses in extraValues are
  // written again for every band, after the block has grown and not before.
  const int64_t need = static_cast<int64_t>(groups) * n * areaLength_;
  if (TrovResult r = GrowGroupBlock(groupAreas_, groupAreaHeld_, need); r != TROV_OK) return r;
  for (int32_t l = 0; l < n; ++l) {
    std::vector<uint64_t>& addresses = bandResult_.sets[static_cast<size_t>(l)].extraValues;
    addresses.assign(static_cast<size_t>(groups), 0);
    for (int32_t g = 0; g < groups; ++g)
      addresses[static_cast<size_t>(g)] = reinterpret_cast<uintptr_t>(GroupArea(g, l));
  }
  return sized;
}

// Capped at half the int32_t range so that the unsigned count converts to a non-negative value.
int32_t StackedHalftoneStage::HeldBackLines() const {
  return static_cast<int32_t>(std::min<uint32_t>(FindHeldLines().lines, INT32_MAX / 2));
}

// Grows the two blocks of conversion c, the layers' output and the base's ink lines, when the band
// needs more than they hold. Blocks that are large enough are kept, and only the bytes per line
// are computed anew.
TrovResult StackedHalftoneStage::AllocConvBuffer(const TROV_CONVERT_INFO* convs, int32_t convNum, int32_t c,
                                                  int32_t lines) {
  if (convs == nullptr || convNum < 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  uint32_t outSize = 0, inkSize = 0;
  // Every worker converts into two lines of its own: the ink buffer holds at least 2 x T lines.
  const int32_t inkLines = std::max(lines, 2 * std::max(pageWorkers_, workerCount_));
  // Spool type 2 leaves outSize at 0. The output block is then still allocated with a single byte,
  // so its pointer is not null and the band path does not take it for a missing buffer.
  if (spoolType_ != 2) {
    if (TrovResult r = Ht().HTIF_GetOutputBufferSize()(Handle(c, 0, 0), &outSize, lines, convs[c].out_ink_num);
        r != TROV_OK) {
      Report(msg::kConvBufSize);
      return r;
    }
  }
  // The ink lines belong to the base, instance N, which is therefore the one asked for their size.
  // Spool type 2 asks instance 0 instead.
  void* inkHandle = spoolType_ == 2 ? Handle(c, 0, 0) : Handle(c, 0, stackCount_);
  if (TrovResult r = Ht().HTIF_GetInkBufferSize()(inkHandle, &inkSize, inkLines, htInCount_); r != TROV_OK) {
    Report(msg::kConvBufSize);
    return r;
  }
  StackBuffers& b = buffers_[static_cast<size_t>(c)];
  const int64_t n = stackCount_;
  // The buffer holds N areas: a later page with more layers must not write past the old ones.
  // Fresh blocks are zero; the areas a band left written are cleared by ResetBandOutputs, and
  // the ink lines need no clear, as every base conversion clears what it writes and the layers
  // read only those lines.
  if (b.areaCapacity < static_cast<int64_t>(outSize) || b.outputHeld < n * std::max<int64_t>(b.areaCapacity, outSize)) {
    const int64_t capacity = std::max<int64_t>(b.areaCapacity, outSize);
    // The old block is freed before the new one is requested, so both are not held at once. The
    // capacities are reset in between: if calloc fails, the next call sees a buffer that is too
    // small and tries again.
    b.output.reset();
    b.areaCapacity = -1;
    b.outputHeld = 0;
    b.output.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max<int64_t>(n * capacity, 1)), 1)));
    if (b.output == nullptr) {
      Report(msg::kConvBufferNew);
      return TROV_ERR_MEMORY;
    }
    b.areaCapacity = capacity;
    b.outputHeld = n * capacity;
    b.outputZero = true;
  }
  if (b.inkCapacity < static_cast<int64_t>(inkSize)) {
    b.ink.reset();
    b.inkCapacity = -1;
    b.ink.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(inkSize, 1), 1)));
    if (b.ink == nullptr) {
      Report(msg::kConvBufferNew);
      return TROV_ERR_MEMORY;
    }
    b.inkCapacity = inkSize;
  }
  // Bytes of one line over all inks and heads; GetLineBytes divides it down to one ink. For zero
  // lines it stays 0 instead of dividing by zero.
  b.outputBytesPerLine = lines > 0 ? static_cast<int32_t>(outSize / static_cast<uint32_t>(lines)) : 0;
  b.inkBytesPerLine = static_cast<int32_t>(inkSize / static_cast<uint32_t>(inkLines));
  return TROV_OK;
}

// Brings the output areas and the stage's records to their state at the start of a band. It must
// run before BuildWorkerState copies the records.
void StackedHalftoneStage::ResetBandOutputs() {
  const int32_t n = std::min<int32_t>(stackCount_, static_cast<int32_t>(bandResult_.sets.size()));
  // Areas a band left written are cleared whole; either way the band's calls may write them, so
  // they count as written until the band ends with its lines zeroed (ProcessBand).
  const size_t convNum = n > 0 ? bandResult_.sets[0].conversionOutputs.size() : 0;
  // The clear covers outputHeld, the whole block, because an earlier page may have had more layers
  // or larger areas than this one. It is skipped when the last band left the block zero, which
  // saves writing N areas per conversion.
  for (size_t c = 0; c < convNum && c < buffers_.size(); ++c) {
    StackBuffers& b = buffers_[c];
    if (b.output != nullptr && !b.outputZero && b.outputHeld > 0)
      std::memset(b.output.get(), 0, static_cast<size_t>(b.outputHeld));
    b.outputZero = false;
  }
  for (int32_t l = 0; l < n; ++l) {
    HalftoneOutputSet& set = bandResult_.sets[static_cast<size_t>(l)];
    for (size_t c = 0; c < set.conversionOutputs.size() && c < buffers_.size(); ++c) {
      HTIF_DO_OUTPUT& out = set.conversionOutputs[c];
      StackBuffers& b = buffers_[c];
      // Without a block the record is emptied, so no pointer of a freed buffer stays in it.
      if (b.output == nullptr) {
        out = HTIF_DO_OUTPUT{};
        continue;
      }
      // The conversion areas were dealt with above, so a length of 0 is passed for them; the group
      // areas below pass their full length.
      ClearOutput(out, b.output.get() + l * b.areaCapacity, 0);
      out.inkNum = inkSetCount_;
    }
    for (int32_t g = 0; g < PageGroupCount() && static_cast<size_t>(g) < set.groupOutputs.size(); ++g) {
      HTIF_DO_OUTPUT& out = set.groupOutputs[static_cast<size_t>(g)];
      ClearOutput(out, const_cast<uint8_t*>(GroupArea(g, l)), areaLength_);
      out.inkNum = inkSetCount_;
    }
  }
}

// Divides the band's image rows among the workers and fills each worker's base record, then gives
// the layer records the same geometry. Slices are dealt out in band order beginning with
// firstInstanceIndex_, the worker whose instances hold lines back from the band before.
TrovResult StackedHalftoneStage::PrepareSlices(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                               const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                               int32_t convNum) {
  if (TrovResult r = StartSlices(areas, bitmapNum, bitmaps, imageNum, images); r != TROV_OK) return r;
  int32_t resY = 0;
  ReadStageInt(store_, paramid::IDS32_PRT_RES_Y, &resY);
  const int32_t n = stackCount_;
  const int32_t offset = Continues() ? runningOffset_ : 0;
  const int32_t workers = std::max(workerCount_, 1);
  for (int32_t c = 0; c < convNum && c < PageConvCount(); ++c) {
    const std::optional<SliceSource> source = FindSliceSource(c, areaNum, areas, bitmapNum, bitmaps, imageNum, images);
    if (!source) return TROV_ERR_PARAM;
    const auto& [image, bitmap, area, top, bottom] = *source;
    // Kept for SliceFirstRow, which subtracts it so that output rows count from the top of the
    // clip area and not of the band.
    clipOffset_ = area.clip_rect.top - area.band_rect.top;
    // Shares are rounded up to whole processing steps: 100 rows for 3 workers are 34 each, which
    // becomes 40 with a processLine_ of 8. The slices are then 40, 40 and the remaining 20.
    const int64_t slice = CeilDiv(CeilDiv(std::max(bottom - top, 0), workers), processLine_) * processLine_;
    // An image finer than the printer's vertical resolution is refused, since lines can only be
    // repeated, not dropped. The factor is a whole number: 600 on 1200 gives 2.
    if (image.image_res_y <= 0 || resY < image.image_res_y) return TROV_ERR_PARAM_OUTRANGE;
    const int32_t yExpand = spoolType_ == 2 ? 1 : resY / image.image_res_y;
    int64_t cursor = top;
    int32_t w = firstInstanceIndex_;
    for (int32_t s = 0; s < workers; ++s) {
      const int64_t start = cursor;
      int64_t end = cursor + slice;
      // The start worker first delivers the lines it holds back: its slice is that much shorter.
      if (s == 0 && workers > 1) end -= unprocessedLines_;
      // A start slice of 8 rows with 10 lines held back would end before it starts; it becomes
      // empty instead.
      end = std::max(end, start);
      // The last worker takes whatever is left, including the rows the start worker gave up. With
      // 32 rows, 4 workers, steps of 8 and 3 lines held back, the slices are 5, 8, 8 and 11. With
      // few rows the later slices can be empty.
      if (end > bottom || s == workers - 1) end = bottom;
      cursor = std::max(end, start);
      const int32_t height = static_cast<int32_t>(std::max<int64_t>(end - start, 0));
      HTIF_DO_PARAM& base = Rec(c, w, n);
      base.xOffset = area.band_rect.left;
      base.width = area.band_rect.right - area.band_rect.left;
      base.h_data_size = base.width;
      base.yOffset = static_cast<int32_t>(start);
      base.height = height;
      base.bpl = bitmap.bytes_for_next_line;
      base.inputChNum = std::clamp(image.data_ch_num, 0, kHtifMaxInputChannels);
      // Image data in memory begins at the band's top, or runningOffset_ rows below it on a
      // continued page, so the row index into the planes is taken relative to that.
      const int64_t row = start - bandTop_ - offset;
      for (int32_t ch = 0; ch < kHtifMaxInputChannels; ++ch) {
        // Channels beyond the image's count are set to null, so that a page with fewer channels
        // does not keep plane pointers of the one before.
        uint8_t* plane = ch < base.inputChNum && bitmap.pp_bits != nullptr ? bitmap.pp_bits[ch] : nullptr;
        base.inputData[ch] = plane != nullptr ? plane + base.bpl * row : nullptr;
      }
      PointSlicePlanes(base, image, row);
      base.yExpand = yExpand;
      base.clipRect[0] = area.clip_rect.left;
      base.clipRect[1] = static_cast<int32_t>(start);
      base.clipRect[2] = area.clip_rect.right;
      base.clipRect[3] = static_cast<int32_t>(std::max(end, start));
      for (int32_t k = 0; k < n; ++k) {
        HTIF_DO_PARAM& layer = Rec(c, w, k);
        layer.xOffset = base.xOffset;
        layer.width = base.width;
        layer.yOffset = base.yOffset;
        layer.height = base.height;
        layer.bpl = base.bpl;
        layer.h_data_size = base.h_data_size;
        layer.yExpand = base.yExpand;
        layer.cccImages = base.cccImages;
        layer.ccc_yOffset = base.ccc_yOffset;
        layer.cccImageNum = base.cccImageNum;
        std::copy(std::begin(base.clipRect), std::end(base.clipRect), layer.clipRect);
        layer.attrPlane = base.attrPlane;
        layer.attrPlaneBpl = base.attrPlaneBpl;
        layer.attrPlaneBpp = base.attrPlaneBpp;
        // The layers read converted inks, not image channels, so their channel count is
        // htInCount_. Their data pointers are cleared here and set by PointLayerInputs to the
        // worker's ink lines.
        layer.inputChNum = htInCount_;
        for (int32_t ch = 0; ch < base.inputChNum; ++ch) layer.inputData[ch] = nullptr;
      }
      // Wraps around after the last worker: with 4 workers and a start index of 2 the order is 2,
      // 3, 0, 1.
      w = w + 1 >= workers ? 0 : w + 1;
    }
  }
  return TROV_OK;
}

// Gives the bytes of one ink's line per conversion and per group, as a starting value until the
// output records report their own sizes. A group takes the size of the first conversion it uses.
TrovResult StackedHalftoneStage::GetLineBytes(int32_t* lines, int32_t convNum, int32_t* groupLines, int32_t groupNum,
                                              int32_t worker) {
  if (groupLines == nullptr || lines == nullptr) return TROV_ERR_PARAM;
  uint32_t mssht = 0, heads = 1;
  if (TrovResult r = Ht().HTIF_GetMsshtInfo()(Handle(0, worker, 0), &mssht, &heads); r != TROV_OK) return r;
  for (int32_t c = 0; c < convNum; ++c) {
    const int32_t inks = records_->convs[static_cast<size_t>(c)].out_ink_num;
    int32_t perInk = inks > 0 ? buffers_[static_cast<size_t>(c)].outputBytesPerLine / inks : 0;
    // With mssht set, the line is shared among the heads: 8000 bytes with 4 inks are 2000 per ink,
    // and 1000 per head when there are two.
    if (mssht != 0 && heads > 0) perInk /= static_cast<int32_t>(heads);
    lines[c] = perInk;
  }
  // Even without groups one entry is written, so groupLines must have room for at least one value.
  if (groupNum == 0) {
    groupLines[0] = convNum > 0 ? lines[0] : 0;
    return TROV_OK;
  }
  for (int32_t g = 0; g < groupNum; ++g) {
    const OUTGROUP& group = records_->outGroups[static_cast<size_t>(g)];
    const int32_t first = group.use_conv_num > 0 && group.p_use_conv_index != nullptr ? group.p_use_conv_index[0] : 0;
    groupLines[g] = first >= 0 && first < convNum ? lines[first] : 0;
  }
  return TROV_OK;
}

// Turns a worker's image row into the line of the output buffers where its slice begins. The layer
// record's yExpand is needed unchanged here, so the rows must be computed before the slices run,
// as HalftoneLayers sets it to 1.
int32_t StackedHalftoneStage::SliceFirstRow(int32_t w, bool withPending) const {
  const HTIF_DO_PARAM* r = Record(0, w, 0);
  if (r == nullptr) return 0;
  int64_t row = (static_cast<int64_t>(r->yOffset) - bandTop_ - clipOffset_) * r->yExpand;
  // The start worker delivers its held lines ahead of its own rows, which moves the others down.
  // In a band of slices starting at 0, 5, 13 and 21 with 3 lines held back and no expansion, the
  // output rows are 0, 8, 16 and 24. The start worker sits at row 0 and is not moved.
  if (withPending && workerCount_ > 1 && row > 0) row += unprocessedLines_;
  if (Continues()) row -= static_cast<int64_t>(runningOffset_) * r->yExpand;
  return static_cast<int32_t>(row);
}

// Computes where each worker writes, runs the slices and then decides whether the next band can
// skip clearing the output areas.
TrovResult StackedHalftoneStage::ProcessBand() {
  firstRows_.fill(-1);
  producedLines_.fill(0);
  std::array<int32_t, kMaxHalftoneWorkers> rows{};
  if (workerCount_ == 1)
    rows[static_cast<size_t>(firstInstanceIndex_)] = SliceFirstRow(firstInstanceIndex_, false);
  else
    for (int32_t w = 0; w < std::min(workerCount_, kMaxHalftoneWorkers); ++w)
      rows[static_cast<size_t>(w)] = SliceFirstRow(w, true);
  // A slice sets its flag only when it reaches its end, so one that fails leaves it false and the
  // next band clears the areas.
  sliceLeftZero_.fill(false);
  const TrovResult result = RunSlices(rows);
  // The areas are zero again only when every slice that ran left its lines zero.
  bool zero = result == TROV_OK;
  // With one worker the slice runs under firstInstanceIndex_, which need not be 0, and the flags
  // of the other indexes stay false; so only this one is asked.
  if (workerCount_ == 1) {
    zero = zero && sliceLeftZero_[static_cast<size_t>(firstInstanceIndex_)];
  } else {
    for (int32_t w = 0; w < std::min(workerCount_, kMaxHalftoneWorkers); ++w)
      zero = zero && sliceLeftZero_[static_cast<size_t>(w)];
  }
  for (int32_t c = 0; c < PageConvCount() && static_cast<size_t>(c) < buffers_.size(); ++c)
    buffers_[static_cast<size_t>(c)].outputZero = zero;
  // Workers that failed leave the band's records as they wrote them.
  if (result != TROV_OK && workerCount_ > 1) return result;
  // StoreWorkerState left a worker's line total in this shared record. The band's total comes from
  // GetBandResult, which sums the slices.
  if (!bandResult_.sets.empty() && !bandResult_.sets[0].conversionOutputs.empty())
    bandResult_.sets[0].conversionOutputs[0].outputLineNum = 0;
  return result;
}

// Copies the worker's N + 1 records per conversion and the stage's output records into state.
// ProcessSlice calls it under the lock, because another worker may already be storing its results
// into bandResult_.
TrovResult StackedHalftoneStage::BuildWorkerState(int32_t w, WorkerState& state) {
  const int32_t convNum = PageConvCount();
  const int32_t n = stackCount_;
  // A band after a refused page start finds tables sized for an earlier page, or none.
  if (binding_ == nullptr || !binding_->IsLoaded() || slots_.size() < static_cast<size_t>(convNum) ||
      buffers_.size() < static_cast<size_t>(convNum) || n < 1 || n >= kStackSlots)
    return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  try {
    if (!state.result.Resize(convNum, PageGroupCount(), n + 1)) return TROV_ERR_MEMORY;
    state.perConversion = n + 1;
    state.params.resize(static_cast<size_t>(convNum) * static_cast<size_t>(n + 1));
    state.lineBytes.assign(static_cast<size_t>(std::max(convNum, 1)), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t c = 0; c < convNum; ++c)
    for (int32_t k = 0; k <= n; ++k) state.Param(c, k) = Rec(c, w, k);
  for (size_t s = 0; s < state.result.sets.size() && s < bandResult_.sets.size(); ++s) {
    HalftoneOutputSet& mine = state.result.sets[s];
    const HalftoneOutputSet& stage = bandResult_.sets[s];
    std::copy_n(stage.conversionOutputs.begin(), std::min(stage.conversionOutputs.size(), mine.conversionOutputs.size()),
                mine.conversionOutputs.begin());
    std::copy_n(stage.groupOutputs.begin(), std::min(stage.groupOutputs.size(), mine.groupOutputs.size()),
                mine.groupOutputs.begin());
  }
  // Only this worker's entries are reset; the rest belong to slices that may be running.
  firstRows_[static_cast<size_t>(w)] = -1;
  producedLines_[static_cast<size_t>(w)] = 0;
  return GetLineBytes(state.lineBytes.data(), convNum, state.groupLines.data(), PageGroupCount(), w);
}

// Aims the output records at the lines the next call writes. Without reuse, each call continues
// below the lines already produced: with firstRow 16 and 8 lines done, it writes at row 24. With
// reuse it writes at row 16 again.
void StackedHalftoneStage::PointOutputs(int32_t w, int32_t firstRow, WorkerState& state) const {
  const int32_t n = stackCount_;
  const int64_t row = static_cast<int64_t>(state.rowsReused ? 0 : producedLines_[static_cast<size_t>(w)]) + firstRow;
  for (int32_t c = 0; c < PageConvCount(); ++c) {
    const StackBuffers& b = buffers_[static_cast<size_t>(c)];
    for (int32_t l = 0; l < n; ++l)
      state.result.sets[static_cast<size_t>(l)].conversionOutputs[static_cast<size_t>(c)].outputData =
          b.output != nullptr ? b.output.get() + l * b.areaCapacity + row * state.lineBytes[static_cast<size_t>(c)]
                              : nullptr;
    // The base writes to the worker's own two ink lines whatever the output row is. With 500 bytes
    // per line, worker 3 has the bytes from 3000 up to 4000.
    state.result.sets[static_cast<size_t>(n)].conversionOutputs[static_cast<size_t>(c)].outputData =
        b.ink != nullptr ? b.ink.get() + 2 * static_cast<int64_t>(b.inkBytesPerLine) * w : nullptr;
  }
}

void StackedHalftoneStage::StartLayerSpans(WorkerState& state) const {
  // Spans pay only when the rows are zeroed and written again. Otherwise nothing is scanned, and
  // the split gets no spans.
  state.spansValid = state.rowsReused;
  if (!state.spansValid) return;
  state.spans.resize(static_cast<size_t>(stackCount_));
  for (ReportedPlaneSpans& spans : state.spans) spans.Start(static_cast<size_t>(PageConvCount()));
}

void StackedHalftoneStage::AddLayerSpans(int32_t c, WorkerState& state) const {
  if (!state.spansValid) return;
  const StackBuffers& b = buffers_[static_cast<size_t>(c)];
  if (b.output == nullptr) return;
  for (int32_t l = 0; l < stackCount_ && state.spansValid; ++l) {
    // The area handed over is this layer's alone, so a plane reaching into the neighbouring layer
    // counts as outside although it is still within the block.
    const std::span<const uint8_t> area(b.output.get() + l * b.areaCapacity,
                                        static_cast<size_t>(std::max<int64_t>(b.areaCapacity, 0)));
    const HTIF_DO_OUTPUT& out = state.result.sets[static_cast<size_t>(l)].conversionOutputs[static_cast<size_t>(c)];
    state.spansValid = state.spans[static_cast<size_t>(l)].Add(static_cast<size_t>(c), out, area);
  }
}

// Zeroes the bytes found set, so that the next call finds the rows empty. It has to come after the
// split, which still reads them.
void StackedHalftoneStage::ClearLayerSpans(WorkerState& state) const {
  for (size_t l = 0; l < state.spans.size() && l < state.result.sets.size(); ++l)
    state.spans[l].Clear(state.result.sets[l].conversionOutputs);
}

bool StackedHalftoneStage::AnyHalftoneDirect() const {
  for (int32_t c = 0; c < PageConvCount(); ++c)
    if (IsHalftoneDirect(c)) return true;
  return false;
}

// The group areas collect the whole slice, so their rows always move on by the lines produced,
// even when the conversion areas are reused.
void StackedHalftoneStage::PointGroups(int32_t w, int32_t firstRow, WorkerState& state) const {
  const int64_t row = static_cast<int64_t>(producedLines_[static_cast<size_t>(w)]) + firstRow;
  for (int32_t l = 0; l < stackCount_; ++l)
    for (int32_t g = 0; g < PageGroupCount(); ++g) {
      const uint8_t* area = GroupArea(g, l);
      state.result.sets[static_cast<size_t>(l)].groupOutputs[static_cast<size_t>(g)].outputData =
          area != nullptr ? const_cast<uint8_t*>(area) + row * state.groupLines[static_cast<size_t>(g)] : nullptr;
    }
}

// Points each layer at the ink lines of its conversion's base. The place does not change during a
// slice, so one call before the loop is enough.
void StackedHalftoneStage::PointLayerInputs(int32_t w, WorkerState& state) const {
  for (int32_t c = 0; c < PageConvCount(); ++c) {
    const StackBuffers& b = buffers_[static_cast<size_t>(c)];
    for (int32_t l = 0; l < stackCount_; ++l) {
      HTIF_DO_PARAM& y = state.Param(c, l);
      const int32_t inks = std::clamp(y.inputChNum, 0, kHtifMaxInks);
      if (inks == 0 || b.ink == nullptr) continue;
      const int64_t step = b.inkBytesPerLine / inks;
      // The plane table is filled as a flat list: the first lines of the inks come first, then
      // their second lines, at a distance of the ink count and not of the array's own row length.
      uint8_t** pair = &y.stackPlanes[0][0];
      for (int32_t ch = 0; ch < inks; ++ch) {
        // Ink ch's two converted lines of worker w, read in place by every layer.
        uint8_t* lines = b.ink.get() + 2 * (static_cast<int64_t>(b.inkBytesPerLine) * w + ch * step);
        y.inputData[ch] = lines;
        pair[ch] = lines;
        pair[inks + ch] = lines + step;
      }
    }
  }
}

// Runs every layer instance of worker w over the lines its base just converted. A flushLines below
// 0 marks a call within a band; 0 or more marks the page-end flush and is the height of the clip.
TrovResult StackedHalftoneStage::HalftoneLayers(int32_t c, int32_t w, WorkerState& state, int32_t firstRow,
                                                int32_t flushLines) {
  const int32_t n = stackCount_;
  HTIF_DO_PARAM& base = state.Param(c, n);
  const HTIF_DO_OUTPUT& converted = state.result.sets[static_cast<size_t>(n)].conversionOutputs[static_cast<size_t>(c)];
  const HTIF_DO_OUTPUT& first = state.result.sets[0].conversionOutputs[0];
  const int32_t edge = records_->EdgeKind();
  const int32_t imageIndex = records_->convs[static_cast<size_t>(c)].image_index;
  for (int32_t l = 0; l < n; ++l) {
    HTIF_DO_PARAM& y = state.Param(c, l);
    HTIF_DO_OUTPUT& out = state.result.sets[static_cast<size_t>(l)].conversionOutputs[static_cast<size_t>(c)];
    if ((edge == 3 || edge == 4) && (imageIndex & 1) != (l & 1)) {
      // An edge page halftones each image only in the layers of its own parity.
      out.outputLineNum = first.outputLineNum;
      // The skipped layer takes over the shape of the first record, so that SplitToGroups finds
      // valid ink counts, sizes and offsets for it.
      out.outputLineSize = first.outputLineSize;
      out.outputHeadNum = first.outputHeadNum;
      out.bufferHeight = first.bufferHeight;
      out.inkOffset = first.inkOffset;
      out.inkNum = first.inkNum;
      if (flushLines < 0) out.vPos = first.vPos - firstRow;
      continue;
    }
    y.pendingLines = base.pendingLines;
    // The height is read before the top edge is overwritten. The clip then moves to where the base
    // placed its lines: a clip from 40 to 60 with a vPos of 80 becomes 80 to 100. The height
    // survives, so the next call can read it again.
    const int32_t height = y.clipRect[3] - y.clipRect[1];
    y.clipRect[1] = converted.vPos;
    y.clipRect[3] = converted.vPos + (flushLines >= 0 ? flushLines : height);
    // The expansion is the base conversion's task; the layers take its lines one to one.
    y.yExpand = 1;
    if (flushLines < 0) std::copy(std::begin(base.stackIntentPlanes), std::end(base.stackIntentPlanes), y.stackIntentPlanes);
    void* h = Handle(c, w, l);
    if (h == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
    if (TrovResult r = Ht().HTIF_DoHalftone()(h, &y, &out); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  }
  return TROV_OK;
}

// Makes one pass over the conversions. Each base converts up to its two lines, and the layers
// halftone them at once, before the next call overwrites them.
TrovResult StackedHalftoneStage::ConvertAndHalftoneSlice(int32_t w, WorkerState& state, int32_t firstRow) {
  if (state.lineBytes.empty()) return TROV_ERR_PARAM;
  PointOutputs(w, firstRow, state);
  StartLayerSpans(state);
  const int32_t n = stackCount_;
  const int32_t convNum = PageConvCount();
  for (int32_t c = 0; c < convNum; ++c) {
    HTIF_DO_PARAM& base = state.Param(c, n);
    HTIF_DO_OUTPUT& set0 = state.result.sets[0].conversionOutputs[static_cast<size_t>(c)];
    base.pendingLines = 0;
    // Halftone-direct data needs no conversion and no layers: its lines are copied into the record
    // of set 0 alone.
    if (IsHalftoneDirect(c)) {
      // The heads are asked of the first instance; a failed query counts one head.
      const std::vector<HalftoneOutputSet>& sets = bandResult_.sets;
      const HTIF_DO_OUTPUT* planes =
          !sets.empty() && !sets[0].conversionOutputs.empty() ? &sets[0].conversionOutputs[0] : nullptr;
      if (TrovResult r = CopyDirectLines(Handle(0, 0, 0), w, c, base, set0,
                                         buffers_[static_cast<size_t>(c)].outputBytesPerLine, planes, false);
          r != TROV_OK)
        return r | TROV_MODULE_HALFTONE;
      state.lineBytes[static_cast<size_t>(c)] = PerInk(set0);
      continue;
    }
    // Cleared first, so that a base without lines leaves 0 here. For conversion 0 that is what
    // ends the loop in ProcessSlice.
    set0.outputLineNum = 0;
    HTIF_DO_OUTPUT& converted = state.result.sets[static_cast<size_t>(n)].conversionOutputs[static_cast<size_t>(c)];
    void* h = Handle(c, w, n);
    if (h == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
    if (TrovResult r = Ht().HTIF_DoConvertColor()(h, &base, &converted); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    // A base can take input and report no lines yet. The remaining conversions are still called,
    // and the layers of this one are left out.
    if (converted.outputLineNum <= 0) {
      if (c == convNum - 1) return TROV_OK;
      continue;
    }
    if (TrovResult r = HalftoneLayers(c, w, state, firstRow, -1); r != TROV_OK) return r;
    // Scanned before the next conversion runs, while this one's lines are still in the cache.
    AddLayerSpans(c, state);
    state.lineBytes[static_cast<size_t>(c)] = PerInk(set0);
  }
  return TROV_OK;
}

// The records [c][w] belong to this worker and are written without the lock; bandResult_ is
// shared, so only its update is guarded.
void StackedHalftoneStage::StoreWorkerState(int32_t w, WorkerState& state, CriticalSection* lock) {
  for (int32_t c = 0; c < PageConvCount(); ++c)
    for (int32_t k = 0; k <= stackCount_; ++k) Rec(c, w, k) = state.Param(c, k);
  // The record still holds the count of the last call, which may be 0; it is replaced by the total
  // of the slice.
  state.result.sets[0].conversionOutputs[0].outputLineNum = producedLines_[static_cast<size_t>(w)];
  EnterLock(lock);
  for (size_t s = 0; s < state.result.sets.size() && s < bandResult_.sets.size(); ++s) {
    const HalftoneOutputSet& mine = state.result.sets[s];
    HalftoneOutputSet& stage = bandResult_.sets[s];
    for (size_t i = 0; i < mine.conversionOutputs.size() && i < stage.conversionOutputs.size(); ++i)
      KeepBuffer(stage.conversionOutputs[i], mine.conversionOutputs[i]);
    for (size_t i = 0; i < mine.groupOutputs.size() && i < stage.groupOutputs.size(); ++i)
      KeepBuffer(stage.groupOutputs[i], mine.groupOutputs[i]);
  }
  LeaveLock(lock);
}

// One worker's share of a band: it converts, halftones and splits a few lines at a time until the
// slice's lines are done or the base reports none. Worker state is stored only on the way out
// without an error.
TrovResult StackedHalftoneStage::ProcessSlice(int32_t w, int32_t firstRow, CriticalSection* lock) {
  if (PageConvCount() < 1 || stackCount_ < 1) return TROV_OK;
  WorkerState state;
  EnterLock(lock);
  TrovResult built = BuildWorkerState(w, state);
  LeaveLock(lock);
  if (built != TROV_OK) return built;
  // dotscreen64 writes a call's output only into the lines it reports: zeroing their set bytes
  // after the split leaves the areas as the band's clear found them. Copied halftone-direct
  // lines and colour conversion keep the full clear.
  state.rowsReused = spoolType_ != 2 && !AnyHalftoneDirect();
  PointOutputs(w, firstRow, state);
  PointLayerInputs(w, state);
  const HTIF_DO_PARAM& r0 = state.Param(0, 0);
  // Computed once before the loop, because r0 refers to a record whose yExpand HalftoneLayers sets
  // to 1. With 50 rows, a factor of 2 and 4 lines held back, the start worker wants 104 lines, the
  // others 100.
  const int64_t wanted = static_cast<int64_t>(r0.yExpand) * r0.height + (w == firstInstanceIndex_ ? unprocessedLines_ : 0);
  int64_t done = 0;
  bool first = true;
  const HTIF_DO_OUTPUT& out0 = state.result.sets[0].conversionOutputs[0];
  while (done < wanted) {
    PointGroups(w, firstRow, state);
    if (spoolType_ != 2)
      if (TrovResult r = ConvertAndHalftoneSlice(w, state, firstRow); r != TROV_OK) return r;
    // The groups start from conversion 0's line size; after the split the sizes come from the
    // group records, and the next PointGroups uses those.
    state.groupLines.fill(state.lineBytes[0]);
    // A plane outside its area ends the reuse: the calls that follow write lines of their own.
    const bool spans = state.rowsReused && state.spansValid;
    if (!spans) state.rowsReused = false;
    if (out0.outputLineNum <= 0) {
      // Conversion 0 reported nothing, but others may have written lines in this pass; they are
      // zeroed so that the areas can count as zero.
      if (spans) ClearLayerSpans(state);
      break;
    }
    if (TrovResult r = SplitToGroups(state.result, spans ? &state.spans : nullptr); r != TROV_OK)
      return r | TROV_MODULE_HALFTONE;
    if (spans) ClearLayerSpans(state);
    for (int32_t g = 0; g < PageGroupCount(); ++g)
      state.groupLines[static_cast<size_t>(g)] = PerInk(state.result.sets[0].groupOutputs[static_cast<size_t>(g)]);
    // Later calls report later positions, so only the first one marks where the slice begins.
    if (first) firstRows_[static_cast<size_t>(w)] = out0.vPos;
    first = false;
    // Moves the group rows, and without reuse the conversion rows, for the next pass. A slice that
    // is not advanced here would overwrite its own lines.
    producedLines_[static_cast<size_t>(w)] += out0.outputLineNum;
    done += out0.outputLineNum;
  }
  sliceLeftZero_[static_cast<size_t>(w)] = state.rowsReused;
  StoreWorkerState(w, state, lock);
  return TROV_OK;
}

// Merges the conversions' ink planes into the planes of each output group, layer by layer. A
// group's first conversion goes through MergeGroupPlane; with spans, the later ones add only their
// set bytes.
TrovResult StackedHalftoneStage::SplitToGroups(HalftoneBandResult& result, const std::vector<ReportedPlaneSpans>* spans) {
  const int32_t n = std::min<int32_t>(stackCount_, static_cast<int32_t>(result.sets.size()));
  const int32_t groups = PageGroupCount();
  const int32_t convNum = PageConvCount();
  for (int32_t l = 0; l < n; ++l) {
    std::vector<HTIF_DO_OUTPUT>& conv = result.sets[static_cast<size_t>(l)].conversionOutputs;
    std::vector<HTIF_DO_OUTPUT>& group = result.sets[static_cast<size_t>(l)].groupOutputs;
    if (conv.empty() || group.size() < static_cast<size_t>(groups)) return TROV_ERR_PARAM;
    const HTIF_DO_OUTPUT& c0 = conv[0];
    if (c0.inkNum <= 0) {
      Report(msg::kOutputInkNumZero);
      return TROV_ERR_INTERNAL;
    }
    FillGroupRecords(c0, group.data(), groups);
    if (groups == 0) continue;
    // Size of one head's share of a group area; the heads of a plane lie this far apart.
    const int64_t groupArea = static_cast<int64_t>(group[0].outputLineSize) * group[0].bufferHeight;
    for (int32_t g = 0; g < groups; ++g) {
      // The records are filled in reverse group order: with 3 groups, record 0 receives group 2.
      const int32_t G = groups - 1 - g;
      const OUTGROUP& og = records_->outGroups[static_cast<size_t>(G)];
      HTIF_DO_OUTPUT& dst = group[static_cast<size_t>(g)];
      for (int32_t u = 0; u < og.use_conv_num && og.p_use_conv_index != nullptr; ++u) {
        const int32_t c = og.p_use_conv_index[u];
        if (c < 0 || c >= convNum || static_cast<size_t>(c) >= conv.size()) continue;
        const HTIF_DO_OUTPUT& src = conv[static_cast<size_t>(c)];
        if (src.inkNum <= 0) {
          Report(msg::kOutputInkNumZero);
          return TROV_ERR_INTERNAL;
        }
        const int32_t heads = std::max(src.outputHeadNum, 1);
        const int64_t area = static_cast<int64_t>(src.bufferHeight) * src.outputLineSize;
        // The line count is that of conversion 0 for every conversion, so the planes of a group
        // end at the same line: 8 lines of 1000 bytes make 8000.
        const int64_t length = static_cast<int64_t>(c0.outputLineNum) * (src.outputLineSize / src.inkNum);
        const StackBuffers& b = buffers_[static_cast<size_t>(c)];
        for (int32_t k = 0; k < src.inkNum && k < kHtifMaxInks; ++k) {
          const int32_t j = OutputInkIndex(src.inkCode[k]);
          if (j < 0) continue;
          const bool used = groupInkFlags_[static_cast<size_t>(G)][static_cast<size_t>(j)] != 0;
          // Unused inks are skipped for later conversions only. The first one is passed on with
          // its flag, so that MergeGroupPlane handles that plane as well.
          if (u > 0 && !used) continue;
          if (length <= 0) continue;
          // Planes a module placed outside the stage's buffers are refused, not copied.
          const uint8_t* from = src.outputData + k * static_cast<int64_t>(src.inkOffset);
          // Source planes follow the conversion's ink order k, target planes the output order j,
          // both spaced by the source's inkOffset.
          uint8_t* to = dst.outputData + j * static_cast<int64_t>(src.inkOffset);
          // The range checked reaches to the end of the last head: 2 heads of 64000 bytes with a
          // length of 8000 need 72000 bytes. It is held against the whole block and not a single
          // layer's area.
          if (src.outputData == nullptr || dst.outputData == nullptr ||
              !Inside(from, (heads - 1) * area + length, b.output.get(), b.outputHeld) ||
              !Inside(to, (heads - 1) * groupArea + length, groupAreas_.get(), groupAreaHeld_)) {
            Report(msg::kPlanesOutside, c);
            return TROV_ERR_INTERNAL;
          }
          const ReportedPlaneSpans* set =
              spans != nullptr && static_cast<size_t>(l) < spans->size() ? &(*spans)[static_cast<size_t>(l)] : nullptr;
          if (set == nullptr || u == 0) {
            MergeGroupPlane(u, used, to, groupArea, from, area, length, heads);
            continue;
          }
          set->OrSpans(static_cast<size_t>(c), k, heads, to, groupArea, from, area, length);
        }
      }
    }
  }
  return TROV_OK;
}

// Combines the slices' first rows and line counts into the band's result and stamps them into the
// layers' records. A set with fewer conversion or group records than there are groups is passed
// over.
HalftoneBandResult& StackedHalftoneStage::GetBandResult() {
  const SliceLines sum = SumSlices(std::max(workerCount_, 1));
  bandResult_.vPos = sum.vPos;
  bandResult_.lineNum = sum.lines;
  const int32_t groups = PageGroupCount();
  if (bandResult_.sets.size() >= static_cast<size_t>(stackCount_))
    for (int32_t l = 0; l < stackCount_; ++l) {
      HalftoneOutputSet& set = bandResult_.sets[static_cast<size_t>(l)];
      if (set.conversionOutputs.size() < static_cast<size_t>(groups) || set.groupOutputs.size() < static_cast<size_t>(groups) ||
          set.conversionOutputs.empty())
        continue;
      StampLines(set, sum.vPos, sum.lines);
      const HTIF_DO_OUTPUT& c0 = set.conversionOutputs[0];
      for (HTIF_DO_OUTPUT& out : set.groupOutputs) {
        out.inkOffset = c0.inkOffset;
        out.outputHeadNum = c0.outputHeadNum;
      }
    }
  return bandResult_;
}

// Delivers the lines a base still holds when the page ends. One worker's instances do this, and
// the result is stored like that of a slice with output from row 0.
TrovResult StackedHalftoneStage::FlushPage() {
  if (buffers_.empty() || buffers_[0].output == nullptr || buffers_[0].areaCapacity < 1) return TROV_OK;
  firstRows_.fill(-1);
  producedLines_.fill(0);
  const int32_t n = stackCount_;
  const HeldLines held = FindHeldLines();
  const int32_t w = held.worker;
  const int32_t pending = static_cast<int32_t>(std::min<uint32_t>(held.lines, INT32_MAX));
  if (w < 0) return TROV_OK;
  // The worker holding lines need not be the last start worker, so the index is moved to it before
  // the result is collected.
  firstInstanceIndex_ = w;
  ResetBandOutputs();
  WorkerState state;
  if (TrovResult r = BuildWorkerState(w, state); r != TROV_OK) return r;
  // rowsReused is still false in a fresh state, so the flush splits whole planes and the areas are
  // cleared by the next ResetBandOutputs.
  PointOutputs(w, 0, state);
  PointGroups(w, 0, state);
  for (int32_t u = 0; u < PageConvCount(); ++u) {
    HTIF_DO_PARAM& base = state.Param(u, n);
    HTIF_DO_OUTPUT& converted = state.result.sets[static_cast<size_t>(n)].conversionOutputs[static_cast<size_t>(u)];
    state.result.sets[0].conversionOutputs[static_cast<size_t>(u)].outputLineNum = 0;
    // Set for the flush call and taken back once the layers are done, so that the record stored at
    // the end does not carry it into the next page.
    base.remainFlag = 1;
    void* h = Handle(u, w, n);
    if (h == nullptr) continue;
    if (TrovResult r = Ht().HTIF_RemaindStacked()(h, &base, &converted); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    // When a base has nothing left, the flush ends without storing anything; firstRows_ and
    // producedLines_ keep their reset values.
    if (converted.outputLineNum <= 0) return TROV_OK;
    // The held line count, even if 0, selects the flush mode in HalftoneLayers: it becomes the
    // clip height, and the base's intent planes are not copied.
    if (TrovResult r = HalftoneLayers(u, w, state, 0, pending); r != TROV_OK) return r;
    state.lineBytes[static_cast<size_t>(u)] = PerInk(state.result.sets[0].conversionOutputs[static_cast<size_t>(u)]);
    base.remainFlag = 0;
  }
  const HTIF_DO_OUTPUT& out0 = state.result.sets[0].conversionOutputs[0];
  if (out0.outputLineNum > 0) {
    if (TrovResult r = SplitToGroups(state.result); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    firstRows_[static_cast<size_t>(w)] = out0.vPos;
    producedLines_[static_cast<size_t>(w)] += out0.outputLineNum;
    // No lock is passed, as the flush works through a single worker's records.
    StoreWorkerState(w, state, nullptr);
    bandResult_.lineNum = producedLines_[static_cast<size_t>(w)];
  }
  return TROV_OK;
}

} // namespace pipeline
