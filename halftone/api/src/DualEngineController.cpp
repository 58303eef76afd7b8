// The dual-engine controller's page and band operations on the caller's buffers.
#include <algorithm>
#include <cstring>

#include "HalftoneController.h"
#include "common/ToneTables.h"

namespace halftone {
namespace {

constexpr int32_t kAttributeChannel = 3;
constexpr int32_t kLayerInk239 = 239;

// Input of these types already holds ink values, so DoConvertColor copies its planes through
// CopyMappedPlanes and runs no colour conversion on them.
bool InkDirect(int32_t type) { return type == 3 || type == -3; }

} // namespace

TrovResult DualEngineController::GetInputBufferSize(uint32_t* size, int32_t rows) {
  return StoreRowsSize(size, rows, inputRowBytes_);
}

TrovResult DualEngineController::GetInputBufferExpansion(uint32_t* out) {
  if (out == nullptr) return TROV_ERR_PARAM;
  *out = static_cast<uint32_t>(halftone_.h_expansion);
  return TROV_OK;
}

// The factor 4 is the size of an int32_t: PointCccRows reads this buffer as rows of such values.
TrovResult DualEngineController::GetCCCBufferSize(uint32_t* size, int32_t rows) {
  return StoreRowsSize(size, rows, CccRowEntries() * 4);
}

// Keeps the caller's record and buffers by pointer, so they must outlive the call: a later
// DoHalftone flush with a null param still works on them through param_. A null buffer or a
// negative size counts as 0 bytes, which makes RowIn refuse non-empty rows in it.
void DualEngineController::Take(HTIF_DO_PARAM* param) {
  param_ = param;
  input_ = param->inputBuffer;
  intent_ = param->intentBuffer;
  ccc_buffer_ = param->cccBuffer;
  inputSize_ = param->inputBuffer != nullptr ? std::max(param->inputBufferSize, 0) : 0;
  intentSize_ = param->intentBuffer != nullptr ? std::max(param->intentBufferSize, 0) : 0;
  cccSize_ = param->cccBuffer != nullptr ? std::max(param->cccBufferSize, 0) : 0;
}

// With param_ null, a DoHalftone flush that comes before the next band returns at once, and
// ClearTables leaves the caller's record alone.
void DualEngineController::Forget() {
  param_ = nullptr;
  input_ = intent_ = ccc_buffer_ = nullptr;
  inputSize_ = intentSize_ = cccSize_ = 0;
  cccRows_.clear();
}

// Clears the row pointers and not the pixels they point to, so rows already gathered in the input
// buffer keep their contents. cccRows_ keeps its length; GatherSpan passes over its null entries.
void DualEngineController::ClearTables() {
  if (param_ != nullptr) {
    std::memset(param_->stackPlanes, 0, sizeof param_->stackPlanes);
    std::memset(param_->stackIntentPlanes, 0, sizeof param_->stackIntentPlanes);
  }
  std::fill(cccRows_.begin(), cccRows_.end(), nullptr);
}

// Bounds check behind the input, intent and colour-conversion row pointers. A row may end exactly
// at the buffer's end: with size 100, a row at 60 of length 40 is accepted, while length 41 gives
// null.
uint8_t* DualEngineController::RowIn(uint8_t* buffer, int64_t size, int64_t at, int64_t length) {
  if (buffer == nullptr || at < 0 || length < 0 || at + length > size) return nullptr;
  return buffer + at;
}

// Fills codes and returns how many of them count, at most 16. Ink-direct input follows the order
// of htInputInks_ and other input the order of the mapped channels; that order decides which part
// of the input buffer SetRowPointers gives to which channel.
int32_t DualEngineController::FilteredChannels(int32_t (&codes)[16]) const {
  int32_t count = std::min(mappedCount_, 16);
  std::copy(channelCodes_, channelCodes_ + 16, codes);
  if (!InkDirect(Image()->data_type) || count == 0) return count;
  // Ink-direct input keeps the codes the conversion lists and those a layer table writes; the
  // builder's ink codes are the halftone input list.
  int32_t kept[16] = {};
  int32_t n = 0;
  for (int32_t i = 0; i < htInputInks_.count && n < 16; ++i) {
    const int32_t code = htInputInks_.codes[i];
    bool keep = false;
    for (int32_t j = 0; j < count; ++j) keep = keep || (codes[j] == code && code >= 0);
    for (const auto& layer : builder_.Layers()) keep = keep || layer->outCode == code;
    if (keep) kept[n++] = code;
  }
  // With no ink kept, codes still holds the mapped channels copied above, so the caller gets those
  // and not an empty list.
  if (n == 0) return count;
  std::copy(kept, kept + 16, codes);
  return n;
}

// Points the record's plane table at rows inside the input buffer. The table is used as a flat
// list in which row i starts at inputChannels_.count * i: with 4 channels, channel 2 of row 1 is
// entry 6. GatherSpan reads it with the same stride.
void DualEngineController::SetRowPointers(int32_t rows) {
  if (param_ == nullptr) return;
  const int32_t n = std::clamp(rows, 0, 2);
  int32_t codes[16] = {};
  const int32_t count = FilteredChannels(codes);
  const int64_t h = image_.h_size_max;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < count; ++j) {
      // Interleaved rows read a pixel's bytes one after the other; a plane row ends at h.
      const int64_t at = interleaved_ ? static_cast<int64_t>(i) * inputRowBytes_ + j : (static_cast<int64_t>(j) * n + i) * h;
      // With planes and two rows of 100 bytes, channel 1 of row 1 starts at (1 * 2 + 1) * 100 =
      // 300. Interleaved with rows of 300 bytes, channel 2 of row 1 starts at 302 and may run for
      // the 298 bytes left in that row.
      const int64_t length = interleaved_ ? inputRowBytes_ - j : h;
      uint8_t* row = RowIn(input_, inputSize_, at, length);
      if (codes[j] == kAttributeChannel) {
        param_->stackIntentPlanes[i] = row;
        continue;
      }
      const int32_t k = inputChannels_.Find(codes[j]);
      if (k < 0 || k + inputChannels_.count * i >= 2 * kHtifMaxInks) continue;
      (&param_->stackPlanes[0][0])[k + inputChannels_.count * i] = row;
    }
    param_->stackIntentPlanes[i] = RowIn(intent_, intentSize_, i * h, h);
  }
  PointCccRows(n);
}

// Gives the colour-conversion entries equal shares of the buffer and two row pointers each, at 2 *
// e + i. With 4000 bytes, 5 entries and 100 values a row, a share is 800 bytes and row 1 of entry
// 2 starts at 1600 + 400 = 2000. Pointers for rows not asked for, or that do not fit, stay null.
void DualEngineController::PointCccRows(int32_t rows) {
  const int32_t n = std::clamp(rows, 0, 2);
  cccRows_.assign(static_cast<size_t>(std::max(ccc_.count, 0)) * 2, nullptr);
  cccRowEntries_ = CccRowEntries();
  const int64_t perEntry = ccc_.count > 0 ? cccSize_ / ccc_.count : 0;
  for (int32_t e = 0; e < ccc_.count; ++e)
    for (int32_t i = 0; i < n; ++i)
      cccRows_[static_cast<size_t>(e) * 2 + i] = reinterpret_cast<int32_t*>(
          RowIn(ccc_buffer_, cccSize_, e * perEntry + i * CccRowEntries() * 4, CccRowEntries() * 4));
}

TrovResult DualEngineController::GatherRows(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit) {
  return GatherSpan(param, rows, applyInkLimit, WholeRow());
}

// Adds lines to those already gathered until two rows are held, the requested rows are used up or
// the clip ends. TROV_OK therefore does not promise a full pair, and callers have to look at
// gathered.
TrovResult DualEngineController::GatherSpan(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit,
                                            const ConvertedSpan& columns) {
  GatherFormat format;
  if (const TrovResult r = OpenGather(param, rows, format); r != TROV_OK) return r;
  const int32_t s = format.sampleStep;
  const int64_t ye = param->yExpand;
  const int64_t top = static_cast<int64_t>(param->clipRect[1]) * ye, bottom = static_cast<int64_t>(param->clipRect[3]) * ye;
  // vPosition may jump forward to the clip's top only while no row is held, because held rows were
  // read for the lines that start at vPosition.
  if (gathered == 0) vPosition = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(vPosition, top), 0, INT32_MAX));
  const int64_t stop = std::min<int64_t>(bottom, static_cast<int64_t>(vPosition) + rows);
  uint8_t* const* planes = &param->stackPlanes[0][0];
  for (int64_t y = static_cast<int64_t>(vPosition) + gathered; y < stop && gathered < 2; ++y) {
    const int32_t i = gathered;
    const int64_t r = std::max<int64_t>(y / ye - param->yOffset, 0);
    const bool outside = y < top || y > bottom;
    const bool rowInBand = r < param->height;
    // The intent row is zeroed before attribute data is expanded into it, so a line outside the
    // band or without an attribute plane does not keep the values of an earlier one.
    uint8_t* intent = param->stackIntentPlanes[i];
    if (intent != nullptr)
      std::memset(intent + columns.intentFrom, 0, static_cast<size_t>(columns.intentTo - columns.intentFrom));
    if (!outside && rowInBand && intent != nullptr && param->attrPlane != nullptr && param->attrPlaneBpl != 0)
      ExpandRow8(maps_, intent, param->attrPlane + r * param->attrPlaneBpl, param->clipRect[0], param->clipRect[2],
                 width_, 1, param->attrPlaneBpp, param->xOffset, 0, columns.intentFrom, columns.intentTo);
    ChannelRowWrite writes[16];
    int32_t count = 0;
    for (int32_t j = 0; j < mappedCount_ && j < 16; ++j) {
      const int32_t code = channelCodes_[j];
      const int32_t p = inputChannels_.Find(code);
      if (code == kAttributeChannel || p < 0 || p + inputChannels_.count * i >= 2 * kHtifMaxInks) continue;
      uint8_t* row = planes[p + inputChannels_.count * i];
      if (row == nullptr) continue;
      const uint8_t* src = j < param->inputChNum && j < kHtifMaxInputChannels ? param->inputData[j] : nullptr;
      ChannelRowWrite& write = writes[count++];
      write.row = row;
      // Rows are pointed into the input buffer; one from elsewhere keeps the buffer's size.
      write.room = row >= input_ && row < input_ + inputSize_ ? inputSize_ - (row - input_) : inputSize_;
      write.blank = outside || src == nullptr || !rowInBand;
      write.src = write.blank ? nullptr : src + param->bpl * r;
      write.columns = {false, {ColumnRange{columns.from, columns.to}, ColumnRange{}}};
    }
    WriteChannelRows(param, writes, count, format);
    // DoHalftone asks for the ink limit here. DoConvertColor passes 0 and, for ink-direct input,
    // applies the limit itself just before the copy.
    if (applyInkLimit != 0 && !outside && rowInBand)
      ApplyInkLimitLine(htInputInks_.count, planes, inputChannels_.count * i, param->clipRect[0], param->clipRect[2], s);
    for (int32_t e = 0; ccc_.active != 0 && e < ccc_.count; ++e) {
      int32_t* cccRow = cccRows_[static_cast<size_t>(e) * 2 + i];
      if (cccRow == nullptr) continue;
      const int64_t cr = std::max<int64_t>(y / ye - param->ccc_yOffset, 0);
      const HTIF_IMAGE_ROWS* src = e < param->cccImageNum && param->cccImages != nullptr ? &param->cccImages[e] : nullptr;
      const IMAGE_INFO* image = static_cast<size_t>(e) < record_.cccImages.size() ? record_.cccImages[e] : nullptr;
      if (outside || src == nullptr || src->firstRow == nullptr || image == nullptr || cr >= param->height) {
        std::fill(cccRow, cccRow + CccRowEntries(), 0);
        continue;
      }
      ExpandRowCcc(maps_, cccRow, src->firstRow + cr * src->bytesPerRow, image->image_size_x, param->clipRect[0],
                   param->clipRect[2], ccc_.width * 100 / std::max(scale_, 1), param->xOffset);
    }
    CopyPlaneMaskLines(param, y / ye, i);
    ++gathered;
  }
  return TROV_OK;
}

TrovResult DualEngineController::StartPage(void*) {
  for (int32_t i = 0; i < 2; ++i) {
    if (!enabled_[i] || !engines_[i]) continue;
    if (const int32_t e = engines_[i]->VEX_CPR_StartPage(); e != 0) return EngineFailure(e);
  }
  // The 239 plane is generated when a layer table writes it (the builder changed this page).
  generate239_ = false;
  if (builder_.Changed() != 0)
    for (const auto& layer : builder_.Layers()) generate239_ = generate239_ || layer->outCode == kLayerInk239;
  return TROV_OK;
}

// The wanted pair is not set here and keeps its defaults; DoConvertColor takes a negative
// wantedFrom as the sign of a whole row.
DualEngineController::ConvertedSpan DualEngineController::WholeRow() const {
  const int32_t all = std::max(image_.h_size_max, 0);
  return {0, all, 0, all};
}

DualEngineController::ConvertedSpan DualEngineController::ConvertedColumns(const HTIF_DO_PARAM* param) const {
  // The layers halftone the clip's columns of the converted lines and read nothing else of them:
  // a conversion of 8-bit values, one per pixel, converts only the stretch the engine needs for
  // those (the whole row for ink-direct input, which is copied, not converted).
  if (mode_ != kModeConvertOnly || outputRowBytesPerInk != width_ || InkDirect(Image()->data_type) || !engines_[0])
    return WholeRow();
  const int32_t all = std::clamp(std::min(width_, image_.h_size_max), 0, INT32_MAX);
  const int32_t left = std::clamp(param->clipRect[0], 0, all), right = std::clamp(param->clipRect[2], left, all);
  int32_t first = 0, end = all;
  // The engine may need neighbours of the wanted columns: for a clip from 200 to 400 it could
  // answer 192 to 416. Those 224 columns are then gathered and cleared, while 200 to 400 are
  // passed on as the wanted ones.
  engines_[0]->ConvertReach(width_, 0, left, right, &first, &end);
  // An answer that leaves the row or does not cover the clip is not used; the whole row is
  // converted instead.
  if (first < 0 || end > all || first > left || end < right) return WholeRow();
  return {first, end, std::min(first, left), std::max(end, right), left, right};
}

// Gathers up to two lines, converts them into outputData, then runs the colour-conversion mask and
// the layer ink. A single line is held in the input buffer, with TROV_OK, until another call
// completes the pair or remainFlag asks for it alone.
TrovResult DualEngineController::DoConvertColor(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) {
  if (const std::optional<TrovResult> r = OpenConvertCall(param, output)) return *r;
  Take(param);
  ClearTables();
  // Rows held from an earlier call are left as they are: if the new ones must be gathered again at
  // full width, the count goes back to this value and not to 0.
  const int32_t held = gathered;
  const ConvertedSpan columns = ConvertedColumns(param);
  if (const TrovResult r = GatherSpan(param, kRowsPerStep, 0, columns); r != TROV_OK) return r;
  // Rows left pending may be converted with another band's clip: they are gathered whole.
  if (!(gathered == 2 || (param->remainFlag != 0 && gathered > 0)) && gathered > held) {
    gathered = held;
    if (const TrovResult r = GatherRows(param, kRowsPerStep, 0); r != TROV_OK) return r;
  }
  // DoHalftone reads this count from the record; when it is above 0 the lines are already in the
  // buffer and need no gathering.
  param->pendingLines = gathered;
  const bool convertOnly = mode_ == kModeConvertOnly;
  output->inkNum = convertOnly ? conversionInks_.count : outputInkCount;
  const int64_t expansion = halftone_.h_expansion == kHalfExpansion ? 1 : halftone_.h_expansion;
  const int64_t lineSize = convertOnly ? outputRowBytesPerInk : width_ * expansion;
  output->inkOffset = static_cast<int32_t>(lineSize * output->bufferHeight);
  if (!(gathered == 2 || (param->remainFlag != 0 && gathered > 0))) return TROV_OK;
  const int64_t f = outputRowBytesPerInk;
  std::fill(std::begin(output->outputLines), std::end(output->outputLines), nullptr);
  if (output->outputData == nullptr) return TROV_ERR_PARAM;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < conversionInks_.count; ++j) {
      // Pointers are ordered by row and then slot, while the buffer keeps both lines of a slot
      // together. With 4 slots and lines of 1000 bytes, row 1 of slot 3 is entry 7 and starts at
      // 1000 + 3 * 2000 = 7000.
      const int64_t slot = static_cast<int64_t>(i) * outputInkCount + outputSlot_[j];
      if (slot < kHtifOutputLineSlots) output->outputLines[slot] = output->outputData + i * f + outputSlot_[j] * 2 * f;
    }
  // Each plane line of both rows is cleared over the columns the conversion writes.
  const bool whole = columns.wantedFrom < 0;
  if (whole) {
    std::memset(output->outputData, 0, static_cast<size_t>(f * outputInkCount * 2));
  } else {
    for (int64_t line = 0; line < 2 * static_cast<int64_t>(outputInkCount); ++line)
      std::memset(output->outputData + line * f + columns.from, 0, static_cast<size_t>(columns.to - columns.from));
  }
  const int32_t count = gathered;
  uint8_t* const* planes = &param->stackPlanes[0][0];
  int32_t e = 0;
  if (InkDirect(Image()->data_type)) {
    // The rows were gathered without the ink limit, so it is applied to them in place before the
    // copy takes their values.
    for (int32_t i = 0; i < count; ++i)
      ApplyInkLimitLine(htInputInks_.count, planes, inputChannels_.count * i, 0, width_, 1);
    e = engines_[0]->CopyMappedPlanes(output->outputLines, nullptr, nullptr, planes, width_, width_, 0, count,
                                      outputInkCount, Image()->bytes_for_next_pixel);
  } else {
    // The engine refuses a conversion without somewhere to put the span it copied.
    int32_t spanStart = 0, spanSize = 0;
    void* const* lines = reinterpret_cast<void* const*>(output->outputLines);
    e = whole ? engines_[0]->VEX_CPR_ConvertColor(lines, &spanStart, &spanSize, planes, param->stackIntentPlanes,
                                                  width_, 0, count, vPosition)
              : engines_[0]->ConvertColorPart(lines, &spanStart, &spanSize, planes, param->stackIntentPlanes, width_,
                                              0, columns.wantedFrom, columns.wantedTo, count, vPosition);
  }
  // The lines are taken off the count while vPosition stays, so a later call starts again at the
  // same line unless its clip begins further down.
  if (e != 0) {
    gathered -= count;
    int32_t detail = 0;
    engines_[0]->GetDetailError(&detail);
    return EngineCallFailure("convertcolor", e, detail);
  }
  // In convert-only mode slots without an ink are not counted: 4000 bytes for 4 slots with 3 inks
  // give 4000 * 3 / 4 = 3000.
  output->outputLineSize = convertOnly && outputInkCount > 0
                               ? static_cast<int32_t>(static_cast<int64_t>(outputRowBytes) * output->inkNum / outputInkCount)
                               : static_cast<int32_t>(width_ * outputInkCount * expansion);
  output->outputLineNum = count;
  output->outputHeadNum = 1;
  output->vPos = vPosition;
  for (int32_t i = 0; i < conversionInks_.count; ++i) output->inkCode[i] = conversionInks_.codes[i];
  vPosition += count;
  gathered = 0;
  if (const TrovResult r = MaskByCcc(output, count); r != TROV_OK) return r;
  // GenerateLayerInk239 reads inkNum, inkCode, outputLineSize and outputLineNum from output, so it
  // has to follow the assignments above.
  if (generate239_)
    if (const TrovResult r = GenerateLayerInk239(output, output->outputLines, columns.from, columns.to); r != TROV_OK)
      return r;
  return TROV_OK;
}

// Halftones rows from one of three sources: rows still held, when flushed; lines the record
// reports as pending; or lines gathered here with the ink limit applied. With a null param it
// works on the record and clip kept from the last band.
TrovResult DualEngineController::DoHalftone(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder) {
  if (const std::optional<TrovResult> r = OpenHalftoneCall(param, output, remainder)) return *r;
  if (param != nullptr) {
    if (param->yExpand < 1) return TROV_ERR_PARAM;
    Take(param);
    clipLeft_ = param->clipRect[0];
    clipWidth_ = param->clipRect[2] - param->clipRect[0];
  }
  if (param_ == nullptr) return TROV_OK; // a flush before any band has nothing to flush
  const int32_t clipWidth = clipWidth_ == 0 ? width_ : clipWidth_;
  output->outputLineNum = 0;
  output->outputLineSize = 0;
  int32_t n = 0;
  const int64_t top = param != nullptr ? static_cast<int64_t>(param->clipRect[1]) * param->yExpand : 0;
  // Held rows are also flushed when vPosition plus one step still lies above the new clip's top:
  // the lines that would have followed them are not in that clip.
  if (remainder != 0 || (gathered > 0 && param != nullptr && static_cast<int64_t>(vPosition) + kRowsPerStep < top)) {
    n = gathered;
    if (n == 0) return TROV_OK;
    gathered = kRowsPerStep;
  } else if (param->pendingLines > 0) {
    gathered = std::min(param->pendingLines, kRowsPerStep);
    vPosition = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(vPosition, top), 0, INT32_MAX));
    n = gathered;
    // The lines were gathered into the record by another instance (a stacked base); so were the
    // channel values of their colour-conversion entries, in the buffer the record shares.
    PointCccRows(n);
  } else {
    ClearTables();
    if (const TrovResult r = GatherRows(param, kRowsPerStep, 1); r != TROV_OK) return r;
    param->pendingLines = gathered;
    n = gathered;
  }
  output->inkNum = conversionInks_.count;
  output->inkOffset = output->bufferHeight * outputRowBytesPerInk;
  if (n == 0) return TROV_OK;
  // Row pointers of the caller's output buffer, one per produced row and ink slot.
  std::vector<uint8_t*> table(static_cast<size_t>(n) * std::max(outputInkCount, 1), nullptr);
  const int64_t R = outputRowBytesPerInk;
  output->outputHeadNum = 1;
  // The table is indexed by output slot but the buffer by place in conversionInks_. With R 500 and
  // bufferHeight 64, ink 2 of row 1 starts at 500 + 2 * 500 * 64 = 64500, whichever slot its
  // pointer goes to.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < output->inkNum && j < conversionInks_.count; ++j)
      table[static_cast<size_t>(i) * outputInkCount + outputSlot_[j]] =
          output->outputData + i * R + j * R * output->bufferHeight;
  const int32_t e = engines_[0]->VEX_CPR_Halftone(table.data(), nullptr, &param_->stackPlanes[0][0],
                                                   param_->stackIntentPlanes, clipWidth,
                                                   clipLeft_, n, vPosition);
  if (e != 0) {
    gathered -= n;
    int32_t detail = 0;
    engines_[0]->GetDetailError(&detail);
    return EngineCallFailure("halftone", e, detail);
  }
  PublishHalftoneRows(output, n);
  if (const TrovResult r = MaskByCcc(output, n); r != TROV_OK) return r;
  gathered = 0;
  if (param != nullptr) param->pendingLines = 0;
  if (planeMask_.IsActive() != 0) return planeMask_.Apply(output);
  return TROV_OK;
}

// Both engines are ended even if the first one fails, and the first error is the one returned. The
// caller's buffers are let go before that.
TrovResult DualEngineController::EndPage() {
  Forget();
  TrovResult result = TROV_OK;
  for (int32_t i = 0; i < 2; ++i) {
    if (!enabled_[i] || !engines_[i]) continue;
    const int32_t e = engines_[i]->VEX_CPR_EndPage();
    if (e != 0 && result == TROV_OK) result = EngineFailure(e);
  }
  RaiseMaxTotal();
  return result;
}

// For each column, sums the pixel's inks through the builder's sum map and writes the layer
// table's byte for that total into the plane of the layer's inkIndex. Without ink 239 in the
// output, layers or a sum map there is nothing to do; a missing layer set is an internal error.
TrovResult DualEngineController::GenerateLayerInk239(HTIF_DO_OUTPUT* output, uint8_t* const* lines, int64_t from,
                                                     int64_t to) {
  if (output == nullptr || lines == nullptr) return TROV_ERR_PARAM;
  const int32_t inks = std::clamp(output->inkNum, 0, kHtifMaxInks);
  bool has239 = false;
  for (int32_t i = 0; i < inks; ++i) has239 = has239 || output->inkCode[i] == kLayerInk239;
  if (!has239) return TROV_OK;
  const uint8_t* set = builder_.LayerSet();
  if (set == nullptr) return kInternalError;
  const auto& layers = builder_.Layers();
  tone::InkSumMap* sums = builder_.SumMap();
  if (layers.empty() || sums == nullptr) return TROV_OK;
  // The output plane of each halftone input ink, by its place in the halftone output list.
  const int32_t n = std::min(htInputInks_.count, tone::kMaxInks);
  // A single position outside the first n inks ends the step before anything is written, since
  // pixel is filled for those n inks only.
  for (int32_t i = 0; i < sums->count; ++i)
    if (sums->position[static_cast<size_t>(i)] < 0 || sums->position[static_cast<size_t>(i)] >= n) return TROV_OK;
  const int64_t bytes = std::min<int64_t>(inks > 0 ? output->outputLineSize / inks : 0, to);
  for (int32_t row = 0; row < output->outputLineNum && row < kRowsPerStep; ++row) {
    uint8_t* planes[tone::kMaxInks] = {};
    for (int32_t i = 0; i < n; ++i) {
      const int32_t slot = htOutputInks_.Find(htInputInks_.codes[i]);
      const int64_t at = static_cast<int64_t>(row) * outputInkCount + slot;
      planes[i] = slot >= 0 && at < kHtifOutputLineSlots ? lines[at] : nullptr;
    }
    for (int64_t x = std::max<int64_t>(from, 0); x < bytes; ++x) {
      uint8_t pixel[tone::kMaxInks] = {};
      for (int32_t i = 0; i < n; ++i) pixel[i] = planes[i] != nullptr ? planes[i][x] : 0;
      // The total comes from a copy of the pixel taken before the layers write, so several layers
      // at one column see the same total even if one of them overwrites a plane that counts toward
      // it.
      const int64_t total = sums->Total(pixel);
      for (size_t j = 0; j < layers.size() && j < tone::kLayerSetMaxTables; ++j) {
        const tone::LayerTable& layer = *layers[j];
        if (layer.outCode != kLayerInk239 || layer.inkIndex < 0 || layer.inkIndex >= n) continue;
        uint8_t* plane = planes[layer.inkIndex];
        if (plane == nullptr) continue;
        // The index j is shared by the layer list and the layer set, so skipped layers still have
        // to count.
        plane[x] = tone::LayerByte(tone::LayerSetTable(set, static_cast<int32_t>(j)), layer.Size(), total);
      }
    }
  }
  return TROV_OK;
}

} // namespace halftone
