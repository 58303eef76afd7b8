// The band steps both halftone stages take alike: the band's size and buffers, the lines the
// module held back, the band's extra planes, the workers, and the split into output groups.
#include <algorithm>
#include <cstring>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "HalftoneStage.h"
#include "StageMessages.h"

namespace pipeline {

namespace {
// A band of 15 rows stays on one worker; one of 16 may be split.
constexpr int32_t kMinRowsForWorkers = 16;
constexpr int32_t kAttributeCode = 3;
} // namespace

// Sets workerCount_ for this band alone. pageWorkers_ stays as StartPage left it, so a short band
// does not lower the count for the next one. With pageWorkers_ 8 and a thread count of 4, 200 rows
// give 4 workers and 10 rows give 1.
void HalftoneStage::SetBandWorkers(int64_t rows) {
  // No band uses more workers than its page initialised instances for.
  workerCount_ = std::min(pageWorkers_, GetThreadCount());
  if (rows < kMinRowsForWorkers) workerCount_ = 1;
}

// Zero width and lines mark the band as unsized. The failure paths of SizeBandBuffers and
// GrowGroupBlock end here, so no old size outlives a buffer that could not be had.
void HalftoneStage::ClearBandSize() {
  outputWidth_ = 0;
  bufferLines_ = 0;
}

TrovResult HalftoneStage::BufferSize(void* instance, uint32_t* size, int32_t lines, int32_t inks) const {
  return spoolType_ == 2 ? Ht().HTIF_GetInkBufferSize()(instance, size, lines, inks)
                         : Ht().HTIF_GetOutputBufferSize()(instance, size, lines, inks);
}

// The size is recorded only once each conversion has its buffer, and is taken back when the
// module's own query fails, so after an error outputWidth_ and bufferLines_ are both 0.
TrovResult HalftoneStage::SizeBandBuffers(int32_t convNum, int32_t width, int32_t lines, void* instance) {
  for (int32_t c = 0; c < convNum; ++c)
    if (TrovResult r = AllocConvBuffer(records_->convs.data(), convNum, c, lines); r != TROV_OK) {
      ClearBandSize();
      return r;
    }
  outputWidth_ = width;
  bufferLines_ = lines;
  uint32_t size = 0, held = 0;
  if (TrovResult r = Ht().HTIF_GetOutBufSizeInHtBuf()(instance, &size, &held); r != TROV_OK) {
    Report(msg::kOutputBufSize, 0);
    ClearBandSize();
    return r;
  }
  // The module counts unsigned, the stage signed: the cap keeps a huge count from turning
  // negative.
  heldLines_ = static_cast<int32_t>(std::min<uint32_t>(held, INT32_MAX));
  return TROV_OK;
}

// Resets the whole record, then puts back the buffer address and height. A null address or a size
// of zero or less skips the clearing, so a record without a buffer is allowed.
void HalftoneStage::ClearOutput(HTIF_DO_OUTPUT& out, uint8_t* data, int64_t bytes) const {
  out = HTIF_DO_OUTPUT{};
  out.outputData = data;
  out.bufferHeight = bufferLines_;
  if (data != nullptr && bytes > 0) std::memset(data, 0, static_cast<size_t>(bytes));
}

// Grows only: a block that is large enough is kept as it is. After growth the old contents are
// gone and the new bytes are not initialised.
TrovResult HalftoneStage::GrowGroupBlock(std::unique_ptr<uint8_t[]>& block, int64_t& capacity, int64_t need) {
  if (capacity >= need) return TROV_OK;
  // Freeing first keeps the old and new blocks from being in memory together. The capacity goes to
  // 0 with it, so after a failed allocation the next call tries again instead of taking a null
  // block for a full one.
  block.reset();
  capacity = 0;
  block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(need)]);
  if (block == nullptr) {
    Report(msg::kGroupBufferNew);
    ClearBandSize();
    return TROV_ERR_MEMORY | TROV_MODULE_HALFTONE;
  }
  capacity = need;
  return TROV_OK;
}

// Stops at the first worker whose instance still holds lines, so at most one holder is reported;
// the default value stands for none.
HalftoneStage::HeldLines HalftoneStage::FindHeldLines() const {
  for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w) {
    void* h = HoldingInstance(w);
    if (h == nullptr) continue;
    uint32_t lines = 0;
    Ht().HTIF_GetUnprocessedLineNum()(h, &lines);
    if (lines != 0) return {w, lines};
  }
  return {};
}

// Must run before the band's slices: it picks the first instance and points the extra planes at
// this band's bitmaps.
TrovResult HalftoneStage::StartSlices(const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                                      int32_t imageNum, const IMAGE_INFO* images) {
  if (areas == nullptr || bitmaps == nullptr || images == nullptr) return TROV_ERR_PARAM;
  bandTop_ = areas[0].band_rect.top;
  const HeldLines held = FindHeldLines();
  // With a single worker RunSlices uses this slot, so held lines are continued by the instance
  // that has them.
  firstInstanceIndex_ = std::max(held.worker, 0);
  unprocessedLines_ = static_cast<int32_t>(std::min<uint32_t>(held.lines, INT32_MAX));
  // The address belongs to one band's bitmap and must not carry over to a band without such an
  // image; PointSlicePlanes tests it for null.
  attrPlane_ = nullptr;
  // A separate attribute image is mono and has the attribute code on its first channel. The first
  // match wins, and an image without a bitmap of the same index is not considered.
  for (int32_t i = 0; i < imageNum && i < bitmapNum; ++i)
    if (images[i].data_type == kDataMono && images[i].data_ch_num > 0 && images[i].p_data_ch_code != nullptr &&
        images[i].p_data_ch_code[0] == kAttributeCode && bitmaps[i].pp_bits != nullptr) {
      attrPlane_ = bitmaps[i].pp_bits[0];
      attrBpl_ = bitmaps[i].bytes_for_next_line;
      attrBpp_ = images[i].bytes_for_next_pixel;
      break;
    }
  for (size_t k = 0; k < cccPlanes_.size(); ++k) {
    const int32_t image = cccImageIndexes_[k];
    // Blanked first, so an image index out of range or a bitmap without bits leaves empty rows,
    // not the last band's address.
    cccPlanes_[k] = HTIF_IMAGE_ROWS{};
    if (image >= 0 && image < bitmapNum && bitmaps[image].pp_bits != nullptr)
      cccPlanes_[k] = {bitmaps[image].pp_bits[0], bitmaps[image].bytes_for_next_line, 0};
  }
  return TROV_OK;
}

// Both indexes come from the records, conversion to image and bitmap to area, so each is checked
// before use; nullopt means that the conversion has no source in this band.
std::optional<HalftoneStage::SliceSource> HalftoneStage::FindSliceSource(int32_t c, int32_t areaNum,
                                                                         const AreaInfo* areas, int32_t bitmapNum,
                                                                         const BandBmpInfo2* bitmaps, int32_t imageNum,
                                                                         const IMAGE_INFO* images) const {
  const int32_t imageIndex = records_->convs[static_cast<size_t>(c)].image_index;
  if (imageIndex < 0 || imageIndex >= imageNum || imageIndex >= bitmapNum) return std::nullopt;
  const BandBmpInfo2& bitmap = bitmaps[imageIndex];
  const int32_t areaIndex = bitmap.area_info_index;
  if (areaIndex < 0 || areaIndex >= areaNum) return std::nullopt;
  const AreaInfo& area = areas[areaIndex];
  // On a continued page the rows go on below the earlier ones: with a running offset of 7000, a
  // clip of 0 to 256 becomes 7000 to 7256.
  const int32_t offset = Continues() ? runningOffset_ : 0;
  return SliceSource{images[imageIndex], bitmap, area, area.clip_rect.top + offset, area.clip_rect.bottom + offset};
}

// Reads inputData, inputChNum and bpl from p, so these must be filled in first. A separate
// attribute image takes precedence over an attribute channel within the image.
void HalftoneStage::PointSlicePlanes(HTIF_DO_PARAM& p, const IMAGE_INFO& image, int64_t row) {
  p.attrPlane = nullptr;
  p.attrPlaneBpl = p.attrPlaneBpp = 0;
  if (attrPlane_ != nullptr) {
    // The separate plane starts at the band's first row and is moved down to the slice here; the
    // channel pointer below is taken from inputData without a further shift.
    p.attrPlane = attrPlane_ + attrBpl_ * row;
    p.attrPlaneBpl = attrBpl_;
    p.attrPlaneBpp = attrBpp_;
  } else if (image.p_data_ch_code != nullptr) {
    for (int32_t ch = 0; ch < p.inputChNum; ++ch)
      if (image.p_data_ch_code[ch] == kAttributeCode) {
        p.attrPlane = p.inputData[ch];
        p.attrPlaneBpl = p.bpl;
        p.attrPlaneBpp = image.bytes_for_next_pixel;
        break;
      }
  }
  if (!cccPlanes_.empty()) {
    p.cccImages = cccPlanes_.data();
    p.cccImageNum = static_cast<int32_t>(cccPlanes_.size());
    // These planes are passed whole, from the band's first row, together with the band's top.
    p.ccc_yOffset = bandTop_;
  }
}

// rows is indexed by instance slot, not by order of work: a lone worker reads the entry of
// firstInstanceIndex_, which need not be 0.
TrovResult HalftoneStage::RunSlices(const std::array<int32_t, kMaxHalftoneWorkers>& rows) {
  if (workerCount_ == 1) {
    const int32_t slot = firstInstanceIndex_;
    const TrovResult r = ProcessSlice(slot, rows[static_cast<size_t>(slot)], nullptr);
    if (r != TROV_OK) Report(msg::kHalftoneProcess);
    return r;
  }
  if (workerCount_ <= 0) {
    Report(msg::kThreadNumZero);
    return TROV_ERR_PARAM;
  }
  const int32_t workers = std::min(workerCount_, kMaxHalftoneWorkers);
  CriticalSection lock;
  std::array<SliceTask, kMaxHalftoneWorkers> tasks{};
  std::array<ThreadDesc, kMaxHalftoneWorkers> threads;
  int32_t started = 0;
  TrovResult startFailure = TROV_OK;
  for (int32_t w = 0; w < workers; ++w) {
    tasks[static_cast<size_t>(w)] = {this, w, rows[static_cast<size_t>(w)], &lock, TROV_OK};
    threads[static_cast<size_t>(w)].routine = &HalftoneStage::SliceThreadProc;
    threads[static_cast<size_t>(w)].argument = &tasks[static_cast<size_t>(w)];
    startFailure = StartThread(&threads[static_cast<size_t>(w)]);
    if (startFailure != TROV_OK) break;
    ++started;
  }
  // Tasks, lock and thread records live on this stack frame, so the threads already started are
  // joined even when a later one failed to start. Errors are then returned in the order start,
  // close, slice.
  if (started > 0) JoinThreads(threads.data(), started);
  const TrovResult closed = started > 0 ? CloseThreads(threads.data(), started) : TROV_OK;
  if (startFailure != TROV_OK) return startFailure;
  if (closed != TROV_OK) return closed;
  for (int32_t w = 0; w < workers; ++w)
    if (tasks[static_cast<size_t>(w)].result != TROV_OK) {
      Report(msg::kHalftoneProcess);
      return tasks[static_cast<size_t>(w)].result;
    }
  return TROV_OK;
}

// Joins the workers' results into one range: the lowest first row and the sum of lines. A negative
// first row marks a slot to be passed over.
HalftoneStage::SliceLines HalftoneStage::SumSlices(int32_t slots) const {
  const size_t first = static_cast<size_t>(std::clamp(firstInstanceIndex_, 0, kMaxHalftoneWorkers - 1));
  SliceLines sum{firstRows_[first], producedLines_[first]};
  for (int32_t i = 1; i < slots; ++i) {
    // Walks round from the first slot: with 4 slots and first 2, it visits 3, 0 and 1.
    const size_t slot = (first + static_cast<size_t>(i)) % static_cast<size_t>(slots);
    if (slot == first || firstRows_[slot] < 0) continue;
    // A negative start is replaced, not compared, or it would win as the minimum: -1, then 100,
    // then 60 gives 60.
    sum.vPos = sum.vPos < 0 ? firstRows_[slot] : std::min(sum.vPos, firstRows_[slot]);
    sum.lines += producedLines_[slot];
  }
  return sum;
}

void HalftoneStage::StampLines(HalftoneOutputSet& set, int32_t vPos, int32_t lines) {
  for (HTIF_DO_OUTPUT& out : set.groupOutputs) {
    out.vPos = vPos;
    out.outputLineNum = lines;
  }
  for (HTIF_DO_OUTPUT& out : set.conversionOutputs) {
    out.vPos = vPos;
    out.outputLineNum = lines;
  }
}

// The worker's record describes the lines, but its address is the worker's own buffer; the stage's
// address is saved across the copy.
void HalftoneStage::KeepBuffer(HTIF_DO_OUTPUT& stage, const HTIF_DO_OUTPUT& worker) {
  uint8_t* data = stage.outputData;
  stage = worker;
  stage.outputData = data;
}

// Each group record lists all output inks, whichever conversion made them. first.inkNum is a
// divisor and must not be 0.
void HalftoneStage::FillGroupRecords(const HTIF_DO_OUTPUT& first, HTIF_DO_OUTPUT* groups, int32_t count) const {
  for (int32_t g = 0; g < count; ++g) {
    HTIF_DO_OUTPUT& out = groups[g];
    out.outputLineNum = first.outputLineNum;
    out.vPos = first.vPos;
    out.outputHeadNum = first.outputHeadNum;
    out.bufferHeight = first.bufferHeight;
    out.inkOffset = first.inkOffset;
    out.inkNum = outputInkCount_;
    for (int32_t i = 0; i < kHtifMaxInks; ++i)
      out.inkCode[i] = i < outputInkCount_ ? outputInks_[static_cast<size_t>(i)] : 0;
    // Scales the line from the conversion's inks to the output inks, multiplying first to keep
    // precision: 4000 bytes for 4 inks become 6000 for 6.
    out.outputLineSize = first.outputLineSize * outputInkCount_ / first.inkNum;
  }
}

// Searches only the entries in use, so leftovers behind outputInkCount_ cannot match; -1 means not
// found.
int32_t HalftoneStage::OutputInkIndex(int32_t code) const {
  const auto end = outputInks_.begin() + outputInkCount_;
  const auto found = std::find(outputInks_.begin(), end, code);
  return found != end ? static_cast<int32_t>(found - outputInks_.begin()) : -1;
}

// The call with use 0 must come first: it replaces whatever the plane held, by a copy or by zeros,
// and later uses are ORed onto that.
void HalftoneStage::MergeGroupPlane(int32_t use, bool used, uint8_t* to, int64_t toStride, const uint8_t* from,
                                    int64_t fromStride, int64_t length, int32_t heads) {
  if (use == 0 && used)
    CopyLines(to, 0, toStride, from, 0, fromStride, length, heads);
  else if (use == 0)
    ClearLines(to, 0, toStride, length, heads);
  else
    OrLines(to, 0, toStride, from, 0, fromStride, length, heads);
}

// Copies a conversion's lines without halftoning and fills in the output record by hand. Sizes are
// per ink and head: 4800 bytes, 4 inks and 2 heads give 600 bytes per ink line.
TrovResult HalftoneStage::CopyDirectLines(void* instance, int32_t w, int32_t c, const HTIF_DO_PARAM& record,
                                          HTIF_DO_OUTPUT& out, int32_t lineBytes, const HTIF_DO_OUTPUT* planeRecord,
                                          bool queryResultWhenDone) {
  const TROV_CONVERT_INFO& conv = records_->convs[static_cast<size_t>(c)];
  int32_t bytesPerInkLine = lineBytes / std::max(conv.out_ink_num, 1);
  uint32_t heads = 1, mssht = 0;
  const TrovResult query = Ht().HTIF_GetMsshtInfo()(instance, &mssht, &heads);
  if (heads == 0) heads = 1;
  bytesPerInkLine /= static_cast<int32_t>(heads);
  // The slice is already complete, so an empty record is returned and nothing is copied twice.
  if (producedLines_[static_cast<size_t>(w)] >= record.height) {
    out.inkNum = out.inkOffset = out.outputHeadNum = out.outputLineNum = out.outputLineSize = out.vPos = 0;
    return queryResultWhenDone ? query : TROV_OK;
  }
  const int32_t inks = std::clamp(conv.out_ink_num, 0, kHtifMaxInks);
  const TROV_RECT area{record.clipRect[0], record.clipRect[1], record.clipRect[2], record.clipRect[3]};
  // One ink plane spans the full buffer height, not the slice's: 128 buffer lines of 600 bytes put
  // the planes 76800 bytes apart.
  const int32_t planeStride = bufferLines_ * bytesPerInkLine;
  const TrovResult r = copiers_[static_cast<size_t>(w)].Copy(
      const_cast<uint8_t* const*>(record.inputData), out.outputData, imageCodes_[static_cast<size_t>(c)].data(),
      record.inputChNum, record.xOffset, 0, record.width, record.height, record.bpl, bytesPerInkLine, planeStride,
      static_cast<int32_t>(heads), area, conv.p_out_ink_code, inks);
  if (r != TROV_OK) {
    // InitializeHandles gives each worker its own error text, so the message logged is the one of
    // the worker that failed.
    if (log_ != nullptr) log_->SetErrorMessage(workerTexts_[static_cast<size_t>(w)].data());
    return r;
  }
  out.inkNum = inks;
  for (int32_t i = 0; i < inks; ++i) out.inkCode[i] = conv.p_out_ink_code[i];
  out.inkOffset = (planeRecord != nullptr ? planeRecord->bufferHeight : 0) * bytesPerInkLine;
  out.outputHeadNum = static_cast<int32_t>(heads);
  out.outputLineSize = bytesPerInkLine * inks;
  out.outputLineNum = record.height;
  out.vPos = record.yOffset;
  return TROV_OK;
}

} // namespace pipeline
