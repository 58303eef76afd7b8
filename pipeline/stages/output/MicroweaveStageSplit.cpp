// Pages whose halftone resolution is a multiple of the head grid (value 1645 above 1): every band
// is cut into pass images, one per head, and each head's weave gets its own. Lines short of a pass
// block are held until a later band or the page's last band.
#include <algorithm>
#include <new>

#include "CPRTInfoSet.h"
#include "MicroweaveStage.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

constexpr int32_t kWeaveThreads = 289;

} // namespace

// Has to succeed before WeaveSplitBand runs: the converter for the stored bit depth is chosen here
// and its tables are built, while the band call passes the depth along without building anything.
TrovResult MicroweaveStage::PrepareSplit() {
  int32_t bits = 0;
  if (ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK) return TROV_ERR_INTERNAL;
  splitter_.Reset();
  PassConverter* converter = splitter_.SetBitDepth(bits);
  if (converter == nullptr) return TROV_ERR_MEMORY;
  converter->BuildTables();
  return TROV_OK;
}

TrovResult MicroweaveStage::WeaveSplitBand(const HalftoneBandResult& result, int32_t last) {
  int32_t bits = 0, resX = 0, resY = 0, width = 0, htResX = 0, htResY = 0;
  if (ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK ||
      ReadStageInt(store_, 770, &resX) != TROV_OK || ReadStageInt(store_, 771, &resY) != TROV_OK ||
      ReadStageInt(store_, paramid::kPageSetupValue2341, &width) != TROV_OK ||
      ReadStageInt(store_, paramid::kHalftoneResX, &htResX) != TROV_OK ||
      ReadStageInt(store_, paramid::kHalftoneResY, &htResY) != TROV_OK)
    return TROV_ERR_INTERNAL;
  int32_t threads = 1;
  // The thread count is optional and falls back to 1, whereas a missing value among those read
  // above fails the band.
  if (ReadStageInt(store_, kWeaveThreads, &threads) != TROV_OK) threads = 1;
  if (records_ == nullptr || records_->images.empty() || records_->images[0].image_res_x <= 0) return TROV_ERR_PARAM;
  const bool any = result.lineNum > 0 && !result.sets.empty() && !result.sets.front().groupOutputs.empty();
  if (!any && last == 0) return TROV_OK;
  // Kept across calls so that a last band without lines still has the ink count and layout of the
  // latest real band for its flush.
  if (any) splitTemplate_ = result.sets.front().groupOutputs.front();
  HTIF_DO_OUTPUT o = splitTemplate_;
  if (any && (o.inkNum < 1 || o.outputData == nullptr)) return TROV_ERR_PARAM;
  const IMAGE_INFO& image = records_->images[0];
  // Converts the image width to halftone pixels: 3000 pixels at 300 with a halftone resolution of
  // 600 give 3000 * 600 / 300 = 6000. The product is formed in 64 bits, and the range check makes
  // the later cast to int32_t lossless.
  const int64_t pixels = static_cast<int64_t>(image.image_size_x) * htResX / image.image_res_x;
  if (pixels < 1 || pixels > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;

  PassBand band;
  band.passCount = splitHeads_;
  band.inks = o.inkNum;
  band.xres = htResX;
  band.yres = htResY;
  band.bits = bits;
  // The output line size spans all inks, so 4000 bytes with 4 inks are 1000 bytes per ink line.
  // The division is reached only with lines present, where inkNum was checked to be at least 1.
  band.lineBytes = any ? o.outputLineSize / o.inkNum : 0;
  band.inkStride = o.inkOffset;
  band.threads = threads;
  band.flush = last != 0;
  // A last band without lines only flushes what the splitter holds.
  const int32_t first = any ? result.vPos : 0;
  const int32_t end = any ? result.vPos + result.lineNum : 0;
  int32_t line = first;
  const auto heads = static_cast<size_t>(splitHeads_);
  // Bounds the rounds in case the splitter keeps returning output without advancing; the normal
  // way out is the return when no output is ready.
  for (int guard = 0; guard <= result.lineNum + 1024; ++guard) {
    band.rect = {0, line, static_cast<int32_t>(pixels), end};
    band.data = line < end ? o.outputData + static_cast<int64_t>(line - first) * band.lineBytes : nullptr;
    PassOutput out;
    if (TrovResult r = splitter_.Process(band, &out); r != TROV_OK) return r;
    if (!out.Ready()) return TROV_OK;
    if (!splitBand_.Resize(1, 1, splitHeads_) || splitBand_.sets.size() < heads) return TROV_ERR_MEMORY;
    for (size_t h = 0; h < heads; ++h) {
      HTIF_DO_OUTPUT& so = splitBand_.sets[h].groupOutputs[0];
      // Start from the band's own output so that fields not replaced below, such as the ink
      // number, carry over to each head's image.
      so = o;
      so.outputData = out.passes[h];
      so.inkOffset = out.outInkBytes;
      so.outputLineNum = out.rect.y1 - out.rect.y0;
      so.outputLineSize = o.inkNum * out.outLineBytes;
      so.vPos = out.rect.y0;
    }
    splitBand_.vPos = out.rect.y0;
    splitBand_.lineNum = out.rect.y1 - out.rect.y0;
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    // The last flag stays 0 even while the page's last band is flushed.
    if (TrovResult r = WeaveBand(splitBand_, 0); r != TROV_OK) return r;
    // Advances by the input lines consumed, which can differ from the lines put out because
    // earlier lines may have been held.
    line += out.linesUsed;
  }
  return TROV_ERR_INTERNAL; // the splitter stopped taking lines
}

} // namespace pipeline
