// Spool type 6: every line of the page, for every ink of value 2345 in order, as a line header
// with the ink's channel id followed by its non-empty bit-plane records. Pages of several heads
// at 2 bits are merged into one high-resolution raster first.
#include <algorithm>
#include <new>

#include "CPRTInfoSet.h"
#include "HalftoneBandResult.h"
#include "InterleavePasses.h"
#include "RasterLineStage.h"
#include "StageValues.h"
#include "common/Utf8.h"

namespace pipeline {

// When a job name length is stored, the UTF-8 name is turned into 16-bit units and stored before
// the base class starts the job. An empty or missing name leaves both values as they are.
TrovResult CallbackOutputStageD::StartJob() {
  if (StageHasValue(store_, rasterid::kJobNameLength)) {
    const std::optional<std::string> text = ReadStageString(store_, rasterid::kJobNameText);
    if (text && !text->empty()) {
      std::vector<uint16_t> units;
      try {
        DecodeUtf8(*text, units);
      } catch (const std::bad_alloc&) {
        return TROV_ERR_MEMORY;
      }
      // The length counts 16-bit units, not the bytes of the UTF-8 text.
      const auto count = static_cast<int32_t>(units.size());
      if (TrovResult r = StoreValue(rasterid::kJobName, units.data(), count); r != TROV_OK) return r;
      if (TrovResult r = StoreValue(rasterid::kJobNameLength, &count, 1); r != TROV_OK) return r;
    }
  }
  return OutputStageBase::StartJob();
}

// Works out the page size in output pixels and stores it before the base class starts the page.
// MergeHeadsAndWrite needs the stored width and height to be present.
TrovResult CallbackOutputStageD::StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                                           const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) {
  if (pageRecords == nullptr || printInkCodes == nullptr || halftoneInkCodes == nullptr) return TROV_ERR_PARAM;
  records_ = pageRecords;
  writtenLines_ = 0; // every page fills its own gaps from its first line
  const IMAGE_INFO* image = FirstImage();
  if (image == nullptr) return TROV_ERR_PARAM;
  const int64_t x = image->image_size_x, y = image->image_size_y;
  int32_t stacked = 0, heads = 0;
  // A value of -1 means that neither case below applies; the stored page size is then left alone.
  int64_t width = -1, height = -1;
  // Resolutions of 0 are as absent: they would divide.
  if (ReadStageInt(store_, rasterid::kStacked, &stacked) == TROV_OK && stacked >= 1) {
    int32_t bits = 0, resX = 0, resY = 0, scaleX = 0, scaleY = 0;
    if (!StageHasValue(store_, rasterid::kBitsPerColour) || !ReadNonZero(rasterid::kPrinterResX, &resX) ||
        !ReadNonZero(rasterid::kPrinterResY, &resY) || ReadStageInt(store_, rasterid::kScaleX, &scaleX) != TROV_OK ||
        ReadStageInt(store_, rasterid::kScaleY, &scaleY) != TROV_OK || ReadStageInt(store_, rasterid::kBitsPerColour, &bits) != TROV_OK)
      return TROV_ERR_INTERNAL;
    // Scales to the printer resolution first, then by a whole factor. With x 1000, image 300,
    // printer 600 and scale 1200 this is 2000 * 2 = 4000; a scale of 1000 would give the factor 1,
    // since the division drops the rest.
    width = (x * resX / image->image_res_x) * (scaleX / resX);
    height = (y * resY / image->image_res_y) * (scaleY / resY);
  } else if (ReadStageInt(store_, rasterid::kHeads, &heads) == TROV_OK && heads > 0) {
    int32_t resX = 0, resY = 0, htX = 0, htY = 0;
    if (!ReadNonZero(rasterid::kPrinterResX, &resX) || !ReadNonZero(rasterid::kPrinterResY, &resY) ||
        ReadStageInt(store_, rasterid::kHalftoneResX, &htX) != TROV_OK ||
        ReadStageInt(store_, rasterid::kHalftoneResY, &htY) != TROV_OK)
      return TROV_ERR_INTERNAL;
    // One step straight to the halftone resolution: 1000 pixels at 300 become 4000 at 1200.
    width = x * htX / image->image_res_x;
    height = y * htY / image->image_res_y;
  }
  if (width >= 0 && height >= 0) {
    // The products are 64-bit, but the stored values are 32-bit, so a larger page is refused and
    // not cut.
    if (width > INT32_MAX || height > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    if (TrovResult r = StoreValue(rasterid::kPageWidth, &w, 1); r != TROV_OK) return r;
    if (TrovResult r = StoreValue(rasterid::kPageHeight, &h, 1); r != TROV_OK) return r;
  }
  if (CommandsEnabled())
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
  if (TrovResult r = OutputStageBase::StartPage(pageRecords, inkNum, printInkCodes, halftoneInkCodes, unused, pageMode);
      r != TROV_OK)
    return r;
  return CommandsEnabled() ? WaitEmpty() : TROV_OK;
}

// Looks the ink up in modeInks_ and returns the channel at the same position: with inks {3, 1, 4}
// and channels {10, 11, 12}, code 1 gives 11. An unknown ink, or one past the end of the channel
// list, gives -1, which WriteRecords reports as TROV_ERR_INTERNAL.
int32_t CallbackOutputStageD::ChannelId(int32_t code) const {
  const auto at = std::find(modeInks_.begin(), modeInks_.end(), code);
  if (at == modeInks_.end()) return -1;
  const auto position = static_cast<size_t>(at - modeInks_.begin());
  return position < channels_.size() ? channels_[position] : -1;
}

// The base class handles the band first; the line records follow only when commands are enabled.
// The ink list and the channel ids are read again for each band, and both must be in place before
// WriteRecords calls ChannelId.
TrovResult CallbackOutputStageD::OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                                            int32_t last) {
  if (TrovResult r = OutputStageBase::OutputBand(result, inkNum, inkCodes, last); r != TROV_OK) return r;
  if (!CommandsEnabled()) return TROV_OK;
  std::vector<int32_t> codes;
  if (!StageHasValue(store_, rasterid::kModeInks) || ReadStageInts(store_, rasterid::kModeInks, codes) != TROV_OK)
    return TROV_ERR_INTERNAL;
  modeInks_ = codes;
  ReadStageInts(store_, rasterid::kChannelIds, channels_);
  // Three or more sets mean at least two heads, since the last set is not counted as one. With
  // fewer sets only the first output of the first set is written.
  if (result.sets.size() >= 3) return MergeHeadsAndWrite(result, codes);
  if (TrovResult r = EndMark(); r != TROV_OK) return r;
  if (codes.empty()) return TROV_ERR_PARAM;
  if (result.sets.empty() || result.sets.front().groupOutputs.empty()) return TROV_ERR_PARAM;
  return WriteRecords(result.sets.front().groupOutputs.front(), result.vPos, result.lineNum, codes);
}

// Interleaves the first output of each head into merged_ and writes the result as if it were a
// single band. The layout of all heads is taken from the first one, so their outputs must agree in
// ink count, line size and ink offset.
TrovResult CallbackOutputStageD::MergeHeadsAndWrite(const HalftoneBandResult& result, const std::vector<int32_t>& codes) {
  int32_t bits = 0, resX = 0, resY = 0, scaleX = 0, scaleY = 0;
  if (ReadStageInt(store_, rasterid::kBitsPerColour, &bits) != TROV_OK || !ReadNonZero(rasterid::kPrinterResX, &resX) ||
      !ReadNonZero(rasterid::kPrinterResY, &resY) || !StageHasValue(store_, rasterid::kPageWidth) ||
      !StageHasValue(store_, rasterid::kPageHeight) || ReadStageInt(store_, rasterid::kScaleX, &scaleX) != TROV_OK ||
      ReadStageInt(store_, rasterid::kScaleY, &scaleY) != TROV_OK)
    return TROV_ERR_INTERNAL;
  if (bits != 2) return TROV_ERR_PARAM;
  const IMAGE_INFO* image = FirstImage();
  if (image == nullptr || codes.empty()) return TROV_ERR_PARAM;
  // One head per set but the last.
  const auto heads = static_cast<int32_t>(result.sets.size()) - 1;
  std::vector<const uint8_t*> planes;
  const HTIF_DO_OUTPUT* first = nullptr;
  for (int32_t h = 0; h < heads; ++h) {
    const auto& outputs = result.sets[static_cast<size_t>(h)].groupOutputs;
    if (outputs.empty()) return TROV_ERR_PARAM;
    if (first == nullptr) first = &outputs.front();
    planes.push_back(outputs.front().outputData);
  }
  // A band without inks or lines is no error; nothing is written for it.
  if (first == nullptr || first->inkNum < 1 || result.lineNum <= 0) return TROV_OK;
  const int64_t width = static_cast<int64_t>(image->image_size_x) * resX / image->image_res_x;
  if (width < 1 || width > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  const PassRect rect{0, result.vPos, static_cast<int32_t>(width), result.vPos + result.lineNum};
  // Whole factors from printer to output resolution: scale 1200 over printer 600 gives 2.
  const int32_t kx = scaleX / resX, ky = scaleY / resY;
  const int64_t size = InterleavedSize(rect, kx, ky, first->inkNum);
  // Checked before the allocation, so a size that is not positive or exceeds 32 bits never reaches
  // assign.
  if (size <= 0 || size > INT32_MAX) return TROV_ERR_PARAM;
  try {
    // Zeroed for each band, so no dots of the band before stay in the reused buffer.
    merged_.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  InterleavedRaster raster;
  if (TrovResult r = InterleavePasses(heads, planes.data(), rect, kx, ky, first->inkNum, 2,
                                      first->outputLineSize / first->inkNum, first->inkOffset, merged_.data(), &raster);
      r != TROV_OK)
    return r;
  // Starts as a copy to keep the ink codes and count of the first head; the data pointer, sizes
  // and position are then set to those of the merged raster. It points into merged_, so it is
  // valid only until the next merge.
  HTIF_DO_OUTPUT merged = *first;
  merged.outputData = merged_.data();
  merged.outputLineNum = raster.rect.y1 - raster.rect.y0;
  merged.outputLineSize = first->inkNum * raster.lineBytes;
  merged.inkOffset = raster.inkBytes;
  merged.vPos = raster.rect.y0;
  // Comes after the merge, so a merge that fails returns before the mark and before any line
  // record.
  if (TrovResult r = EndMark(); r != TROV_OK) return r;
  return WriteRecords(merged, raster.rect.y0, raster.rect.y1 - raster.rect.y0, codes);
}

// Writes the band line by line and, within a line, ink by ink in the order of codes. Positions are
// output lines of the page, and writtenLines_ carries the progress from one band to the next.
TrovResult CallbackOutputStageD::WriteRecords(const HTIF_DO_OUTPUT& record, int32_t vPos, int32_t lineNum,
                                              const std::vector<int32_t>& codes) {
  if (codes.empty() || (lineNum > 0 && record.outputData == nullptr)) return TROV_ERR_PARAM;
  // Stays 2 when the value cannot be read; below, only a value of 1 selects one plane.
  int32_t bits = 2;
  ReadStageInt(store_, rasterid::kBitsPerColour, &bits);
  try {
    // Lines skipped since the last band go out as bare headers, which keeps later lines at their
    // place. With 0 lines written, vPos 3 and 4 inks, 12 headers are sent.
    for (; writtenLines_ < vPos; ++writtenLines_)
      for (int32_t code : codes) {
        const int32_t id = ChannelId(code);
        if (id < 0) return TROV_ERR_INTERNAL;
        if (TrovResult r = SendBlock(LineHeaderRecord(id).data(), 12); r != TROV_OK) return r;
      }
    const int32_t inks = std::clamp(record.inkNum, 0, kHtifMaxInks);
    // Bytes of one line of one ink; 0 when the record has no inks, and then only headers are sent.
    const int64_t b = inks > 0 ? record.outputLineSize / inks : 0;
    for (int32_t i = 0; i < lineNum; ++i)
      for (int32_t code : codes) {
        const int32_t id = ChannelId(code);
        if (id < 0) return TROV_ERR_INTERNAL;
        if (TrovResult r = SendBlock(LineHeaderRecord(id).data(), 12); r != TROV_OK) return r;
        const int32_t* end = record.inkCode + inks;
        const int32_t* at = std::find(record.inkCode, end, code);
        // An ink the record lacks still gets its header, so each line has one header for each
        // code.
        if (at == end || b <= 0) continue;
        const uint8_t* line = record.outputData + (at - record.inkCode) * static_cast<int64_t>(record.inkOffset) + i * b;
        EncodeLinePlanes(line, static_cast<int32_t>(b), bits == 1 ? 1 : 2, planes_);
        recordBytes_.clear();
        AppendPlaneRecords(planes_, bits == 1 ? 1 : 2, recordBytes_);
        if (TrovResult r = SendBlock(recordBytes_.data(), recordBytes_.size()); r != TROV_OK) return r;
      }
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // The larger value is kept, so a band higher up the page cannot move the count back and have
  // lines filled twice.
  writtenLines_ = std::max(writtenLines_, vPos + lineNum);
  return TROV_OK;
}

// Sends bare headers from the last written line to the end of the page, one for each stored
// channel id.
TrovResult CallbackOutputStageD::PadPage() {
  int32_t lines = 0;
  if (ReadStageInt(store_, rasterid::kScaleY, &lines) != TROV_OK &&
      ReadStageInt(store_, rasterid::kPrinterResY, &lines) != TROV_OK)
    return TROV_ERR_INTERNAL;
  std::vector<int32_t> ids;
  if (ReadStageInts(store_, rasterid::kChannelIds, ids) != TROV_OK || ids.empty()) return TROV_ERR_INTERNAL;
  const IMAGE_INFO* image = FirstImage();
  if (image == nullptr) return TROV_ERR_PARAM;
  // Page height in output lines: 3000 image lines at 300 with a resolution of 1200 make 12000. The
  // product is 64-bit so that it cannot overflow before the division.
  const int64_t pageLines = static_cast<int64_t>(lines) * image->image_size_y / image->image_res_y;
  try {
    // Does nothing when the bands already reached the page end.
    for (; writtenLines_ < pageLines; ++writtenLines_)
      for (int32_t id : ids)
        if (TrovResult r = SendBlock(LineHeaderRecord(id).data(), 12); r != TROV_OK) return r;
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult CallbackOutputStageD::EndPage(int32_t terminate, int32_t pageMode) {
  // While repeat mode is active, the base class is given page mode 0 whatever the caller passed.
  if (repeatActive_ != 0) pageMode = 0;
  // Padding goes before the mark, so its headers still follow the page's line records. Its result
  // is dropped on purpose: a page that cannot be padded is still ended.
  if (CommandsEnabled()) {
    (void)PadPage();
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
  }
  return OutputStageBase::EndPage(terminate, pageMode);
}

} // namespace pipeline
