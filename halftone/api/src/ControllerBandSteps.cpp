// The page and band steps the single- and dual-engine controllers share.
#include <algorithm>
#include <cstdio>

#include "HalftoneController.h"

namespace halftone {

// Sizes a buffer for an even number of rows, at least 2: 5 rows of 1000 bytes give 6000, and 0
// rows give 2000. Widening before the + 1 keeps the largest row count from overflowing.
TrovResult HalftoneController::StoreRowsSize(uint32_t* size, int32_t rows, int64_t rowBytes) {
  if (size == nullptr) return TROV_ERR_PARAM;
  const int64_t stepRows = rows > 0 ? (static_cast<int64_t>(rows) + 1) / 2 * 2 : 2;
  const int64_t bytes = stepRows * rowBytes;
  if (bytes < 0 || bytes > UINT32_MAX) {
    *size = 0;
    // The size is zeroed as well, so a caller that ignores the result does not read a wrapped
    // value.
    return TROV_ERR_MEMORY;
  }
  *size = static_cast<uint32_t>(bytes);
  return TROV_OK;
}

TrovResult HalftoneController::GetIntentBufferSize(uint32_t* size, int32_t rows) {
  return StoreRowsSize(size, rows, image_.h_size_max);
}

// An empty result tells the caller to go on; a value is the result to return at once. Without a
// first engine the call succeeds before its arguments are looked at, leaving `output` untouched.
std::optional<TrovResult> HalftoneController::OpenConvertCall(const HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) {
  if (!engines_[0]) return TROV_OK;
  if (param == nullptr || output == nullptr) {
    ErrorLog("HT: halftone parameter error\n");
    return TROV_ERR_PARAM;
  }
  if (output->bufferHeight == 0) output->bufferHeight = 2;
  output->outputLineNum = 0;
  output->outputLineSize = 0;
  return std::nullopt;
}

// Follows OpenConvertCall's convention, but `param` may be null when `remainder` is not 0, so it
// is tested again before `bpl` is read. A `bpl` of 0 ends the call successfully with no lines.
std::optional<TrovResult> HalftoneController::OpenHalftoneCall(const HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output,
                                                               int32_t remainder) {
  if (!engines_[0]) return TROV_OK;
  if (output == nullptr || (remainder == 0 && param == nullptr)) {
    ErrorLog("HT: halftone parameter error\n");
    return TROV_ERR_PARAM;
  }
  if (output->bufferHeight == 0) output->bufferHeight = 2;
  if (param != nullptr && param->bpl == 0) {
    output->outputLineNum = 0;
    output->outputLineSize = 0;
    return TROV_OK;
  }
  return std::nullopt;
}

TrovResult HalftoneController::EngineCallFailure(const char* call, int32_t e, int32_t detail) {
  char text[96];
  std::snprintf(text, sizeof text, "HT: %s error(%d:%d)\n", call, e, detail);
  ErrorLog(text);
  return EngineFailure(e);
}

// `format` is filled only on success. Buffers and maps are made ready before the row pointers are
// set, and a failure of either returns before that.
TrovResult HalftoneController::OpenGather(const HTIF_DO_PARAM* param, int32_t rows, GatherFormat& format) {
  if (param == nullptr) return TROV_ERR_PARAM;
  if (param->yExpand < 1) return TROV_ERR_PARAM;
  if (const TrovResult r = ReadyRowBuffers(); r != TROV_OK) return r;
  if (const TrovResult r = ReadyRowMaps(maps_); r != TROV_OK) {
    ErrorLog("HT: memory alloc error\n");
    return r;
  }
  SetRowPointers(rows);
  const int32_t b = Image()->bytes_for_next_pixel;
  const int32_t type = Image()->data_type;
  format.pixelBytes = b;
  // Multiplying before dividing matters: 3 bytes, 4 mapped and 3 source channels give 12 / 3 = 4,
  // while 4 / 3 first would give 3.
  format.sampleStep = channelCount_ > 0 ? b * mappedCount_ / channelCount_ : b;
  format.blank = type == 1 || type == -1 ? 0xFF : 0;
  return TROV_OK;
}

// Expands one source row per entry into its output row, in one pass when the entries form an
// interleaved pixel and one by one otherwise.
void HalftoneController::WriteChannelRows(const HTIF_DO_PARAM* param, const ChannelRowWrite* writes, int32_t count,
                                          const GatherFormat& format) {
  const int32_t s = format.sampleStep;
  const int32_t left = param->clipRect[0], right = param->clipRect[2];
  // The channels of one interleaved pixel, read from one interleaved source pixel in the same
  // order and written over the same columns, are expanded together, a pixel at a time.
  bool together = count > 1 && count <= s && count <= kMaxExpandLanes;
  // A single blank entry, or one whose row, source or column range breaks the sequence, sends the
  // whole set down the separate path.
  for (int32_t t = 0; together && t < count; ++t) {
    const ChannelRowWrite& w = writes[t];
    together = !w.blank && w.row == writes[0].row + t && w.src == writes[0].src + t && w.from == writes[0].from &&
               w.to == writes[0].to;
  }
  if (together) {
    // The last lane's row has the least room.
    const int64_t to = ColumnsWithin(writes[count - 1].room, s, writes[0].to);
    halftone::ExpandPixelRow8(maps_, writes[0].row, writes[0].src, count, left, right, width_, s, format.pixelBytes,
                              param->xOffset, format.blank, writes[0].from, to);
    return;
  }
  const int64_t hSizeMax = image_.h_size_max;
  for (int32_t t = 0; t < count; ++t) {
    const ChannelRowWrite& w = writes[t];
    // The end column is limited by each row's own room here, not by the last lane's.
    const int64_t to = ColumnsWithin(w.room, s, w.to);
    // Blanks are written every `s` bytes, so the other samples interleaved in the same row keep
    // their values. A blank entry marked repeated is passed over without a write.
    if (w.blank) {
      // Rows outside the clip and rows off the band take the blank.
      if (!w.repeated)
        for (int64_t x = std::max<int64_t>(w.from, 0); x < hSizeMax && x < to; ++x) w.row[x * s] = format.blank;
      continue;
    }
    halftone::ExpandRow8(maps_, w.row, w.src, left, right, width_, s, format.pixelBytes, param->xOffset, format.blank,
                         w.from, to);
  }
}

void HalftoneController::CopyPlaneMaskLines(const HTIF_DO_PARAM* param, int64_t sourceRow, int32_t row) {
  if (planeMask_.IsActive() == 0) return;
  for (int32_t m = 0; m < param->ch18ImageNum && param->ch18Images != nullptr; ++m) {
    const HTIF_IMAGE_ROWS& rowsOf = param->ch18Images[m];
    if (rowsOf.firstRow == nullptr) continue;
    // Rows count from the top of the mask's band and are held at 0 above it: with a band top of
    // 12, source row 15 reads row 3 and source row 10 reads row 0.
    const int64_t mr = std::max<int64_t>(sourceRow - param->ch18BandTop, 0);
    planeMask_.CopyLine(m, rowsOf.firstRow + mr * rowsOf.bytesPerRow, param->clipRect[0], param->clipRect[2], width_,
                        row, param->xOffset);
  }
}

// `vPos` is stored before `vPosition` advances, so it gives the position of this band's first row.
// The line size is the caller's share of the full row: 4000 bytes with `inkNum` 2 of 4 inks gives
// 2000. The product is taken in 64 bits, and a zero ink count gives 0 instead of a division.
void HalftoneController::PublishHalftoneRows(HTIF_DO_OUTPUT* output, int32_t rows) {
  output->outputLineNum = rows;
  output->vPos = vPosition;
  output->outputLineSize =
      outputInkCount > 0 ? static_cast<int32_t>(static_cast<int64_t>(outputRowBytes) * output->inkNum / outputInkCount)
                         : 0;
  for (int32_t i = 0; i < conversionInks_.count; ++i) output->inkCode[i] = conversionInks_.codes[i];
  vPosition += rows;
}

// Each entry owns two neighbouring row pointers, so entry 1 uses slots 2 and 3 and needs at least
// 4. Entries are applied in order, and the first failure stops the rest with earlier masks already
// applied.
TrovResult HalftoneController::MaskByCcc(HTIF_DO_OUTPUT* output, int32_t rows) {
  if (ccc_.active == 0) return TROV_OK;
  for (int32_t e = 0; e < ccc_.count; ++e) {
    // Rows never pointed (no buffer taken yet) mask nothing.
    if (cccRows_.size() < static_cast<size_t>(e) * 2 + 2) return TROV_OK;
    const int32_t* values[2] = {cccRows_[static_cast<size_t>(e) * 2], cccRows_[static_cast<size_t>(e) * 2 + 1]};
    if (const TrovResult r = MaskOutputByCcc(output, e, values, rows); r != TROV_OK) return r;
  }
  return TROV_OK;
}

} // namespace halftone
