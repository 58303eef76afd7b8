// The normal stage's band path: buffers, slices, the workers and the split into output groups.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "NormalHalftoneStage.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

// Rounds a quotient of non-negative numbers up, so CeilDiv(100, 64) is 163 / 64 = 2. A zero
// divisor gives 0 instead of a division fault, so a size computed with it becomes 0 as well.
int64_t CeilDiv(int64_t a, int64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

} // namespace

// Works out the band's size in output pixels, picks the workers from its height, then sizes the
// conversion buffers, the workers' shared buffers and the group block in that order. Each step
// needs the one before: the line count depends on processLine_, and GrowWorkerBuffers reads the
// sharedBytes_ that AllocConvBuffer has raised.
TrovResult NormalHalftoneStage::PrepareBuffers(const TROV_RECT& band, int32_t imageResX, int32_t imageResY,
                                               int32_t convNum) {
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  int32_t resX = 0, resY = 0;
  ReadStageInt(store_, paramid::kHalftoneResX, &resX);
  ReadStageInt(store_, paramid::kHalftoneResY, &resY);
  int64_t w = static_cast<int64_t>(band.right) - band.left;
  int64_t h = static_cast<int64_t>(band.bottom) - band.top;
  // Spool type 2 keeps the band's own size; the others scale it from image to halftone resolution.
  // A band of 101 rows at 400 dpi for a 600 dpi output is 151.5 lines, and ceil makes it 152 so
  // that the half line has room.
  if (spoolType_ != 2) {
    if (imageResX <= 0 || imageResY <= 0) return TROV_ERR_PARAM_OUTRANGE;
    w = static_cast<int64_t>(std::ceil(static_cast<double>(w) * resX / imageResX));
    h = static_cast<int64_t>(std::ceil(static_cast<double>(h) * resY / imageResY));
  }
  // Half the int32_t range for the height leaves headroom for the rounding up to whole process
  // lines below, whose result is cast to int32_t.
  if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX / 2) return TROV_ERR_PARAM_OUTRANGE;
  SetBandWorkers(h);
  // Buffers hold whole process lines: with h = 100 and processLine_ = 64 this is 2 * 64 = 128
  // lines.
  const int32_t lines = static_cast<int32_t>(CeilDiv(h, processLine_) * processLine_);
  // AllocConvBuffer raises this to the largest size it meets and never lowers it, so the band has
  // to start again from zero.
  sharedBytes_ = 0;
  if (TrovResult r = SizeBandBuffers(convNum, static_cast<int32_t>(w), lines, Handle(0, 0)); r != TROV_OK) return r;
  if (TrovResult r = GrowWorkerBuffers(); r != TROV_OK) {
    ClearBandSize();
    return r;
  }
  uint32_t perGroup = 0;
  const TrovResult sized = BufferSize(Handle(0, 0), &perGroup, bufferLines_, outputInkCount_);
  // A failed query leaves no size to allocate by.
  if (sized != TROV_OK) {
    ClearBandSize();
    return sized;
  }
  bytesPerGroup_ = perGroup;
  const int64_t need = static_cast<int64_t>(PageGroupCount()) * bytesPerGroup_;
  // One block serves all groups and may move when it grows, so the group pointers are worked out
  // again for each band. With 1000 bytes a group and 3 groups they lie at offsets 0, 1000 and
  // 2000, and the remaining slots are null.
  if (TrovResult r = GrowGroupBlock(groupBlock_, groupCapacity_, need); r != TROV_OK) return r;
  for (int32_t g = 0; g < kStageGroupMax; ++g)
    groupBuffers_[static_cast<size_t>(g)] = g < PageGroupCount() ? groupBlock_.get() + g * bytesPerGroup_ : nullptr;
  return sized;
}

// Asks the module how many bytes the conversion needs for this many lines and inks, then takes one
// of two roads. With shared worker buffers just the size is noted and GrowWorkerBuffers allocates
// later; otherwise the conversion gets its own buffer, which is kept from band to band and
// replaced when too small.
TrovResult NormalHalftoneStage::AllocConvBuffer(const TROV_CONVERT_INFO* convs, int32_t convNum, int32_t i,
                                                int32_t lines) {
  if (convs == nullptr || convNum < 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  uint32_t size = 0;
  if (TrovResult r = BufferSize(Handle(i, 0), &size, lines, convs[i].out_ink_num); r != TROV_OK) {
    Report(msg::kConvBufSize);
    return r;
  }
  ConvBuffer& buffer = convBuffers_[static_cast<size_t>(i)];
  if (sharedBuffers_) {
    // The worker's buffer takes the conversion's lines: only its size is kept, as it only grows.
    buffer.size = std::max(buffer.size, static_cast<int64_t>(size));
    sharedBytes_ = std::max(sharedBytes_, buffer.size);
  } else if (buffer.data == nullptr || buffer.size < static_cast<int64_t>(size)) {
    // The new bytes are uninitialised and the old contents are not carried over, hence zeroed =
    // false below, which makes ResetBandOutputs clear the full size. A size of 0 still allocates
    // one byte, so that a null pointer can mean failure alone.
    buffer.data.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (buffer.data == nullptr) {
      buffer.size = -1;
      Report(msg::kConvBufferNew);
      return TROV_ERR_MEMORY;
    }
    buffer.size = size;
    buffer.zeroed = false;
  }
  // Bytes of one line over all inks, taken from the size just queried and not from buffer.size,
  // which may come from a taller band. 12800 bytes for 64 lines give 200; a kept size of 25600
  // would wrongly double that. ProcessSlice divides it further by inks and heads.
  buffer.bytesPerLine = lines > 0 ? static_cast<int32_t>(size / static_cast<uint32_t>(lines)) : 0;
  // Cleared by ResetBandOutputs before the band's conversions write it.
  return TROV_OK;
}

// Must run after the band's conversions have been sized, since sharedBytes_ is their maximum.
// Buffers that are already large enough stay as they are, together with their zeroed flag.
TrovResult NormalHalftoneStage::GrowWorkerBuffers() {
  if (!sharedBuffers_) return TROV_OK;
  // Every slot with instances: the slot holding lines of the last band may lie past the page's
  // workers.
  for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w) {
    WorkerConvBuffer& buffer = workerBuffers_[static_cast<size_t>(w)];
    if (Handle(0, w) == nullptr || buffer.size >= sharedBytes_) continue;
    buffer.data = common::AllocateZeroed(static_cast<size_t>(sharedBytes_));
    // After a failed allocation the size is 0, so the next band does not take the missing buffer
    // for a large enough one and tries again.
    buffer.size = buffer.data != nullptr ? sharedBytes_ : 0;
    buffer.zeroed = true;
    if (buffer.data == nullptr) {
      Report(msg::kConvBufferNew);
      return TROV_ERR_MEMORY;
    }
  }
  return TROV_OK;
}

// Puts the buffers and records into the state a band or page flush starts from: conversion buffers
// zero, group buffers cleared, records pointing at the start of their buffers. ProcessSlice and
// FlushPage copy these records, so this has to come before them.
void NormalHalftoneStage::ResetBandOutputs() {
  if (sharedBuffers_) {
    // A band that failed part way may have left a worker's buffer written.
    for (WorkerConvBuffer& buffer : workerBuffers_)
      if (!buffer.zeroed && buffer.data != nullptr) {
        std::memset(buffer.data.get(), 0, static_cast<size_t>(buffer.size));
        buffer.zeroed = true;
      }
    // Worker 0's buffer is just a starting value here. HalftoneInTurn and FlushInTurn point the
    // record at their own worker's buffer before each module call.
    for (HTIF_DO_OUTPUT& out : convOutputs_) ClearOutput(out, workerBuffers_[0].data.get(), 0);
  }
  // A buffer left zero by the last band is not cleared again; either way the band's calls may
  // write it, so it counts as written until the band ends with its lines zeroed.
  for (size_t c = 0; c < convOutputs_.size() && !sharedBuffers_; ++c) {
    ConvBuffer& buffer = convBuffers_[c];
    ClearOutput(convOutputs_[c], buffer.data.get(), buffer.zeroed ? 0 : buffer.size);
    buffer.zeroed = false;
  }
  // Group buffers have no zeroed flag, because their bytes are the band's result and stay after
  // the split; they get the full length each time. Slots past the page's groups become empty
  // records, as StoreOutputs and the workers copy the whole array.
  for (int32_t g = 0; g < kStageGroupMax; ++g) {
    HTIF_DO_OUTPUT& out = groupOutputs_[static_cast<size_t>(g)];
    if (g < PageGroupCount())
      ClearOutput(out, groupBuffers_[static_cast<size_t>(g)], bytesPerGroup_);
    else
      out = HTIF_DO_OUTPUT{};
  }
}

// Cuts each conversion's source rows into one slice per worker and fills
// sliceParams_[conversion][slot]. Slice edges are placed so that a slice yields whole process
// lines in the output where the resolution ratio allows it. The first slice goes to the slot that
// holds lines of the previous band, and is shortened so that those lines and its own together fill
// whole process lines. This may reduce workerCount_ to 1, so ProcessBand must read it afterwards.
TrovResult NormalHalftoneStage::PrepareSlices(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                              const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                              int32_t convNum) {
  if (TrovResult r = StartSlices(areas, bitmapNum, bitmaps, imageNum, images); r != TROV_OK) return r;
  int32_t resY = 0;
  ReadStageInt(store_, paramid::kHalftoneResY, &resY);
  // The planes of the code-18 images of this band.
  for (size_t k = 0; k < ch18Planes_.size() && k < records_->ch18Images.size(); ++k) {
    const int32_t image = records_->ch18Images[k];
    // Emptied first, so that an image without a bitmap in this band does not keep the last band's
    // pointer.
    ch18Planes_[k] = HTIF_IMAGE_ROWS{};
    if (image >= 0 && image < bitmapNum && bitmaps[image].pp_bits != nullptr)
      ch18Planes_[k] = {bitmaps[image].pp_bits[0], bitmaps[image].bytes_for_next_line, 0};
  }
  const int32_t offset = Continues() ? runningOffset_ : 0;
  for (int32_t c = 0; c < convNum; ++c) {
    const std::optional<SliceSource> source = FindSliceSource(c, areaNum, areas, bitmapNum, bitmaps, imageNum, images);
    if (!source) return TROV_ERR_PARAM;
    const auto& [image, bitmap, area, top, bottom] = *source;
    if (image.image_res_y == 0) return TROV_ERR_PARAM_OUTRANGE;
    // SliceFirstRow takes this off a slice's top to get its output row, so it must be set before
    // ProcessBand works out the rows.
    clipOffset_ = area.clip_rect.top - area.band_rect.top;
    const int32_t left = area.band_rect.left, right = area.band_rect.right;
    const int32_t rows = bottom - top;
    // Vertical scale in percent, cut to a whole number: 600 dpi from 300 dpi is 200, and 600 from
    // 360 is 166. Spool type 2 keeps the source rows, hence 100.
    const int32_t yExpand =
        spoolType_ == 2 ? 100 : static_cast<int32_t>(static_cast<double>(resY) / image.image_res_y * 100.0);
    // True when k source rows give a whole number of output lines. At 150 percent one row gives
    // 1.5 lines and fails, while two rows give 3 and pass.
    auto fits = [&](int64_t k) { return (k * yExpand) % 100 == 0; };
    int32_t step = rows;
    if (rows < 2) {
      step = 1;
    } else {
      // Looks for the fewest source rows that give whole process lines. At 200 percent with
      // processLine_ = 64 that is 32 rows. If no count below rows does, step stays at rows and the
      // first slice takes the whole band.
      for (int32_t k = 1; k < rows; ++k)
        if (fits(k) && ((static_cast<int64_t>(k) * yExpand / 100) % processLine_) == 0) {
          step = k;
          break;
        }
    }
    // Slots are handed out from the one holding the previous band's lines and wrap round: with 4
    // workers and a first index of 2 the slices go to slots 2, 3, 0 and 1. The top slice has to
    // meet the instance whose held lines come just before it.
    int32_t d = firstInstanceIndex_;
    int32_t cursor = top;
    for (int32_t s = 0; s < workerCount_; ++s) {
      // An equal share rounded up to the step. 100 rows on 4 workers are 25 each, rounded up to 32
      // with a step of 32, so the slices become 32, 32, 32 and a last one of 4.
      int32_t sliceRows = static_cast<int32_t>(CeilDiv(CeilDiv(std::max(rows, 0), workerCount_), step) * step);
      const int32_t start = cursor;
      int32_t end = 0;
      if (s == 0 && workerCount_ >= 2 && unprocessedLines_ > 0) {
        // The smallest amount the first slice can shrink by: kFirst source rows, worth hFirst
        // whole output lines. If no count fits, hFirst stays 0 and the loop below ends by using up
        // sliceRows; kFirst is at least 1, so it does end.
        int32_t kFirst = rows, hFirst = 0;
        if (rows < 2) {
          kFirst = 1;
        } else {
          for (int32_t k = 1; k < rows; ++k)
            if (fits(k)) {
              kFirst = k;
              hFirst = static_cast<int32_t>(static_cast<int64_t>(k) * yExpand / 100);
              break;
            }
        }
        // t counts the slice's output lines plus the held ones. At 200 percent, 64 process lines,
        // 32 rows and 10 held lines, t starts at 74 and drops by 2 a row, reaching 64 at 27 rows:
        // 54 new lines and 10 held. With 11 held lines t stays odd, never fits, and sliceRows runs
        // down to 0.
        int64_t t = static_cast<int64_t>(sliceRows) * yExpand / 100 + unprocessedLines_;
        while (t % processLine_ != 0 && sliceRows > 0) {
          sliceRows -= kFirst;
          t -= hFirst;
        }
        // No first slice that leaves whole process lines: the slot holding the lines takes the band.
        if (sliceRows <= 0) {
          end = bottom;
          // Also ends the loop over the slices after this one, and later conversions are cut for
          // one worker too.
          workerCount_ = 1;
        } else {
          end = cursor + sliceRows;
        }
      } else {
        end = cursor + sliceRows;
        if (s == workerCount_ - 1 && workerCount_ >= 2) end = bottom;
      }
      // Rounding up can overshoot, and the last slice takes whatever remains. Slices after the
      // bottom is reached start and end there: 100 rows on 8 workers with a step of 32 give 32,
      // 32, 32, 4 and then four slices of height 0, for which ProcessSlice makes no pass.
      if (end > bottom || s == workerCount_ - 1) end = bottom;
      cursor = end;
      HTIF_DO_PARAM& p = sliceParams_[static_cast<size_t>(c)][static_cast<size_t>(d)];
      p = HTIF_DO_PARAM{};
      p.yExpand = yExpand;
      p.width = p.h_data_size = right - left;
      p.height = end - start;
      p.xOffset = left;
      p.yOffset = start;
      p.clipRect[0] = area.clip_rect.left;
      p.clipRect[1] = start;
      p.clipRect[2] = area.clip_rect.right;
      p.clipRect[3] = end;
      // Bounds the loop that fills inputData below, whatever channel count the image states.
      p.inputChNum = std::clamp(image.data_ch_num, 0, kHtifMaxInputChannels);
      p.bpl = bitmap.bytes_for_next_line;
      // Rows into the bitmap, whose first row is its own area's band top.
      const int64_t rowOffset = static_cast<int64_t>(start) - offset - area.band_rect.top;
      for (int32_t ch = 0; ch < p.inputChNum; ++ch) {
        uint8_t* plane = bitmap.pp_bits != nullptr ? bitmap.pp_bits[ch] : nullptr;
        p.inputData[ch] = plane != nullptr ? plane + p.bpl * rowOffset : nullptr;
      }
      PointSlicePlanes(p, image, rowOffset);
      if (!ch18Planes_.empty()) {
        // The record points into the stage's own vector, so ch18Planes_ must not be resized while
        // slices of this band run.
        p.ch18Images = ch18Planes_.data();
        p.ch18ImageNum = static_cast<int32_t>(ch18Planes_.size());
        p.ch18BandTop = bandTop_;
      }
      d = d + 1 >= workerCount_ ? 0 : d + 1;
    }
  }
  return TROV_OK;
}

// Turns the slice's source top into an output line using conversion 0's record. With yOffset 1100,
// bandTop_ 1000, no clip offset and 200 percent the row is 200; 10 held lines move it to 210. On a
// continuing band the scaled running offset is taken off, as PrepareSlices does for the bitmap
// rows.
int32_t NormalHalftoneStage::SliceFirstRow(int32_t w, bool afterHeldLines) const {
  const HTIF_DO_PARAM* p = SliceParam(0, w);
  if (p == nullptr) return 0;
  int64_t row = (static_cast<int64_t>(p->yOffset) - bandTop_ - clipOffset_) * p->yExpand / 100;
  if (afterHeldLines && unprocessedLines_ > 0) row += unprocessedLines_;
  if (Continues()) row -= static_cast<int64_t>(runningOffset_) * p->yExpand / 100;
  return static_cast<int32_t>(row);
}

// Gives each slot its first output row, runs the slices, then checks whether they left the
// conversion buffers zero. On failure it returns before touching the zeroed flags, which
// ResetBandOutputs had set to false, so the next reset clears in full.
TrovResult NormalHalftoneStage::ProcessBand() {
  // A band on fewer workers than the one before must not report that band's lines again.
  firstRows_.fill(-1);
  producedLines_.fill(0);
  std::array<int32_t, kMaxHalftoneWorkers> rows{};
  if (workerCount_ == 1) {
    rows[static_cast<size_t>(firstInstanceIndex_)] = SliceFirstRow(firstInstanceIndex_, false);
  } else {
    // The slot that holds the previous band's lines puts them first; the others start after them.
    for (int32_t w = 0; w < std::min(workerCount_, kMaxHalftoneWorkers); ++w)
      rows[static_cast<size_t>(w)] = SliceFirstRow(w, w != firstInstanceIndex_);
  }
  recordsRow_ = -1;
  sliceLeftZero_.fill(false);
  const TrovResult result = RunSlices(rows);
  if (result != TROV_OK) return result;
  // The buffers are zero again only when every slice that ran left its lines zero.
  bool zero = true;
  // With one worker just the slot at firstInstanceIndex_ ran; the other flags are still false and
  // would force a needless clear.
  if (workerCount_ == 1) {
    zero = sliceLeftZero_[static_cast<size_t>(firstInstanceIndex_)];
  } else {
    for (int32_t w = 0; w < std::min(workerCount_, kMaxHalftoneWorkers); ++w)
      zero = zero && sliceLeftZero_[static_cast<size_t>(w)];
  }
  if (zero)
    for (size_t c = 0; c < convOutputs_.size() && c < convBuffers_.size(); ++c) convBuffers_[c].zeroed = true;
  return result;
}

// Runs one worker's slice in passes. Each pass has the module write some lines of every
// conversion, merges them into the groups below the lines already produced, and moves on by
// conversion 0's line count. Records, parameters and strides are local copies, so workers meet
// just at the lock and in the shared buffers, where each keeps to its own rows.
TrovResult NormalHalftoneStage::ProcessSlice(int32_t w, int32_t firstRow, CriticalSection* lock) {
  const size_t convNum = convOutputs_.size();
  std::vector<HTIF_DO_OUTPUT> outputs;
  std::array<HTIF_DO_OUTPUT, kStageGroupMax> groups{};
  std::vector<HTIF_DO_PARAM> params;
  std::vector<int32_t> strides;
  try {
    // The stage's records are written back by the other workers under the lock: read them there.
    EnterLock(lock);
    outputs = convOutputs_;
    groups = groupOutputs_;
    LeaveLock(lock);
    params.resize(convNum);
    strides.resize(convNum);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  firstRows_[static_cast<size_t>(w)] = -1;
  producedLines_[static_cast<size_t>(w)] = 0;
  uint32_t heads = 1, mssht = 0;
  // Each worker asks its own instance: the module's instances are not shared between threads.
  if (TrovResult r = Ht().HTIF_GetMsshtInfo()(Handle(0, w), &mssht, &heads); r != TROV_OK) return r;
  for (size_t c = 0; c < convNum; ++c) {
    // The ink count divides the line bytes: a conversion without inks cannot be split.
    const int32_t inks = records_->convs[c].out_ink_num;
    if (inks <= 0) {
      Report(msg::kOutputInkNumZero);
      return TROV_ERR_INTERNAL;
    }
    // Bytes of one ink's line, and with mssht of one head's: 800 bytes, 4 inks and 2 heads give
    // 100. This places the first call's output; afterwards the halftone roads use the stride the
    // module reports.
    int32_t stride = convBuffers_[c].bytesPerLine / inks;
    if (mssht != 0 && heads > 0) stride /= static_cast<int32_t>(heads);
    strides[c] = stride;
    params[c] = sliceParams_[c][static_cast<size_t>(w)];
  }
  std::array<int64_t, kStageGroupMax> groupStrides{};
  for (int32_t g = 0; g < PageGroupCount(); ++g) {
    const OUTGROUP& group = records_->outGroups[static_cast<size_t>(g)];
    // A group starts with the stride of the first conversion in its list; an empty list falls back
    // to conversion 0, and an index out of range gives stride 0.
    const int32_t first = group.use_conv_num > 0 && group.p_use_conv_index != nullptr ? group.p_use_conv_index[0] : 0;
    groupStrides[static_cast<size_t>(g)] = first >= 0 && static_cast<size_t>(first) < convNum ? strides[static_cast<size_t>(first)] : 0;
  }
  // The code below reads params[0] and outputs[0], so it needs at least one conversion. Having
  // written nothing, the slice counts as left zero.
  if (convNum == 0) {
    sliceLeftZero_[static_cast<size_t>(w)] = true;
    return TROV_OK;
  }
  // dotscreen64 writes a call's output only into the lines it reports: zeroing their set bytes
  // after the split leaves the buffers as the band's clear found them. Copied halftone-direct
  // lines and colour conversion keep the full clear.
  bool leftZero = spoolType_ != 2;
  for (size_t c = 0; c < convNum && leftZero; ++c) leftZero = !IsHalftoneDirect(static_cast<int32_t>(c));
  ReportedPlaneSpans spans;
  // One pass per output line of the slice is the upper limit: 32 rows at 200 percent allow 64. A
  // pass that yields several lines makes the loop end sooner, when conversion 0 reports none.
  const int64_t passes = static_cast<int64_t>(params[0].yExpand) * params[0].height / 100;
  for (int64_t pass = 0; pass < passes; ++pass) {
    // Group lines pile up from pass to pass: firstRow 210 with 64 lines produced and a stride of
    // 100 starts at byte 27400. On the halftone roads the conversion buffers start at firstRow
    // again each time.
    for (int32_t g = 0; g < PageGroupCount(); ++g)
      groups[static_cast<size_t>(g)].outputData =
          groupBuffers_[static_cast<size_t>(g)] +
          (static_cast<int64_t>(firstRow) + producedLines_[static_cast<size_t>(w)]) * groupStrides[static_cast<size_t>(g)];
    if (spoolType_ == 2) {
      int32_t stop = 0;
      if (TrovResult r = ConvertSlice(w, params.data(), outputs.data(), firstRow, &stop, lock); r != TROV_OK) return r;
      if (stop != 0) break;
    } else if (sharedBuffers_) {
      if (TrovResult r = HalftoneInTurn(w, params.data(), outputs, groups.data(), firstRow, strides.data(), spans);
          r != TROV_OK)
        return r | TROV_MODULE_HALFTONE;
    } else {
      if (TrovResult r = HalftoneSlice(w, params.data(), outputs.data(), firstRow, strides.data()); r != TROV_OK)
        return r;
    }
    for (int64_t& stride : groupStrides) stride = strides[0];
    if (sharedBuffers_) {
      // Each conversion was split (when conversion 0 gave lines) and zeroed again after its call.
      if (outputs[0].outputLineNum <= 0) break;
    } else {
      // Scanned before the test on conversion 0, so that lines other conversions reported are
      // cleared even when the slice ends here. Once a scan fails, leftZero stays false: the split
      // then merges without spans, and the next reset clears the whole buffer.
      if (leftZero) leftZero = spans.Scan(outputs, convBuffers_);
      if (outputs[0].outputLineNum <= 0) {
        if (leftZero) spans.Clear(outputs);
        break;
      }
      if (TrovResult r = SplitToGroups(outputs.data(), groups.data(), leftZero ? &spans : nullptr); r != TROV_OK)
        return r | TROV_MODULE_HALFTONE;
      // Must follow the split, which still reads these bytes, and precede the next pass, which
      // writes at the same row.
      if (leftZero) spans.Clear(outputs);
    }
    for (int32_t g = 0; g < PageGroupCount(); ++g) {
      const HTIF_DO_OUTPUT& out = groups[static_cast<size_t>(g)];
      groupStrides[static_cast<size_t>(g)] = out.inkNum > 0 ? out.outputLineSize / out.inkNum : 0;
    }
    if (pass == 0) firstRows_[static_cast<size_t>(w)] = outputs[0].vPos;
    producedLines_[static_cast<size_t>(w)] += outputs[0].outputLineNum;
  }
  sliceLeftZero_[static_cast<size_t>(w)] = leftZero;
  EnterLock(lock);
  // Workers end in any order: the records kept are the lowest printing slice's, as one worker
  // going down the whole band would leave them (a slice that printed nothing has no layout).
  const int32_t row = firstRows_[static_cast<size_t>(w)];
  // recordsRow_ starts at -1, so the first slice that printed is stored, and later one from a
  // greater row replaces it. If the slice at row 300 ends before the one at row 100, the records
  // of row 300 stay. Without a lock there is a single worker, which stores its records in any
  // case.
  const bool keep = lock == nullptr || (producedLines_[static_cast<size_t>(w)] > 0 && row >= recordsRow_);
  if (keep) {
    recordsRow_ = row;
    StoreOutputs(outputs, groups);
  }
  LeaveLock(lock);
  return TROV_OK;
}

// A worker's outputData points into the middle of a buffer, or into its own shared buffer, while
// the stage's records must go on pointing at the start. KeepBuffer is therefore used in place of
// plain assignment.
void NormalHalftoneStage::StoreOutputs(const std::vector<HTIF_DO_OUTPUT>& outputs,
                                       const std::array<HTIF_DO_OUTPUT, kStageGroupMax>& groups) {
  for (size_t c = 0; c < outputs.size() && c < convOutputs_.size(); ++c) KeepBuffer(convOutputs_[c], outputs[c]);
  for (size_t g = 0; g < groups.size(); ++g) KeepBuffer(groupOutputs_[g], groups[g]);
}

// Colour conversion without halftoning. All conversions are converted first and dumped afterwards,
// so a pass that stops because one of them gave no lines writes nothing to the dumps. A conversion
// without an instance reports zero lines and does not stop the slice.
TrovResult NormalHalftoneStage::ConvertSlice(int32_t w, HTIF_DO_PARAM* params, HTIF_DO_OUTPUT* outputs,
                                             int32_t firstRow, int32_t* stop, CriticalSection* lock) {
  if (outputs == nullptr || stop == nullptr) return TROV_ERR_PARAM;
  *stop = 0;
  const int32_t convNum = static_cast<int32_t>(convOutputs_.size());
  for (int32_t c = 0; c < convNum; ++c) {
    void* h = Handle(c, w);
    HTIF_DO_OUTPUT& out = outputs[c];
    if (h == nullptr) {
      out.outputData = nullptr;
      out.outputLineNum = 0;
      continue;
    }
    // Unlike HalftoneSlice, each pass writes below the lines already produced, with the slice
    // width as the line length.
    out.outputData = convBuffers_[static_cast<size_t>(c)].data.get() +
                     (static_cast<int64_t>(producedLines_[static_cast<size_t>(w)]) + firstRow) * params[c].width;
    if (TrovResult r = Ht().HTIF_DoConvertColor()(h, &params[c], &out); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    if (out.outputLineNum <= 0) {
      *stop = 1;
      return TROV_OK;
    }
  }
  for (int32_t c = 0; c < convNum; ++c) {
    const HTIF_DO_OUTPUT& out = outputs[c];
    if (out.inkNum <= 0 || out.outputLineNum <= 0 || static_cast<size_t>(c) >= convDumps_.size()) continue;
    // Workers share one dump per conversion, hence the lock. The row is the line's place in the
    // slice plus the slice's first row: vPos 1120, yOffset 1100 and firstRow 100 give 120.
    EnterLock(lock);
    const TrovResult r = convDumps_[static_cast<size_t>(c)].WriteLines(
        out.outputData, out.vPos - params[c].yOffset + firstRow, out.outputLineSize / out.inkNum, out.outputLineNum,
        out.inkNum, out.inkOffset);
    LeaveLock(lock);
    if (r != TROV_OK) return r;
  }
  return TROV_OK;
}

// The conversion's index is used as an image index here, so both bounds are tested before the
// image's data type is read.
bool NormalHalftoneStage::IsHalftoneDirect(int32_t c) const {
  return c < PageImageCount() && static_cast<size_t>(c) < imageCopies_.size() &&
         records_->images[static_cast<size_t>(c)].data_type == TROV_HALFTONE_DIRECT;
}

// One pass with a buffer per conversion: each is halftoned, or copied when its image is
// halftone-direct, into its own buffer. The caller splits them together afterwards. A missing
// instance is an error here, where ConvertSlice skips it.
TrovResult NormalHalftoneStage::HalftoneSlice(int32_t w, HTIF_DO_PARAM* params, HTIF_DO_OUTPUT* outputs,
                                              int32_t firstRow, int32_t* strides) {
  if (outputs == nullptr || strides == nullptr) return TROV_ERR_PARAM;
  const int32_t convNum = static_cast<int32_t>(convOutputs_.size());
  // Every call of the slice writes at the slice's first row: the split has taken and cleared the
  // last call's lines, and the same few lines of each buffer stay in the cache band after band.
  const int64_t row = firstRow;
  for (int32_t c = 0; c < convNum; ++c)
    outputs[c].outputData = convBuffers_[static_cast<size_t>(c)].data.get() + row * strides[c];
  for (int32_t c = 0; c < convNum; ++c) {
    HTIF_DO_OUTPUT& out = outputs[c];
    TrovResult r = TROV_OK;
    if (IsHalftoneDirect(c)) {
      // The heads are asked of the worker's own instance; a failed query shows once the slice is done.
      r = CopyDirectLines(Handle(0, w), w, c, params[c], out, convBuffers_[static_cast<size_t>(c)].bytesPerLine,
                          convOutputs_.empty() ? nullptr : &convOutputs_[0], true);
    } else {
      void* h = Handle(c, w);
      if (h == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
      r = Ht().HTIF_DoHalftone()(h, &params[c], &out);
    }
    if (r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    // The reported stride replaces the estimate from ProcessSlice and places the next pass's
    // output; a record without inks gives 0.
    strides[c] = out.inkNum != 0 ? out.outputLineSize / out.inkNum : 0;
  }
  return TROV_OK;
}

// One pass on the shared road. Every conversion writes to the same buffer, so SplitInTurn must
// have merged and zeroed conversion c before c + 1 is halftoned, or its dots would mix with the
// next one's.
TrovResult NormalHalftoneStage::HalftoneInTurn(int32_t w, HTIF_DO_PARAM* params, std::vector<HTIF_DO_OUTPUT>& outputs,
                                               HTIF_DO_OUTPUT* groupOutputs, int32_t firstRow, int32_t* strides,
                                               ReportedPlaneSpans& spans) {
  WorkerConvBuffer& buffer = workerBuffers_[static_cast<size_t>(w)];
  if (buffer.data == nullptr) return TROV_ERR_INTERNAL;
  const int32_t convNum = static_cast<int32_t>(convOutputs_.size());
  for (int32_t c = 0; c < convNum; ++c) {
    HTIF_DO_OUTPUT& out = outputs[static_cast<size_t>(c)];
    // Every call writes at the slice's first row, as into a conversion's own buffer.
    out.outputData = buffer.data.get() + static_cast<int64_t>(firstRow) * strides[c];
    void* h = Handle(c, w);
    if (h == nullptr) return TROV_ERR_INTERNAL;
    // Set before the call, so that a failure in the module or the split leaves the buffer marked
    // as written and ResetBandOutputs clears it.
    buffer.zeroed = false;
    if (TrovResult r = Ht().HTIF_DoHalftone()(h, &params[c], &out); r != TROV_OK) return r;
    strides[c] = out.inkNum != 0 ? out.outputLineSize / out.inkNum : 0;
    if (TrovResult r = SplitInTurn(c, outputs, groupOutputs, spans, buffer); r != TROV_OK) return r;
  }
  return TROV_OK;
}

// Copies the stage's records into the result's single set. Those records stem from one slice, so
// the band's position and line count come from the sum over all worker slots instead; slots that
// did not run add nothing, as ProcessBand reset them. If Resize fails, the result is returned
// without being filled.
HalftoneBandResult& NormalHalftoneStage::GetBandResult() {
  const int32_t groups = PageGroupCount();
  const int32_t convs = static_cast<int32_t>(convOutputs_.size());
  if (!bandResult_.Resize(convs, groups, 1)) return bandResult_;
  HalftoneOutputSet& set = bandResult_.sets[0];
  std::copy(groupOutputs_.begin(), groupOutputs_.begin() + groups, set.groupOutputs.begin());
  std::copy(convOutputs_.begin(), convOutputs_.end(), set.conversionOutputs.begin());
  const SliceLines sum = SumSlices(kMaxHalftoneWorkers);
  bandResult_.vPos = sum.vPos;
  bandResult_.lineNum = sum.lines;
  StampLines(set, sum.vPos, sum.lines);
  return bandResult_;
}

// Fetches the lines the instances still hold at the page end and splits them like a band's. No
// buffers, or no slot with held lines, means there is nothing to flush and is not an error. The
// line counters are reset first, so GetBandResult then reports the flushed lines alone.
TrovResult NormalHalftoneStage::FlushPage() {
  const bool buffers = sharedBuffers_ ? workerBuffers_[0].data != nullptr
                                      : !convBuffers_.empty() && convBuffers_[0].data != nullptr;
  if (!buffers || groupBlock_ == nullptr) return TROV_OK;
  firstRows_.fill(-1);
  producedLines_.fill(0);
  const int32_t slot = FindHeldLines().worker;
  if (slot < 0) return TROV_OK;
  firstInstanceIndex_ = slot;
  // Has to come before the records are copied below, so that the copies point at cleared buffers.
  ResetBandOutputs();
  const size_t convNum = convOutputs_.size();
  for (size_t c = 0; c < convNum; ++c) {
    uint32_t heads = 1, mssht = 0;
    if (void* h = Handle(static_cast<int32_t>(c), slot); h != nullptr)
      if (TrovResult r = Ht().HTIF_GetMsshtInfo()(h, &mssht, &heads); r != TROV_OK) return r;
  }
  std::vector<HTIF_DO_OUTPUT> outputs = convOutputs_;
  std::array<HTIF_DO_OUTPUT, kStageGroupMax> groups = groupOutputs_;
  if (sharedBuffers_) {
    if (TrovResult r = FlushInTurn(slot, outputs, groups.data()); r != TROV_OK) return r;
  }
  for (size_t c = 0; c < convNum && !sharedBuffers_; ++c) {
    void* h = Handle(static_cast<int32_t>(c), slot);
    if (h == nullptr) continue;
    if (TrovResult r = Ht().HTIF_RemaindNormal()(h, &outputs[c]); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    // The ink count divides the line size, so lines without inks cannot be split.
    if (outputs[c].outputLineNum > 0 && outputs[c].inkNum <= 0) {
      Report(msg::kOutputInkNumZero);
      return TROV_ERR_INTERNAL;
    }
  }
  // Conversion 0 decides whether the flush gave lines, as it does in ProcessSlice. On the shared
  // road the split has already happened inside FlushInTurn, and just the counters and records
  // remain.
  if (outputs[0].outputLineNum > 0) {
    if (!sharedBuffers_)
      if (TrovResult r = SplitToGroups(outputs.data(), groups.data()); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    firstRows_[static_cast<size_t>(slot)] = outputs[0].vPos;
    producedLines_[static_cast<size_t>(slot)] += outputs[0].outputLineNum;
    StoreOutputs(outputs, groups);
  }
  return TROV_OK;
}

// The flush counterpart of HalftoneInTurn: the held lines of each conversion go to the start of
// the slot's buffer and are split before the next conversion reuses it. A conversion without an
// instance makes no module call but still passes through SplitInTurn with its reset record.
TrovResult NormalHalftoneStage::FlushInTurn(int32_t slot, std::vector<HTIF_DO_OUTPUT>& outputs,
                                            HTIF_DO_OUTPUT* groupOutputs) {
  WorkerConvBuffer& buffer = workerBuffers_[static_cast<size_t>(slot)];
  if (buffer.data == nullptr) return TROV_ERR_INTERNAL;
  ReportedPlaneSpans spans;
  for (size_t c = 0; c < outputs.size(); ++c) {
    HTIF_DO_OUTPUT& out = outputs[c];
    if (void* h = Handle(static_cast<int32_t>(c), slot); h != nullptr) {
      out.outputData = buffer.data.get();
      buffer.zeroed = false;
      if (TrovResult r = Ht().HTIF_RemaindNormal()(h, &out); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
      if (out.outputLineNum > 0 && out.inkNum <= 0) {
        Report(msg::kOutputInkNumZero);
        return TROV_ERR_INTERNAL;
      }
    }
    if (TrovResult r = SplitInTurn(static_cast<int32_t>(c), outputs, groupOutputs, spans, buffer); r != TROV_OK)
      return r | TROV_MODULE_HALFTONE;
  }
  return TROV_OK;
}

} // namespace pipeline
