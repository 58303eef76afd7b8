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

constexpr int32_t kMinRowsForWorkers = 16;
constexpr int32_t kAttributeCode = 3;

int64_t CeilDiv(int64_t a, int64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

} // namespace

void NormalHalftoneStage::ClearBandSize() {
  outputWidth_ = 0;
  bufferLines_ = 0;
}

TrovResult NormalHalftoneStage::BufferSize(void* handle, uint32_t* size, int32_t lines, int32_t inks) const {
  return spoolType_ == 2 ? Ht().HTIF_GetInkBufferSize()(handle, size, lines, inks)
                         : Ht().HTIF_GetOutputBufferSize()(handle, size, lines, inks);
}

TrovResult NormalHalftoneStage::PrepareBuffers(const TROV_RECT& band, int32_t imageResX, int32_t imageResY,
                                               int32_t convNum) {
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  int32_t resX = 0, resY = 0;
  ReadStageInt(store_, paramid::kHalftoneResX, &resX);
  ReadStageInt(store_, paramid::kHalftoneResY, &resY);
  int64_t w = static_cast<int64_t>(band.right) - band.left;
  int64_t h = static_cast<int64_t>(band.bottom) - band.top;
  if (spoolType_ != 2) {
    if (imageResX <= 0 || imageResY <= 0) return TROV_ERR_PARAM_OUTRANGE;
    w = static_cast<int64_t>(std::ceil(static_cast<double>(w) * resX / imageResX));
    h = static_cast<int64_t>(std::ceil(static_cast<double>(h) * resY / imageResY));
  }
  if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX / 2) return TROV_ERR_PARAM_OUTRANGE;
  // No band uses more workers than its page initialised instances for.
  workerCount_ = std::min(pageWorkers_, GetThreadCount());
  if (h < kMinRowsForWorkers) workerCount_ = 1;
  const int32_t lines = static_cast<int32_t>(CeilDiv(h, processLine_) * processLine_);
  for (int32_t c = 0; c < convNum; ++c)
    if (TrovResult r = AllocConvBuffer(records_->convs.data(), convNum, c, lines); r != TROV_OK) {
      ClearBandSize();
      return r;
    }
  outputWidth_ = static_cast<int32_t>(w);
  bufferLines_ = lines;
  uint32_t size = 0, held = 0;
  if (TrovResult r = Ht().HTIF_GetOutBufSizeInHtBuf()(Handle(0, 0), &size, &held); r != TROV_OK) {
    Report(msg::kOutputBufSize, 0);
    ClearBandSize();
    return r;
  }
  heldLines_ = static_cast<int32_t>(std::min<uint32_t>(held, INT32_MAX));
  uint32_t perGroup = 0;
  const TrovResult sized = BufferSize(Handle(0, 0), &perGroup, bufferLines_, outputInkCount_);
  // A failed query leaves no size to allocate by.
  if (sized != TROV_OK) {
    ClearBandSize();
    return sized;
  }
  bytesPerGroup_ = perGroup;
  const int64_t need = static_cast<int64_t>(PageGroupCount()) * bytesPerGroup_;
  if (groupCapacity_ < need) {
    groupBlock_.reset();
    groupCapacity_ = 0;
    groupBlock_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(need)]);
    if (groupBlock_ == nullptr) {
      Report(msg::kGroupBufferNew);
      ClearBandSize();
      return TROV_ERR_MEMORY | TROV_MODULE_HALFTONE;
    }
    groupCapacity_ = need;
  }
  for (int32_t g = 0; g < kStageGroupMax; ++g)
    groupBuffers_[static_cast<size_t>(g)] = g < PageGroupCount() ? groupBlock_.get() + g * bytesPerGroup_ : nullptr;
  return sized;
}

TrovResult NormalHalftoneStage::AllocConvBuffer(const TROV_CONVERT_INFO* convs, int32_t convNum, int32_t i,
                                                int32_t lines) {
  if (convs == nullptr || convNum < 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  uint32_t size = 0;
  if (TrovResult r = BufferSize(Handle(i, 0), &size, lines, convs[i].out_ink_num); r != TROV_OK) {
    Report(msg::kConvBufSize);
    return r;
  }
  ConvBuffer& buffer = convBuffers_[static_cast<size_t>(i)];
  if (buffer.size < static_cast<int64_t>(size)) {
    buffer.data.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (buffer.data == nullptr) {
      buffer.size = -1;
      Report(msg::kConvBufferNew);
      return TROV_ERR_MEMORY;
    }
    buffer.size = size;
  }
  buffer.bytesPerLine = lines > 0 ? static_cast<int32_t>(size / static_cast<uint32_t>(lines)) : 0;
  if (buffer.size > 0) std::memset(buffer.data.get(), 0, static_cast<size_t>(buffer.size));
  return TROV_OK;
}

void NormalHalftoneStage::ResetBandOutputs() {
  for (size_t c = 0; c < convOutputs_.size(); ++c) {
    HTIF_DO_OUTPUT& out = convOutputs_[c];
    out = HTIF_DO_OUTPUT{};
    ConvBuffer& buffer = convBuffers_[c];
    out.outputData = buffer.data.get();
    out.bufferHeight = bufferLines_;
    if (buffer.data != nullptr && buffer.size > 0) std::memset(buffer.data.get(), 0, static_cast<size_t>(buffer.size));
  }
  for (int32_t g = 0; g < kStageGroupMax; ++g) {
    HTIF_DO_OUTPUT& out = groupOutputs_[static_cast<size_t>(g)];
    out = HTIF_DO_OUTPUT{};
    if (g >= PageGroupCount()) continue;
    out.outputData = groupBuffers_[static_cast<size_t>(g)];
    out.bufferHeight = bufferLines_;
    if (out.outputData != nullptr) std::memset(out.outputData, 0, static_cast<size_t>(bytesPerGroup_));
  }
}

TrovResult NormalHalftoneStage::PrepareSlices(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                              const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                              int32_t convNum) {
  if (areas == nullptr || bitmaps == nullptr || images == nullptr) return TROV_ERR_PARAM;
  bandTop_ = areas[0].band_rect.top;
  int32_t resY = 0;
  ReadStageInt(store_, paramid::kHalftoneResY, &resY);
  unprocessedLines_ = 0;
  firstInstanceIndex_ = 0;
  for (int32_t j = 0; j < kMaxHalftoneWorkers; ++j) {
    void* h = Handle(0, j);
    if (h == nullptr) continue;
    uint32_t n = 0;
    Ht().HTIF_GetUnprocessedLineNum()(h, &n);
    if (n != 0) {
      firstInstanceIndex_ = j;
      unprocessedLines_ = static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX));
      break;
    }
  }
  attrPlane_ = nullptr;
  for (int32_t i = 0; i < imageNum && i < bitmapNum; ++i)
    if (images[i].data_type == kDataMono && images[i].data_ch_num > 0 && images[i].p_data_ch_code != nullptr &&
        images[i].p_data_ch_code[0] == kAttributeCode && bitmaps[i].pp_bits != nullptr) {
      attrPlane_ = bitmaps[i].pp_bits[0];
      attrBpl_ = bitmaps[i].bytes_for_next_line;
      attrBpp_ = images[i].bytes_for_next_pixel;
      break;
    }
  // The planes of the colour-convert-channel and code-18 images of this band.
  for (size_t k = 0; k < cccPlanes_.size(); ++k) {
    const int32_t image = cccImageIndexes_[k];
    cccPlanes_[k] = HTIF_IMAGE_ROWS{};
    if (image >= 0 && image < bitmapNum && bitmaps[image].pp_bits != nullptr)
      cccPlanes_[k] = {bitmaps[image].pp_bits[0], bitmaps[image].bytes_for_next_line, 0};
  }
  for (size_t k = 0; k < ch18Planes_.size() && k < records_->ch18Images.size(); ++k) {
    const int32_t image = records_->ch18Images[k];
    ch18Planes_[k] = HTIF_IMAGE_ROWS{};
    if (image >= 0 && image < bitmapNum && bitmaps[image].pp_bits != nullptr)
      ch18Planes_[k] = {bitmaps[image].pp_bits[0], bitmaps[image].bytes_for_next_line, 0};
  }
  const int32_t offset = Continues() ? runningOffset_ : 0;
  for (int32_t c = 0; c < convNum; ++c) {
    const TROV_CONVERT_INFO& conv = records_->convs[static_cast<size_t>(c)];
    const int32_t imageIndex = conv.image_index;
    if (imageIndex < 0 || imageIndex >= imageNum || imageIndex >= bitmapNum) return TROV_ERR_PARAM;
    const IMAGE_INFO& image = images[imageIndex];
    const BandBmpInfo2& bitmap = bitmaps[imageIndex];
    const int32_t areaIndex = bitmap.area_info_index;
    if (areaIndex < 0 || areaIndex >= areaNum) return TROV_ERR_PARAM;
    if (image.image_res_y == 0) return TROV_ERR_PARAM_OUTRANGE;
    const AreaInfo& area = areas[areaIndex];
    clipOffset_ = area.clip_rect.top - area.band_rect.top;
    const int32_t left = area.band_rect.left, right = area.band_rect.right;
    const int32_t top = area.clip_rect.top + offset, bottom = area.clip_rect.bottom + offset;
    const int32_t rows = bottom - top;
    const int32_t yExpand =
        spoolType_ == 2 ? 100 : static_cast<int32_t>(static_cast<double>(resY) / image.image_res_y * 100.0);
    auto fits = [&](int64_t k) { return (k * yExpand) % 100 == 0; };
    int32_t step = rows;
    if (rows < 2) {
      step = 1;
    } else {
      for (int32_t k = 1; k < rows; ++k)
        if (fits(k) && ((static_cast<int64_t>(k) * yExpand / 100) % processLine_) == 0) {
          step = k;
          break;
        }
    }
    int32_t d = firstInstanceIndex_;
    int32_t cursor = top;
    for (int32_t s = 0; s < workerCount_; ++s) {
      int32_t sliceRows = static_cast<int32_t>(CeilDiv(CeilDiv(std::max(rows, 0), workerCount_), step) * step);
      const int32_t start = cursor;
      int32_t end = 0;
      if (s == 0 && workerCount_ >= 2 && unprocessedLines_ > 0) {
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
        int64_t t = static_cast<int64_t>(sliceRows) * yExpand / 100 + unprocessedLines_;
        while (t % processLine_ != 0 && sliceRows > 0) {
          sliceRows -= kFirst;
          t -= hFirst;
        }
        // No first slice that leaves whole process lines: the slot holding the lines takes the band.
        if (sliceRows <= 0) {
          end = bottom;
          workerCount_ = 1;
        } else {
          end = cursor + sliceRows;
        }
      } else {
        end = cursor + sliceRows;
        if (s == workerCount_ - 1 && workerCount_ >= 2) end = bottom;
      }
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
      p.inputChNum = std::clamp(image.data_ch_num, 0, kHtifMaxInputChannels);
      p.bpl = bitmap.bytes_for_next_line;
      // Rows into the bitmap, whose first row is its own area's band top.
      const int64_t rowOffset = static_cast<int64_t>(start) - offset - area.band_rect.top;
      for (int32_t ch = 0; ch < p.inputChNum; ++ch) {
        uint8_t* plane = bitmap.pp_bits != nullptr ? bitmap.pp_bits[ch] : nullptr;
        p.inputData[ch] = plane != nullptr ? plane + p.bpl * rowOffset : nullptr;
      }
      if (attrPlane_ != nullptr) {
        p.attrPlane = attrPlane_ + attrBpl_ * rowOffset;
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
        p.ccc_yOffset = bandTop_;
      }
      if (!ch18Planes_.empty()) {
        p.ch18Images = ch18Planes_.data();
        p.ch18ImageNum = static_cast<int32_t>(ch18Planes_.size());
        p.ch18BandTop = bandTop_;
      }
      d = d + 1 >= workerCount_ ? 0 : d + 1;
    }
  }
  return TROV_OK;
}

int32_t NormalHalftoneStage::SliceFirstRow(int32_t w, bool afterHeldLines) const {
  const HTIF_DO_PARAM* p = SliceParam(0, w);
  if (p == nullptr) return 0;
  int64_t row = (static_cast<int64_t>(p->yOffset) - bandTop_ - clipOffset_) * p->yExpand / 100;
  if (afterHeldLines && unprocessedLines_ > 0) row += unprocessedLines_;
  if (Continues()) row -= static_cast<int64_t>(runningOffset_) * p->yExpand / 100;
  return static_cast<int32_t>(row);
}

TrovResult NormalHalftoneStage::ProcessBand() {
  // A band on fewer workers than the one before must not report that band's lines again.
  firstRows_.fill(-1);
  producedLines_.fill(0);
  if (workerCount_ == 1) {
    const int32_t slot = firstInstanceIndex_;
    const TrovResult r = ProcessSlice(slot, SliceFirstRow(slot, false), nullptr);
    if (r != TROV_OK) Report(msg::kHalftoneProcess);
    return r;
  }
  if (workerCount_ <= 0) {
    Report(msg::kThreadNumZero);
    return TROV_ERR_PARAM;
  }
  const int32_t workers = std::min(workerCount_, kMaxHalftoneWorkers);
  recordsRow_ = -1;
  CriticalSection lock;
  std::array<SliceTask, kMaxHalftoneWorkers> tasks{};
  std::array<ThreadDesc, kMaxHalftoneWorkers> threads;
  int32_t started = 0;
  TrovResult startFailure = TROV_OK;
  for (int32_t w = 0; w < workers; ++w) {
    // The slot that holds the previous band's lines puts them first; the others start after them.
    tasks[static_cast<size_t>(w)] = {this, w, SliceFirstRow(w, w != firstInstanceIndex_), &lock, TROV_OK};
    threads[static_cast<size_t>(w)].routine = &HalftoneStage::SliceThreadProc;
    threads[static_cast<size_t>(w)].argument = &tasks[static_cast<size_t>(w)];
    startFailure = StartThread(&threads[static_cast<size_t>(w)]);
    if (startFailure != TROV_OK) break;
    ++started;
  }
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
    int32_t stride = convBuffers_[c].bytesPerLine / inks;
    if (mssht != 0 && heads > 0) stride /= static_cast<int32_t>(heads);
    strides[c] = stride;
    params[c] = sliceParams_[c][static_cast<size_t>(w)];
  }
  std::array<int64_t, kStageGroupMax> groupStrides{};
  for (int32_t g = 0; g < PageGroupCount(); ++g) {
    const OUTGROUP& group = records_->outGroups[static_cast<size_t>(g)];
    const int32_t first = group.use_conv_num > 0 && group.p_use_conv_index != nullptr ? group.p_use_conv_index[0] : 0;
    groupStrides[static_cast<size_t>(g)] = first >= 0 && static_cast<size_t>(first) < convNum ? strides[static_cast<size_t>(first)] : 0;
  }
  if (convNum == 0) return TROV_OK;
  const int64_t passes = static_cast<int64_t>(params[0].yExpand) * params[0].height / 100;
  for (int64_t pass = 0; pass < passes; ++pass) {
    for (int32_t g = 0; g < PageGroupCount(); ++g)
      groups[static_cast<size_t>(g)].outputData =
          groupBuffers_[static_cast<size_t>(g)] +
          (static_cast<int64_t>(firstRow) + producedLines_[static_cast<size_t>(w)]) * groupStrides[static_cast<size_t>(g)];
    if (spoolType_ == 2) {
      int32_t stop = 0;
      if (TrovResult r = ConvertSlice(w, params.data(), outputs.data(), firstRow, &stop, lock); r != TROV_OK) return r;
      if (stop != 0) break;
    } else {
      if (TrovResult r = HalftoneSlice(w, params.data(), outputs.data(), firstRow, strides.data()); r != TROV_OK)
        return r;
    }
    for (int64_t& stride : groupStrides) stride = strides[0];
    if (outputs[0].outputLineNum <= 0) break;
    if (TrovResult r = SplitToGroups(outputs.data(), groups.data()); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    for (int32_t g = 0; g < PageGroupCount(); ++g) {
      const HTIF_DO_OUTPUT& out = groups[static_cast<size_t>(g)];
      groupStrides[static_cast<size_t>(g)] = out.inkNum > 0 ? out.outputLineSize / out.inkNum : 0;
    }
    if (pass == 0) firstRows_[static_cast<size_t>(w)] = outputs[0].vPos;
    producedLines_[static_cast<size_t>(w)] += outputs[0].outputLineNum;
  }
  EnterLock(lock);
  // Workers end in any order: the records kept are the lowest printing slice's, as one worker
  // going down the whole band would leave them (a slice that printed nothing has no layout).
  const int32_t row = firstRows_[static_cast<size_t>(w)];
  const bool keep = lock == nullptr || (producedLines_[static_cast<size_t>(w)] > 0 && row >= recordsRow_);
  if (keep) {
    recordsRow_ = row;
    for (size_t c = 0; c < convNum; ++c) {
      uint8_t* data = convOutputs_[c].outputData;
      convOutputs_[c] = outputs[c];
      convOutputs_[c].outputData = data;
    }
    for (int32_t g = 0; g < kStageGroupMax; ++g) {
      uint8_t* data = groupOutputs_[static_cast<size_t>(g)].outputData;
      groupOutputs_[static_cast<size_t>(g)] = groups[static_cast<size_t>(g)];
      groupOutputs_[static_cast<size_t>(g)].outputData = data;
    }
  }
  LeaveLock(lock);
  return TROV_OK;
}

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
    EnterLock(lock);
    const TrovResult r = convDumps_[static_cast<size_t>(c)].WriteLines(
        out.outputData, out.vPos - params[c].yOffset + firstRow, out.outputLineSize / out.inkNum, out.outputLineNum,
        out.inkNum, out.inkOffset);
    LeaveLock(lock);
    if (r != TROV_OK) return r;
  }
  return TROV_OK;
}

bool NormalHalftoneStage::IsHalftoneDirect(int32_t c) const {
  return c < PageImageCount() && static_cast<size_t>(c) < imageCopies_.size() &&
         records_->images[static_cast<size_t>(c)].data_type == TROV_HALFTONE_DIRECT;
}

TrovResult NormalHalftoneStage::HalftoneSlice(int32_t w, HTIF_DO_PARAM* params, HTIF_DO_OUTPUT* outputs,
                                              int32_t firstRow, int32_t* strides) {
  if (outputs == nullptr || strides == nullptr) return TROV_ERR_PARAM;
  const int32_t convNum = static_cast<int32_t>(convOutputs_.size());
  const int64_t row = static_cast<int64_t>(producedLines_[static_cast<size_t>(w)]) + firstRow;
  for (int32_t c = 0; c < convNum; ++c)
    outputs[c].outputData = convBuffers_[static_cast<size_t>(c)].data.get() + row * strides[c];
  for (int32_t c = 0; c < convNum; ++c) {
    HTIF_DO_OUTPUT& out = outputs[c];
    TrovResult r = TROV_OK;
    const TROV_CONVERT_INFO& conv = records_->convs[static_cast<size_t>(c)];
    if (IsHalftoneDirect(c)) {
      const int32_t inks = std::max(conv.out_ink_num, 1);
      r = CopyDirectSlice(w, params[c], out, firstRow, convBuffers_[static_cast<size_t>(c)].bytesPerLine / inks,
                          imageCodes_[static_cast<size_t>(c)].data(), conv.out_ink_num, conv.p_out_ink_code);
    } else {
      void* h = Handle(c, w);
      if (h == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
      r = Ht().HTIF_DoHalftone()(h, &params[c], &out);
    }
    if (r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    strides[c] = out.inkNum != 0 ? out.outputLineSize / out.inkNum : 0;
  }
  return TROV_OK;
}

TrovResult NormalHalftoneStage::CopyDirectSlice(int32_t w, const HTIF_DO_PARAM& param, HTIF_DO_OUTPUT& out,
                                                int32_t, int32_t bytesPerInkLine, const int32_t* sourceCodes,
                                                int32_t outInkNum, const int32_t* outInkCodes) {
  uint32_t heads = 1, mssht = 0;
  TrovResult remembered = Ht().HTIF_GetMsshtInfo()(Handle(0, w), &mssht, &heads);
  if (remembered != TROV_OK) mssht = 1;
  if (heads == 0) heads = 1;
  bytesPerInkLine /= static_cast<int32_t>(heads);
  if (producedLines_[static_cast<size_t>(w)] >= param.height) {
    out.inkNum = out.inkOffset = out.outputHeadNum = out.outputLineNum = out.outputLineSize = out.vPos = 0;
    return remembered;
  }
  const int32_t inks = std::clamp(outInkNum, 0, kHtifMaxInks);
  const TROV_RECT area{param.clipRect[0], param.clipRect[1], param.clipRect[2], param.clipRect[3]};
  const int32_t planeStride = bufferLines_ * bytesPerInkLine;
  const TrovResult r = copiers_[static_cast<size_t>(w)].Copy(
      const_cast<uint8_t* const*>(param.inputData), out.outputData, sourceCodes, param.inputChNum, param.xOffset, 0,
      param.width, param.height, param.bpl, bytesPerInkLine, planeStride, static_cast<int32_t>(heads), area,
      outInkCodes, inks);
  if (r != TROV_OK) {
    if (log_ != nullptr) log_->SetErrorMessage(workerTexts_[static_cast<size_t>(w)].data());
    return r;
  }
  out.inkNum = inks;
  for (int32_t i = 0; i < inks; ++i) out.inkCode[i] = outInkCodes[i];
  out.inkOffset = (convOutputs_.empty() ? 0 : convOutputs_[0].bufferHeight) * bytesPerInkLine;
  out.outputHeadNum = static_cast<int32_t>(heads);
  out.outputLineSize = bytesPerInkLine * inks;
  out.outputLineNum = param.height;
  out.vPos = param.yOffset;
  return TROV_OK;
}

TrovResult NormalHalftoneStage::SplitToGroups(const HTIF_DO_OUTPUT* convOutputs, HTIF_DO_OUTPUT* groupOutputs) {
  if (convOutputs == nullptr || groupOutputs == nullptr || convOutputs_.empty()) return TROV_ERR_PARAM;
  const HTIF_DO_OUTPUT& first = convOutputs[0];
  const int32_t groupCount = PageGroupCount();
  if (first.inkNum <= 0) {
    Report(msg::kOutputInkNumZero);
    return TROV_ERR_INTERNAL;
  }
  for (int32_t j = 0; j < groupCount; ++j) {
    HTIF_DO_OUTPUT& g = groupOutputs[j];
    g.outputLineNum = first.outputLineNum;
    g.vPos = first.vPos;
    g.outputHeadNum = first.outputHeadNum;
    g.bufferHeight = first.bufferHeight;
    g.inkOffset = first.inkOffset;
    g.inkNum = outputInkCount_;
    for (int32_t i = 0; i < kHtifMaxInks; ++i) g.inkCode[i] = i < outputInkCount_ ? outputInks_[static_cast<size_t>(i)] : 0;
    g.outputLineSize = first.outputLineSize * outputInkCount_ / first.inkNum;
  }
  const int64_t planeBytes = static_cast<int64_t>(first.outputLineSize / first.inkNum) * first.outputLineNum;
  const uint8_t* groupEnd = groupBlock_.get() + groupCapacity_;
  for (int32_t j = 0; j < groupCount; ++j) {
    const int32_t G = groupCount - 1 - j;
    const OUTGROUP& group = records_->outGroups[static_cast<size_t>(G)];
    HTIF_DO_OUTPUT& dst = groupOutputs[j];
    const int64_t dstHeadBlock = static_cast<int64_t>(groupOutputs[0].outputLineSize) * groupOutputs[0].bufferHeight;
    for (int32_t u = 0; u < group.use_conv_num && group.p_use_conv_index != nullptr; ++u) {
      const int32_t x = group.p_use_conv_index[u];
      if (x < 0 || static_cast<size_t>(x) >= convOutputs_.size()) continue;
      const HTIF_DO_OUTPUT& src = convOutputs[x];
      if (src.inkNum <= 0) {
        Report(msg::kOutputInkNumZero);
        return TROV_ERR_INTERNAL;
      }
      if (src.outputData == nullptr || dst.outputData == nullptr) {
        Report(msg::kPlanesOutside, x);
        return TROV_ERR_INTERNAL;
      }
      const int32_t heads = std::max(src.outputHeadNum, 1);
      const int64_t planeDistance = src.inkOffset;
      const int64_t srcHeadBlock = static_cast<int64_t>(src.bufferHeight) * src.outputLineSize;
      const ConvBuffer& buffer = convBuffers_[static_cast<size_t>(x)];
      for (int32_t k = 0; k < src.inkNum && k < kHtifMaxInks; ++k) {
        const int32_t m = static_cast<int32_t>(
            std::find(outputInks_.begin(), outputInks_.begin() + outputInkCount_, src.inkCode[k]) - outputInks_.begin());
        if (m >= outputInkCount_) continue;
        const bool used = groupInkFlags_[static_cast<size_t>(G)][static_cast<size_t>(m)] != 0;
        if (u > 0 && !used) continue;
        // Planes that a module placed outside the stage's buffers are refused, not copied.
        const uint8_t* from = src.outputData + k * planeDistance;
        uint8_t* to = dst.outputData + m * planeDistance;
        const int64_t span = static_cast<int64_t>(heads - 1) * std::max(srcHeadBlock, dstHeadBlock) + planeBytes;
        if (from < buffer.data.get() || from + span > buffer.data.get() + std::max<int64_t>(buffer.size, 0) ||
            to < groupBlock_.get() || to + span > groupEnd) {
          Report(msg::kPlanesOutside, x);
          return TROV_ERR_INTERNAL;
        }
        for (int32_t hd = 0; hd < heads; ++hd) {
          uint8_t* d = to + hd * dstHeadBlock;
          const uint8_t* s = from + hd * srcHeadBlock;
          if (u == 0 && used)
            CopyLines(d, 0, 0, s, 0, 0, planeBytes, 1);
          else if (u == 0)
            ClearLines(d, 0, 0, planeBytes, 1);
          else
            OrLines(d, 0, 0, s, 0, 0, planeBytes, 1);
        }
      }
    }
  }
  return TROV_OK;
}

HalftoneBandResult& NormalHalftoneStage::GetBandResult() {
  const int32_t groups = PageGroupCount();
  const int32_t convs = static_cast<int32_t>(convOutputs_.size());
  if (!bandResult_.Resize(convs, groups, 1)) return bandResult_;
  HalftoneOutputSet& set = bandResult_.sets[0];
  std::copy(groupOutputs_.begin(), groupOutputs_.begin() + groups, set.groupOutputs.begin());
  std::copy(convOutputs_.begin(), convOutputs_.end(), set.conversionOutputs.begin());
  const size_t first = static_cast<size_t>(std::clamp(firstInstanceIndex_, 0, kMaxHalftoneWorkers - 1));
  int32_t vPos = firstRows_[first];
  int32_t lines = producedLines_[first];
  for (int32_t i = 1; i < kMaxHalftoneWorkers; ++i) {
    const size_t slot = (first + static_cast<size_t>(i)) % kMaxHalftoneWorkers;
    if (firstRows_[slot] < 0) continue;
    vPos = vPos < 0 ? firstRows_[slot] : std::min(vPos, firstRows_[slot]);
    lines += producedLines_[slot];
  }
  bandResult_.vPos = vPos;
  bandResult_.lineNum = lines;
  for (HTIF_DO_OUTPUT& out : set.groupOutputs) {
    out.vPos = vPos;
    out.outputLineNum = lines;
  }
  for (HTIF_DO_OUTPUT& out : set.conversionOutputs) {
    out.vPos = vPos;
    out.outputLineNum = lines;
  }
  return bandResult_;
}

TrovResult NormalHalftoneStage::FlushPage() {
  if (convBuffers_.empty() || convBuffers_[0].data == nullptr || groupBlock_ == nullptr) return TROV_OK;
  firstRows_.fill(-1);
  producedLines_.fill(0);
  int32_t slot = -1;
  for (int32_t j = 0; j < kMaxHalftoneWorkers && slot < 0; ++j) {
    void* h = Handle(0, j);
    if (h == nullptr) continue;
    uint32_t n = 0;
    Ht().HTIF_GetUnprocessedLineNum()(h, &n);
    if (n != 0) slot = j;
  }
  if (slot < 0) return TROV_OK;
  firstInstanceIndex_ = slot;
  ResetBandOutputs();
  const size_t convNum = convOutputs_.size();
  for (size_t c = 0; c < convNum; ++c) {
    uint32_t heads = 1, mssht = 0;
    if (void* h = Handle(static_cast<int32_t>(c), slot); h != nullptr)
      if (TrovResult r = Ht().HTIF_GetMsshtInfo()(h, &mssht, &heads); r != TROV_OK) return r;
  }
  std::vector<HTIF_DO_OUTPUT> outputs = convOutputs_;
  std::array<HTIF_DO_OUTPUT, kStageGroupMax> groups = groupOutputs_;
  for (size_t c = 0; c < convNum; ++c) {
    void* h = Handle(static_cast<int32_t>(c), slot);
    if (h == nullptr) continue;
    if (TrovResult r = Ht().HTIF_RemaindNormal()(h, &outputs[c]); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    if (outputs[c].outputLineNum > 0 && outputs[c].inkNum <= 0) {
      Report(msg::kOutputInkNumZero);
      return TROV_ERR_INTERNAL;
    }
  }
  if (outputs[0].outputLineNum > 0) {
    if (TrovResult r = SplitToGroups(outputs.data(), groups.data()); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    firstRows_[static_cast<size_t>(slot)] = outputs[0].vPos;
    producedLines_[static_cast<size_t>(slot)] += outputs[0].outputLineNum;
    for (size_t c = 0; c < convNum; ++c) {
      uint8_t* data = convOutputs_[c].outputData;
      convOutputs_[c] = outputs[c];
      convOutputs_[c].outputData = data;
    }
    for (int32_t g = 0; g < kStageGroupMax; ++g) {
      uint8_t* data = groupOutputs_[static_cast<size_t>(g)].outputData;
      groupOutputs_[static_cast<size_t>(g)] = groups[static_cast<size_t>(g)];
      groupOutputs_[static_cast<size_t>(g)].outputData = data;
    }
  }
  return TROV_OK;
}

} // namespace pipeline
