/*
 * Gathers the bands of a page into blocks of 16 x ky lines and has the formatter turn each block
 * into pass images. SetBitDepth must succeed first; then the first band with lines makes Process
 * call SetUp, which fixes the page geometry until Reset. Bands too short for a block wait in
 * accumulation_ until it fills or a flush arrives. One call converts at most one block, so the
 * caller passes in again whatever linesUsed leaves over.
 */
#include "PassSplitter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "TrovErrors.h"

namespace pipeline {

PassConverter* PassSplitter::SetBitDepth(int32_t bits) {
  PassConverter* converter = formatter_.SetBitDepth(bits);
  // State 0 has no converter, 1 has one, and 2 also has the formatter set up on passBuffer_.
  if (converter != nullptr && state_ == 0) state_ = 1;
  return converter;
}

void PassSplitter::Reset() {
  if (state_ == 2) {
    // The formatter borrows passBuffer_, so it lets go before the buffer is freed.
    formatter_.Reset();
    state_ = 1;
  }
  std::vector<uint8_t>().swap(passBuffer_);
  // A kx of 0 marks the page as not set up, so the next band with lines runs SetUp. The
  // accumulation buffer is kept for reuse.
  format_ = PassFormat{};
  held_ = 0;
  nextLine_ = 0;
  outLineBytes_ = blockLines_ = lineBytes_ = inks_ = pixels_ = 0;
}

uint32_t PassSplitter::SetUp(const PassBand& band, int32_t lines) {
  const int32_t width = band.rect.x1 - band.rect.x0;
  PassRequest request{band.xres, band.yres, width, std::max(lines, 1), band.inks, band.bits};
  if (formatter_.QueryFormat(&request, &format_) != 0) {
    format_ = PassFormat{};
    return TROV_ERR_PARAM;
  }
  const int32_t kx = format_.kx, ky = format_.ky;
  if (band.passCount < 1 || band.passCount > kx * ky) {
    format_ = PassFormat{};
    return TROV_ERR_PARAM;
  }
  request.height = kPassBlockLines * ky;
  blockLines_ = kPassBlockLines * ky;
  lineBytes_ = band.lineBytes;
  inks_ = band.inks;
  pixels_ = width;
  // Rounds up to whole bytes, then to a multiple of 4: 101 input bytes with kx = 4 give 26, then
  // 28.
  outLineBytes_ = ((band.lineBytes + kx - 1) / kx + 3) / 4 * 4;
  const int64_t perPass = static_cast<int64_t>(band.inks) * outLineBytes_ * kPassBlockLines;
  const int64_t held = static_cast<int64_t>(blockLines_) * band.inks * band.lineBytes;
  try {
    // Grows when too small and is otherwise reused; the fill at the end of SetUp clears leftovers
    // of an earlier page.
    if (static_cast<int64_t>(accumulation_.size()) < held) accumulation_.assign(static_cast<size_t>(held), 0);
    passBuffer_.assign(static_cast<size_t>(perPass * kx * ky), 0);
  } catch (const std::bad_alloc&) {
    format_ = PassFormat{};
    return TROV_ERR_MEMORY;
  }
  if (state_ == 2) formatter_.Reset();
  // Buffers for the most workers any later call of the page may ask for.
  const int32_t workers = std::clamp(band.threads, 1, kMaxPassWorkers);
  if (formatter_.Setup(&request, width, outLineBytes_, workers, passBuffer_.data(),
                       static_cast<int64_t>(passBuffer_.size())) != 0) {
    format_ = PassFormat{};
    std::vector<uint8_t>().swap(passBuffer_);
    state_ = 1;
    return TROV_ERR_INTERNAL;
  }
  state_ = 2;
  std::fill(accumulation_.begin(), accumulation_.end(), 0);
  return TROV_OK;
}

// Stores the lines from position at in the block, with each ink in its own plane of blockLines_
// lines. Lines skipped for a gap stay zero and so come out blank.
void PassSplitter::Hold(const PassBand& band, int32_t from, int32_t count, int32_t at) {
  const int64_t perInk = static_cast<int64_t>(blockLines_) * lineBytes_;
  for (int32_t ink = 0; ink < inks_; ++ink)
    for (int32_t i = 0; i < count; ++i)
      std::memcpy(accumulation_.data() + ink * perInk + static_cast<int64_t>(at + i) * lineBytes_,
                  band.data + static_cast<int64_t>(from + i) * band.lineBytes + ink * band.inkStride,
                  static_cast<size_t>(lineBytes_));
}

uint32_t PassSplitter::Process(const PassBand& band, PassOutput* out) {
  if (out == nullptr) return TROV_ERR_PARAM;
  *out = PassOutput{};
  if (state_ == 0 || formatter_.Converter() == nullptr || formatter_.Converter()->BitsPerPixel() != band.bits)
    return TROV_ERR_INTERNAL;
  PassRect rect = band.rect;
  int32_t lines = rect.y1 - rect.y0;
  if (lines <= 0) {
    lines = 0;
    // A band without lines is placed at the expected position, so it makes no gap and can serve as
    // a bare flush.
    rect.y0 = nextLine_;
  }
  if (lines > 0 && (band.data == nullptr || band.lineBytes < 1 || band.inks < 1)) return TROV_ERR_PARAM;
  if (format_.kx == 0) {
    if (lines == 0) return TROV_OK; // nothing arrived this page
    if (TrovResult r = SetUp(band, lines); r != TROV_OK) return r;
  } else if (lines > 0 && (band.lineBytes != lineBytes_ || band.inks != inks_ || rect.x1 - rect.x0 != pixels_)) {
    return TROV_ERR_PARAM; // the geometry of a page does not change between bands
  }
  const int32_t h = blockLines_;
  int32_t gap = rect.y0 - nextLine_;
  if (gap < 0) return TROV_ERR_PARAM; // bands come in page order
  // Whole blocks of blank lines in a gap need no pass image.
  if (held_ == 0) gap %= h;
  const int32_t blockStart = held_ > 0 ? nextLine_ - held_ : rect.y0 - gap;
  // A gap that runs past the end of a held block leaves no room: the block goes out with blank
  // lines and linesUsed is 0.
  const int32_t room = std::max(h - held_ - gap, 0);
  const int32_t take = std::min(room, lines);
  if (held_ + gap + lines < h && !band.flush) {
    Hold(band, 0, lines, held_ + gap);
    held_ += gap + lines;
    nextLine_ = rect.y0 + lines;
    out->linesUsed = lines;
    return TROV_OK;
  }
  // Conversion writes just the phase bytes of the lines it gets, so old pixels would remain in
  // short blocks and line ends. This also wipes the passes handed out by the previous call.
  std::fill(passBuffer_.begin(), passBuffer_.end(), 0);
  const uint8_t* source = nullptr;
  int32_t lineStride = 0;
  int64_t inkStride = 0;
  int32_t blockLines = 0;
  // A band that starts a block and fills or flushes it is converted in place, without a copy.
  if (held_ == 0 && gap == 0) {
    if (take == 0) return TROV_OK; // a flush with nothing held
    source = band.data;
    lineStride = band.lineBytes;
    inkStride = band.inkStride;
    blockLines = band.flush ? take : h;
  } else {
    // Only what fits the block joins it; the rest of the band comes back through linesUsed.
    Hold(band, 0, take, held_ + gap);
    source = accumulation_.data();
    lineStride = lineBytes_;
    inkStride = static_cast<int64_t>(h) * lineBytes_;
    // A flush stops at the last real line: 10 held, a gap of 2 and 5 taken make 17. If none is
    // taken, the trailing gap is dropped.
    blockLines = !band.flush ? h : take > 0 ? held_ + gap + take : held_;
  }
  const int32_t ky = format_.ky, kx = format_.kx;
  // Allows one worker per 4 lines, so 16 lines use at most 4; fewer than 4 lines still get one.
  const int32_t workers = std::clamp(std::min(band.threads, blockLines / 4), 1, kMaxPassWorkers);
  const uint32_t converted = formatter_.ConvertBlock(source, blockLines, lineStride, inkStride, workers);
  // Later gaps rely on untouched lines being zero.
  if (source == accumulation_.data()) std::fill(accumulation_.begin(), accumulation_.end(), 0);
  // The position moves on before the result is checked, so a block that fails to convert is not
  // tried again.
  held_ = 0;
  out->linesUsed = take;
  // A band that goes on past this block starts the next one on the block grid.
  nextLine_ = take < lines ? blockStart + h : blockStart + blockLines;
  if (converted != 0) return TROV_ERR_INTERNAL;
  try {
    // The pointers lead into passBuffer_, so they hold until the next conversion or Reset.
    for (int32_t i = 0; i < band.passCount; ++i)
      out->passes.push_back(passBuffer_.data() + static_cast<int64_t>(i) * formatter_.BytesPerPass());
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  out->outLineBytes = outLineBytes_;
  out->outInkBytes = outLineBytes_ * kPassBlockLines;
  out->rect.x0 = rect.x0 / kx;
  out->rect.x1 = out->rect.x0 + outLineBytes_;
  out->rect.y0 = blockStart / ky;
  // A flushed block may be short: 17 lines with ky = 4 give 5 pass lines, the last partly blank.
  out->rect.y1 = out->rect.y0 + (band.flush ? (blockLines + ky - 1) / ky : kPassBlockLines);
  return TROV_OK;
}

} // namespace pipeline
