// The single-engine controller's page and band operations.
#include <algorithm>
#include <cstring>
#include <new>

#include "HalftoneController.h"

namespace halftone {
namespace {

// Pointer and size go together: SetRowPointers tests offsets against the size, so a size of 0
// makes each row pointer into the buffer null.
void ReleaseRowBuffers(common::Bytes& bytes, size_t& size) {
  bytes.reset();
  size = 0;
}

// Mapped channels with this code get no input row: both SetRowPointers and GatherRows step over
// them.
constexpr int32_t kAttributeChannel = 3;
constexpr int32_t kDataTypeInkPlanes = 3;

// Rounds up for a positive `b`: CeilDiv(150, 100) is 249 / 100 = 2. A negative `a` needs no
// addition, since C++ division truncates toward zero, which is already upward: -150 / 100 is -1.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : a / b; }

} // namespace

TrovResult SingleEngineController::GetInputBufferSize(uint32_t* size, int32_t rows) {
  return StoreRowsSize(size, rows, ScaledRowBytes());
}

// Entries are int32_t, hence the four bytes for each.
TrovResult SingleEngineController::GetCCCBufferSize(uint32_t* size, int32_t rows) {
  return StoreRowsSize(size, rows, CccRowEntries() * 4);
}

// Starts the engine's page first, then sizes the row buffers for two rows, the most that are held
// at once. Without an engine it succeeds and sizes nothing. ReadyRowBuffers later turns the
// pending sizes into memory.
TrovResult SingleEngineController::StartPage(void*) {
  if (!engines_[0]) return TROV_OK;
  if (const int32_t e = engines_[0]->VEX_CPR_StartPage(); e != 0) return EngineFailure(e);
  uint32_t inputBytes = 0, intentBytes = 0;
  TrovResult r = GetInputBufferSize(&inputBytes, 2);
  if (r == TROV_OK) r = GetIntentBufferSize(&intentBytes, 2);
  // The half expansion, and values below 1, count as 1, so the factor never shrinks a buffer; an
  // expansion of 2 doubles it.
  const int64_t factor = halftone_.h_expansion == kHalfExpansion ? 1 : std::max(halftone_.h_expansion, 1);
  try {
    // A size that cannot be computed takes the same path as a failed allocation, so the caller
    // gets TROV_ERR_MEMORY and not `r`.
    if (r != TROV_OK) throw std::bad_alloc();
    gatheredLayouts_.Forget();
    // The row buffers are sized here and had at their first use (ReadyRowBuffers): a worker
    // that gathers no row on the page (most of them, where bands are shorter than a slice per
    // worker) asks for none of their memory.
    pendingInput_ = static_cast<size_t>(inputBytes * factor);
    pendingIntent_ = static_cast<size_t>(intentBytes * factor);
    // The last page's buffers go now, and the flag makes the next ReadyRowBuffers allocate by the
    // new sizes.
    ReleaseRowBuffers(input_, inputSize_);
    ReleaseRowBuffers(intent_, intentSize_);
    buffersPending_ = true;
    // Unlike the row buffers, this one is allocated at once: two rows per entry, all at the fill.
    // A negative count is taken as 0, as it would turn into a huge size_t.
    ccc_buffer_.assign(static_cast<size_t>(2 * CccRowEntries() * std::max(ccc_.count, 0)), kCccFill);
  } catch (const std::bad_alloc&) {
    ErrorLog("HT: memory alloc error\n");
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

// Page state is dropped before the engine is looked at, so it goes even where there is no engine.
// RaiseMaxTotal runs whether or not the engine's end of page failed; the failure is reported after
// it.
TrovResult SingleEngineController::EndPage() {
  gatheredLayouts_.Forget();
  buffersPending_ = false;
  ReleaseRowBuffers(input_, inputSize_);
  ccc_buffer_.clear();
  ccc_buffer_.shrink_to_fit();
  if (!engines_[0]) return TROV_OK;
  const int32_t e = engines_[0]->VEX_CPR_EndPage();
  RaiseMaxTotal();
  return e != 0 ? EngineFailure(e) : TROV_OK;
}

// Does its work once per page; later calls return at the first test. After a failure the flag
// stays set, so the next call tries the allocation again.
TrovResult SingleEngineController::ReadyRowBuffers() {
  if (!buffersPending_) return TROV_OK;
  input_ = common::AllocateZeroed(pendingInput_);
  intent_ = common::AllocateZeroed(pendingIntent_);
  if (input_ == nullptr || intent_ == nullptr) {
    // The page's buffers cannot be had: the gather that needs them fails as StartPage did when
    // it had them.
    ReleaseRowBuffers(input_, inputSize_);
    ReleaseRowBuffers(intent_, intentSize_);
    ErrorLog("HT: memory alloc error\n");
    return TROV_ERR_MEMORY;
  }
  // The sizes are set only once both buffers exist, as SetRowPointers reads them as the bytes that
  // are there.
  inputSize_ = pendingInput_;
  intentSize_ = pendingIntent_;
  gatheredLayouts_.HadZeroed();
  buffersPending_ = false;
  return TROV_OK;
}

// Points the row tables into the buffers for up to two rows. Slots are indexed by the channel's
// place in inputChannels_, not by its mapped position `j`: with 4 channels, place 1 of row 1 is
// slot 5. A slot stays null where the channel is not found or its offset is past the buffer.
void SingleEngineController::SetRowPointers(int32_t rows) {
  const int32_t n = std::clamp(rows, 0, 2);
  // 40 slots whatever the channel count: the engine trace lists up to two rows of 20.
  inputRows_.assign(std::max<size_t>(static_cast<size_t>(inputChannels_.count) * 2, 2 * kHtifMaxInks), nullptr);
  const int64_t rowBytes = ScaledRowBytes();
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < mappedCount_ && j < 16; ++j) {
      const int32_t code = channelCodes_[j];
      if (code == kAttributeChannel) continue;
      const int32_t p = inputChannels_.Find(code);
      if (p < 0) continue;
      // Interleaved channels lie one byte apart within a row. Planar ones keep their `n` rows
      // together: with h_size_max 1000 and n = 2, channel 1's row 1 starts at 1 * 2 * 1000 + 1000
      // = 3000. Another `n` moves the planes, so rows held from an earlier call are found again
      // only with the same count.
      const int64_t at = interleaved_ ? j + i * rowBytes
                                      : static_cast<int64_t>(j) * n * image_.h_size_max + i * image_.h_size_max;
      inputRows_[p + inputChannels_.count * i] =
          at >= 0 && static_cast<size_t>(at) < inputSize_ ? input_.get() + at : nullptr;
    }
    const int64_t at = static_cast<int64_t>(i) * image_.h_size_max;
    intentRows_[i] = static_cast<size_t>(at) < intentSize_ ? intent_.get() + at : nullptr;
  }
  // Rows laid out anew hold none of the layouts gathered into the old ones.
  if (!std::equal(inputRows_.begin(), inputRows_.end(), laidOutRows_.begin(), laidOutRows_.end()) ||
      laidOutIntent_[0] != intentRows_[0] || laidOutIntent_[1] != intentRows_[1]) {
    gatheredLayouts_.Forget();
    laidOutRows_ = inputRows_;
    laidOutIntent_[0] = intentRows_[0];
    laidOutIntent_[1] = intentRows_[1];
  }
  cccRows_.assign(static_cast<size_t>(std::max(ccc_.count, 0)) * 2, nullptr);
  cccRowEntries_ = CccRowEntries();
  // Each entry owns an equal share of the buffer. With 3 entries of 100 cells a row, StartPage
  // makes 600 cells and the share is 200, so entry 2's row 1 is cells 500 to 599. An emptied
  // buffer leaves the pointers null.
  const int64_t perEntry = ccc_.count > 0 ? static_cast<int64_t>(ccc_buffer_.size()) / ccc_.count : 0;
  for (int32_t e = 0; e < ccc_.count; ++e)
    for (int32_t i = 0; i < n; ++i) {
      const int64_t at = e * perEntry + i * CccRowEntries();
      if (at + CccRowEntries() <= static_cast<int64_t>(ccc_buffer_.size()) && CccRowEntries() > 0)
        cccRows_[static_cast<size_t>(e) * 2 + i] = ccc_buffer_.data() + at;
    }
}

namespace {

// The columns of a row of that layout that may hold other than the fill: the clip's, the ink
// limit's included, and on to the row's end where the clip reaches the width and the row repeats
// its last pixel past it. None for a blank row.
ColumnRange SetColumns(const GatheredRowLayout& l) {
  if (l.kind == GatheredRowLayout::kBlank) return {};
  const int64_t left = l.left, right = l.right, mapScale = l.mapScale, scale = l.scale;
  // The clip is scaled by both factors and the wider result taken. With left 10, right 90,
  // mapScale 100 and scale 150, the range is min(10, 15) = 10 to max(90, 135) = 135.
  const int64_t from = std::max<int64_t>(std::min(left * mapScale / 100, left * scale / 100), 0);
  const int64_t clipEnd = std::max(right * mapScale / 100, right * scale / 100);
  // The repeated pixel is data only if the clip reaches the width. At mapScale 100 and width 100,
  // right 100 gives 100 <= 100 and the range runs to hSizeMax; right 90 leaves the last pixel at
  // the fill, so nothing past the clip differs from it.
  const bool repeatsData = int64_t{l.width} * mapScale / 100 <= std::max<int64_t>(right * mapScale / 100, 0);
  return {from, repeatsData ? l.hSizeMax : clipEnd};
}

// Two ranges as parts to write, one where they meet.
RowColumns PartsOf(ColumnRange a, ColumnRange b) {
  if (a.Empty()) return {false, {b, ColumnRange{}}};
  if (b.Empty()) return {false, {a, ColumnRange{}}};
  // Ranges are half open, so ones that only touch are joined too: 10–50 and 50–80 become 10–80,
  // while 10–20 and 50–80 stay two parts.
  if (b.from <= a.to && a.from <= b.to)
    return {false, {ColumnRange{std::min(a.from, b.from), std::max(a.to, b.to)}, ColumnRange{}}};
  return {false, {a, b}};
}

// Both give the same bytes outside their clips.
bool SameOutsideTheClip(const GatheredRowLayout& a, const GatheredRowLayout& b) {
  // The clip's edges and the kind are left out on purpose: they decide only what lies inside
  // SetColumns' range, which the caller handles. A difference in any field compared here can move
  // or change bytes anywhere in the row.
  return a.row == b.row && a.width == b.width && a.mapScale == b.mapScale && a.scale == b.scale &&
         a.step == b.step && a.fill == b.fill && a.hSizeMax == b.hSizeMax;
}

} // namespace

// Tells which columns must be written to turn what a row holds into `layout`. The new layout is
// recorded at once, so the caller must ask once per write and then write what is returned, or the
// record no longer matches the bytes.
RowColumns GatheredRowLayouts::ColumnsToWrite(const GatheredRowLayout& layout) {
  const RowColumns whole{true, {ColumnRange{0, layout.hSizeMax}, ColumnRange{}}};
  for (GatheredRowLayout& held : rows_) {
    if (held.row != layout.row) continue;
    const GatheredRowLayout before = held;
    held = layout;
    // The old columns have to go back to the fill and the new ones get data, so both ranges count:
    // an old clip of 10–50 and a new one of 30–80 at 100 % give 10–80.
    return SameOutsideTheClip(before, layout) ? PartsOf(SetColumns(before), SetColumns(layout)) : whole;
  }
  rows_.push_back(layout);
  // A row not seen before holds unknown bytes and is written whole, unless the buffer is still
  // zeroed and the fill is 0, when the fill is already there.
  return freshZero_ && layout.fill == 0 ? PartsOf(SetColumns(layout), ColumnRange{}) : whole;
}

// Fills row `i` of each entry for output row `y`. Entries are matched by index with the call's
// images and the record's copies.
void SingleEngineController::GatherCccRow(const HTIF_DO_PARAM* param, int64_t y, int32_t i, bool outside) {
  if (ccc_.active == 0) return;
  const int64_t entries = CccRowEntries();
  for (int32_t e = 0; e < ccc_.count; ++e) {
    int32_t* row = cccRows_[static_cast<size_t>(e) * 2 + i];
    if (row == nullptr) continue;
    // Output row back to a row of the band: y = 300 at yExpand 200 is source row 150, and with an
    // offset of 50 it is band row 100. Rows above the band use its first row.
    const int64_t r = std::max<int64_t>(y * 100 / param->yExpand - param->ccc_yOffset, 0);
    const HTIF_IMAGE_ROWS* rows = e < param->cccImageNum && param->cccImages != nullptr ? &param->cccImages[e] : nullptr;
    const IMAGE_INFO* image = static_cast<size_t>(e) < record_.cccImages.size() ? record_.cccImages[e] : nullptr;
    // Rows outside the clip or off the band, and images the call does not give, select nothing.
    if (outside || rows == nullptr || rows->firstRow == nullptr || image == nullptr || r >= param->height) {
      std::fill(row, row + entries, kCccFill);
      continue;
    }
    ExpandRowCcc(maps_, row, rows->firstRow + r * rows->bytesPerRow, image->image_size_x, param->clipRect[0],
                 param->clipRect[2], ccc_.width, param->xOffset);
  }
}

// Gathers output rows into the two row slots. `gathered` lives on between calls, so a band that
// ends after one row leaves it waiting and the next call fills the second slot.
TrovResult SingleEngineController::GatherRows(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit) {
  GatherFormat format;
  if (const TrovResult r = OpenGather(param, rows, format); r != TROV_OK) return r;
  const int32_t s = format.sampleStep;
  const int64_t ye = param->yExpand;
  const int64_t top = param->clipRect[1], bottom = param->clipRect[3];
  const int32_t left = param->clipRect[0], right = param->clipRect[2];
  const int64_t hSizeMax = image_.h_size_max;
  const int32_t intentStep = image_.intent_offset > 0 ? image_.intent_offset : 1;
  // A row whose buffer holds the fills of an earlier gather rewrites only the columns that change
  // (ColumnsToWrite). Where rows could share bytes, every row is written whole.
  const bool inputRowsApart = interleaved_ ? mappedCount_ <= s && hSizeMax * s <= ScaledRowBytes() : s == 1;
  const RowColumns whole{true, {ColumnRange{0, hSizeMax}, ColumnRange{}}};
  const auto layout = [&](const uint8_t* row, int32_t step, uint8_t fill, GatheredRowLayout::Kind kind) {
    return GatheredRowLayout{row, kind, left, right, width_, maps_.scale, scale_, step, fill, hSizeMax};
  };
  // Only with no row waiting may the position skip ahead to the clip, since a held row belongs to
  // vPosition. It never moves back. Top 101 at yExpand 50 gives 5050 / 100 rounded up, row 51.
  if (gathered == 0) vPosition = static_cast<int32_t>(std::max<int64_t>(vPosition, CeilDiv(top * ye, 100)));
  const int64_t stop = std::min<int64_t>(CeilDiv(bottom * ye, 100), static_cast<int64_t>(vPosition) + rows);
  // Rows already held are vPosition and on, so the next to gather is that many further.
  for (int64_t y = static_cast<int64_t>(vPosition) + gathered; y < stop; ++y) {
    const int32_t i = gathered;
    if (i >= 2) break;
    const int64_t r = std::max<int64_t>(y * 100 / ye - param->yOffset, 0);
    uint8_t* intent = const_cast<uint8_t*>(intentRows_[i]);
    const bool outside = y < top * ye / 100 || y > bottom * ye / 100;
    const bool rowInBand = r < param->height;
    if (intent != nullptr) {
      // Without an attribute plane, or outside the clip or band, the intent row is all zeros.
      const bool expand = !outside && param->attrPlane != nullptr && param->attrPlaneBpl != 0 && rowInBand;
      const GatheredRowLayout::Kind kind = expand ? GatheredRowLayout::kExpanded : GatheredRowLayout::kBlank;
      // A larger step spreads pixels over columns the layouts do not describe, so such a row is
      // always cleared and written in full.
      const RowColumns columns = intentStep == 1 ? gatheredLayouts_.ColumnsToWrite(layout(intent, 1, 0, kind)) : whole;
      // An intent step past one pixel's byte writes no further than the intent buffer holds.
      const int64_t room = static_cast<int64_t>(intentSize_) - (intent - intent_.get());
      if (columns.whole) std::memset(intent, 0, static_cast<size_t>(hSizeMax));
      for (const ColumnRange& part : columns.parts) {
        // A blank row that was not cleared whole only needs its old data zeroed. An expanded row
        // needs no clearing here, as ExpandRow8 writes the zero fill itself within the range it is
        // given.
        if (!expand && !columns.whole && part.from < std::min(part.to, room))
          std::memset(intent + part.from, 0, static_cast<size_t>(std::min(part.to, room) - part.from));
        const int64_t to = ColumnsWithin(room, intentStep, part.to);
        if (expand && part.from < to)
          halftone::ExpandRow8(maps_, intent, param->attrPlane + r * param->attrPlaneBpl, left, right, width_,
                               intentStep, param->attrPlaneBpp, param->xOffset, 0, part.from, to);
      }
    }
    ChannelRowWrite writes[16];
    int32_t count = 0;
    for (int32_t j = 0; j < mappedCount_ && j < 16; ++j) {
      const int32_t code = channelCodes_[j];
      const int32_t p = inputChannels_.Find(code);
      if (code == kAttributeChannel || p < 0) continue;
      uint8_t* row = const_cast<uint8_t*>(inputRows_[p + inputChannels_.count * i]);
      if (row == nullptr) continue;
      // A mapped channel the call gives no data for still gets its row, filled with the blank
      // value, so no samples of an earlier row remain.
      const uint8_t* src = j < param->inputChNum && j < kHtifMaxInputChannels ? param->inputData[j] : nullptr;
      ChannelRowWrite& write = writes[count++];
      write.row = row;
      write.room = static_cast<int64_t>(inputSize_) - (row - input_.get());
      write.blank = outside || src == nullptr || !rowInBand;
      // The source address is formed only for a row inside the band.
      write.src = write.blank ? nullptr : src + param->bpl * r;
      const GatheredRowLayout::Kind kind = write.blank ? GatheredRowLayout::kBlank : GatheredRowLayout::kExpanded;
      // The layout carries the format's blank value as its fill, so a changed blank value forces a
      // whole write.
      write.columns = inputRowsApart ? gatheredLayouts_.ColumnsToWrite(layout(row, s, format.blank, kind)) : whole;
    }
    WriteChannelRows(param, writes, count, format);
    // The limit works on the samples just written, so it has to follow WriteChannelRows; blank
    // rows are left out. Only DoHalftone asks for it.
    if (applyInkLimit != 0 && !outside && rowInBand)
      ApplyInkLimitLine(htInputInks_.count, inputRows_.data(), inputChannels_.count * i, left, right, s);
    GatherCccRow(param, y, i, outside);
    CopyPlaneMaskLines(param, y * 100 / ye, i);
    // Counted last, when all the row's parts are in place.
    ++gathered;
    gatheredLayouts_.NoteWritten();
  }
  return TROV_OK;
}

// Output is one plane per ink, `height` rows of R bytes each. With R = 500 and height 64, ink 2 of
// row 1 starts at 1 * 500 + 2 * 500 * 64 = 64500. outputSlot_ gives the ink's place in the table,
// and places without an ink stay null.
TrovResult SingleEngineController::SetOutputLinePointers(HTIF_DO_OUTPUT* output, int32_t rows, int32_t height,
                                                         std::vector<uint8_t*>& table) const {
  if (output == nullptr) return TROV_ERR_PARAM;
  output->outputHeadNum = 1;
  table.assign(std::max<size_t>(static_cast<size_t>(std::max(rows, 1)) * std::max(outputInkCount, 1), 2 * kHtifMaxInks),
               nullptr);
  const int64_t R = outputRowBytesPerInk;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < output->inkNum && j < conversionInks_.count; ++j)
      table[static_cast<size_t>(i) * outputInkCount + outputSlot_[j]] = output->outputData + i * R + j * R * height;
  return TROV_OK;
}

// Converts the rows gathered in this call, even a single one, so unlike DoHalftone it keeps no row
// back for a pair. A value from OpenConvertCall ends the call there.
TrovResult SingleEngineController::DoConvertColor(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) {
  if (const std::optional<TrovResult> r = OpenConvertCall(param, output)) return *r;
  if (const TrovResult r = GatherRows(param, 2, 0); r != TROV_OK) return r;
  output->inkNum = mode_ == kModeConvertOnly ? conversionInks_.count : outputInkCount;
  const int64_t f = halftone_.h_expansion == kHalfExpansion ? width_ : static_cast<int64_t>(width_) * halftone_.h_expansion;
  // The distance between ink planes is the whole buffer height, not the rows produced: height 64,
  // width 1000 and expansion 2 give 64 * 2000 = 128000 outside the convert-only mode.
  output->inkOffset = static_cast<int32_t>(output->bufferHeight * (mode_ == kModeConvertOnly ? outputRowBytesPerInk : f));
  if (gathered == 0) return TROV_OK;
  if (const TrovResult r = SetOutputLinePointers(output, 2, output->bufferHeight, outputRows_); r != TROV_OK) return r;
  const int32_t rows = gathered;
  int32_t e = 0;
  // An image that already holds ink planes skips the colour conversion and has its planes mapped
  // to the outputs; the intent rows play no part.
  if (Image()->data_type == kDataTypeInkPlanes) {
    e = engines_[0]->CopyMappedPlanes(outputRows_.data(), nullptr, nullptr, inputRows_.data(), width_, width_, 0,
                                      rows, outputInkCount, Image()->bytes_for_next_pixel);
  } else {
    e = engines_[0]->VEX_CPR_ConvertColor(reinterpret_cast<void* const*>(outputRows_.data()), nullptr, nullptr,
                                          inputRows_.data(), intentRows_, width_, 0, rows, vPosition);
  }
  // The rows are given up but vPosition stays, so the next gather begins from the same position.
  if (e != 0) {
    gathered -= rows;
    return EngineCallFailure("convertcolor", e, 0);
  }
  // Only the share of the inks in use: 4000 bytes for 4 inks with 3 in use is 3000. The count is
  // tested first because it divides.
  output->outputLineSize = mode_ == kModeConvertOnly && outputInkCount > 0
                               ? outputRowBytes * output->inkNum / outputInkCount
                               : static_cast<int32_t>(f * outputInkCount);
  output->outputLineNum = rows;
  output->outputHeadNum = 1;
  output->vPos = vPosition;
  // A source ink takes the first conversion ink that matches its own code or the halftone input
  // code at the same index. With no match, inkCode[i] keeps what it had.
  for (int32_t i = 0; i < sourceInks_.count && i < kHtifMaxInks; ++i)
    for (int32_t j = 0; j < conversionInks_.count; ++j)
      if (conversionInks_.codes[j] == sourceInks_.codes[i] || conversionInks_.codes[j] == htInputInks_.codes[i]) {
        output->inkCode[i] = conversionInks_.codes[j];
        break;
      }
  // Advanced only after the engine and output->vPos have used the position of the first row.
  vPosition += rows;
  gathered = 0;
  return MaskByCcc(output, rows);
}

// Halftones rows in pairs. A lone row is kept until a later band completes it, or is flushed by a
// nonzero `remainder` or by a band that starts too far below.
TrovResult SingleEngineController::DoHalftone(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder) {
  if (const std::optional<TrovResult> r = OpenHalftoneCall(param, output, remainder)) return *r;
  if (param != nullptr) {
    // Kept in members because a flush may come without a param and then uses the last band's clip.
    // A clip width of 0 stands for the full width.
    clipLeft_ = param->clipRect[0];
    clipWidth_ = param->clipRect[2] - param->clipRect[0];
  }
  const int32_t clipWidth = clipWidth_ == 0 ? width_ : clipWidth_;
  output->outputLineNum = 0;
  output->outputLineSize = 0;
  bool flush = remainder != 0;
  // The new band's clip begins beyond the pair the held row belongs to, so nothing can complete
  // it. With vPosition 100 and the clip at row 120, 102 < 120 flushes.
  if (!flush && gathered > 0 && param->yExpand > 0 &&
      2 + static_cast<int64_t>(vPosition) < static_cast<int64_t>(param->clipRect[1]) * param->yExpand / 100)
    flush = true;
  int32_t g = 0, produced = 0;
  if (!flush) {
    std::fill(inputRows_.begin(), inputRows_.end(), nullptr);
    std::fill(cccRows_.begin(), cccRows_.end(), nullptr);
    if (const TrovResult r = GatherRows(param, 2, 1); r != TROV_OK) return r;
    g = gathered;
    produced = 2;
  } else {
    g = gathered;
    if (g == 0) return TROV_OK;
    if (const TrovResult r = ReadyRowBuffers(); r != TROV_OK) return r;
    // Set to 2 so that a lone row passes the pair test below; `g` still tells the engine how many
    // rows are real, and only those are published.
    gathered = 2;
    produced = g;
    // No gather ran on this path to lay out the rows. The count of 2 puts the pointers where the
    // held row was gathered.
    SetRowPointers(2);
  }
  output->inkNum = conversionInks_.count;
  output->inkOffset = output->bufferHeight * outputRowBytesPerInk;
  // Only one row so far: it stays in the buffers, and the call succeeds with no output lines.
  if (gathered != 2) return TROV_OK;
  if (const TrovResult r = SetOutputLinePointers(output, produced, output->bufferHeight, outputRows_); r != TROV_OK)
    return r;
  int64_t hSize = static_cast<int64_t>(clipWidth) * scale_ / 100;
  int64_t hOffset = static_cast<int64_t>(clipLeft_) * scale_ / 100;
  // Half-width output takes columns in twos, so the size is rounded up and the offset down: 751
  // becomes 752 and 75 becomes 74.
  if (halfWidth_ && hSize % 2 != 0) ++hSize;
  if (halfWidth_ && hOffset % 2 != 0) --hOffset;
  const int32_t e = engines_[0]->VEX_CPR_Halftone(outputRows_.data(), nullptr, inputRows_.data(),
                                                   intentRows_, static_cast<int32_t>(hSize),
                                                   static_cast<int32_t>(hOffset), g, vPosition);
  if (e != 0) {
    gathered -= g;
    return EngineCallFailure("halftone", e, 0);
  }
  PublishHalftoneRows(output, produced);
  gathered = 0;
  // The plane mask goes over rows the CCC mask has already changed, and is not reached if that one
  // fails.
  if (const TrovResult r = MaskByCcc(output, produced); r != TROV_OK) return r;
  if (planeMask_.IsActive() != 0) return planeMask_.Apply(output);
  return TROV_OK;
}

} // namespace halftone
