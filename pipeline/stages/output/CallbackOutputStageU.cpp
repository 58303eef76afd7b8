// Spool type 7: every line of the page, for every delivered ink in order, as L packed bytes
// (value 2347, a four-byte multiple); lines the bands skip and the rest of the page go blank.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CPRTInfoSet.h"
#include "HalftoneBandResult.h"
#include "RasterLineStage.h"
#include "StageValues.h"

namespace pipeline {

namespace {

bool Lists(const std::vector<int32_t>& list, int32_t code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

bool IsColourImageType(int32_t t) { return t == 1 || t == 2 || t == -1 || t == -2; }

} // namespace

// True when the special ink has a non-zero effective weight and every other listed ink has zero. A
// missing weight counts as 100, and a factor scales it as a percentage with integer division, so
// weight 50 with factor 1 gives 0 and the ink counts as off. An empty ink list gives false.
bool CallbackOutputStageU::OnlySpecialInk() const {
  std::vector<int32_t> inks, weights, factors;
  ReadStageInts(store_, rasterid::kInksAll, inks);
  if (inks.empty()) return false;
  ReadStageInts(store_, rasterid::kInkWeights, weights);
  ReadStageInts(store_, rasterid::kInkWeightFactors, factors);
  for (size_t i = 0; i < inks.size(); ++i) {
    int64_t weight = i < weights.size() ? weights[i] : 100;
    if (i < factors.size()) weight = weight * factors[i] / 100;
    weight = std::llabs(weight);
    if ((inks[i] == rasterid::kSpecialInk) != (weight != 0)) return false;
  }
  return true;
}

// Walks each output group, the conversions it uses and the inks they produce, to learn which kinds
// of ink the page needs. It leaves the answer in colour_, white_ and ink217_, which PreparePage
// reads, and the inks of each conversion in distinct_.
TrovResult CallbackOutputStageU::AnalysePage(const CPRTInfoSet& page) {
  const bool onlySpecial = OnlySpecialInk();
  std::vector<int32_t> special, colourInks;
  ReadStageInts(store_, rasterid::kSpecialInks, special);
  ReadStageInts(store_, rasterid::kInksColor, colourInks);
  const bool special217 = Lists(special, rasterid::kSpecialInk);
  const bool special218 = Lists(special, rasterid::kWhiteInk);
  colour_ = white_ = ink217_ = false;
  // One list per conversion the page's limit allows, not a fixed few.
  int32_t limit = 0;
  // A limit that is missing or negative counts as 0; the number of conversions still sets the size
  // below.
  if (ReadStageInt(store_, rasterid::kConvMax, &limit) != TROV_OK || limit < 0) limit = 0;
  const auto convs = static_cast<size_t>(std::max(page.convNum, 0));
  try {
    // The assignment also empties the lists of the page before. With at least convs entries, the
    // range check on ci further down is enough to index distinct_.
    distinct_.assign(std::max(static_cast<size_t>(limit), convs), {});
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  const int32_t groups = std::min(page.outGroupNum, kMaxOutGroups);
  for (int32_t g = 0; g < groups; ++g) {
    const OUTGROUP& group = page.outGroups[static_cast<size_t>(g)];
    if (group.p_use_conv_index == nullptr || group.p_out_ink_code == nullptr) continue;
    // A negative ink count is raised to 0, which gives an empty list, so nothing in that group
    // counts as printed.
    const std::vector<int32_t> printed(group.p_out_ink_code, group.p_out_ink_code + std::max(group.out_ink_num, 0));
    for (int32_t u = 0; u < group.use_conv_num; ++u) {
      const int32_t ci = group.p_use_conv_index[u];
      // The index must lie below both the announced count and the real vector size, as the two may
      // differ.
      if (ci < 0 || static_cast<size_t>(ci) >= convs || static_cast<size_t>(ci) >= page.convs.size()) continue;
      const TROV_CONVERT_INFO& conv = page.convs[static_cast<size_t>(ci)];
      if (conv.p_out_ink_code == nullptr) continue;
      int32_t type = 0;
      std::vector<int32_t> channels;
      if (conv.image_index >= 0 && static_cast<size_t>(conv.image_index) < page.images.size()) {
        const IMAGE_INFO& image = page.images[static_cast<size_t>(conv.image_index)];
        type = image.data_type;
        if (image.p_data_ch_code != nullptr)
          channels.assign(image.p_data_ch_code, image.p_data_ch_code + std::max(image.data_ch_num, 0));
      }
      const bool colourImage = IsColourImageType(type);
      std::vector<int32_t>& list = distinct_[static_cast<size_t>(ci)];
      for (int32_t k = 0; k < conv.out_ink_num; ++k) {
        const int32_t c = conv.p_out_ink_code[k];
        // An ink matters only if the conversion produces it and the group also prints it.
        if (!Lists(printed, c)) continue;
        // When only the special ink has weight, colour_ and white_ stay false whatever the images
        // contain.
        if (!onlySpecial && Lists(colourInks, c)) {
          // A colour image can feed any colour ink, while another image must carry a channel with
          // that very ink code.
          if (colourImage || Lists(channels, c)) colour_ = true;
        } else if (!onlySpecial && c == rasterid::kWhiteInk) {
          if ((colourImage && special218) || Lists(channels, c)) white_ = true;
        }
        // This test stands outside the chain above, so the special ink is detected even when
        // onlySpecial is set or when its code is also among the colour inks.
        if (c == rasterid::kSpecialInk && ((colourImage && special217) || Lists(channels, c))) ink217_ = true;
        // Several groups can use the same conversion, so the list takes each ink once, in the
        // order of first appearance.
        if (!Lists(list, c)) list.push_back(c);
      }
    }
  }
  // The flags are stored as 0 or 1 for other readers of the store. A failed store does not stop
  // the page, since this class works from its own members.
  for (auto [id, flag] : {std::pair{rasterid::kColourFlag, colour_}, std::pair{rasterid::kWhiteFlag, white_},
                          std::pair{rasterid::kInk217Flag, ink217_}}) {
    const int32_t v = flag ? 1 : 0;
    (void)StoreValue(id, &v, 1);
  }
  return TROV_OK;
}

// Decides which inks are delivered, and in what order. AnalysePage has to run first because its
// three flags drive the choice; the output groups are merged only once delivered_ is settled.
TrovResult CallbackOutputStageU::PreparePage(CPRTInfoSet* pageRecords) {
  if (pageRecords == nullptr) return TROV_ERR_PARAM;
  if (TrovResult r = AnalysePage(*pageRecords); r != TROV_OK) return r;
  std::vector<int32_t> modeInks;
  const bool haveModeInks = ReadStageInts(store_, rasterid::kModeInks, modeInks) == TROV_OK && !modeInks.empty();
  int32_t rule = 0;
  // Under the flagged rule only inks the page needs are delivered. If the rule is another one or
  // cannot be read, all mode inks are delivered and no count is stored here.
  if (ReadStageInt(store_, rasterid::kDeliveryRule, &rule) == TROV_OK &&
      static_cast<uint32_t>(rule) == rasterid::kDeliverFlaggedInks) {
    std::vector<int32_t> colourInks;
    if (!haveModeInks || ReadStageInts(store_, rasterid::kInksColor, colourInks) != TROV_OK || colourInks.empty())
      return TROV_ERR_INTERNAL;
    delivered_.clear();
    // The order of the mode inks is kept. A code among the colour inks follows colour_ even if it
    // is also the white or special code; a code of no known kind is dropped. With only ink217_
    // set, a special ink outside the colour list is all that remains.
    for (int32_t code : modeInks) {
      const bool take = Lists(colourInks, code) ? colour_
                        : code == rasterid::kWhiteInk ? white_
                        : code == rasterid::kSpecialInk ? ink217_
                                                        : false;
      if (take) delivered_.push_back(code);
    }
    // StartPage multiplies this count into the page's data size, so it must match the number of
    // blocks sent for each line.
    const auto count = static_cast<int32_t>(delivered_.size());
    if (TrovResult r = StoreValue(rasterid::kDeliveredCount, &count, 1); r != TROV_OK) return r;
  } else {
    if (!haveModeInks) return TROV_ERR_INTERNAL;
    delivered_ = modeInks;
  }
  return MergeOutputGroups(pageRecords);
}

// Works out the packed line size and the total data size of the page and stores both before the
// base starts the page. WriteLines and PadPage later read the same line size, so announced and
// sent sizes agree.
TrovResult CallbackOutputStageU::StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                                           const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) {
  if (pageRecords == nullptr || printInkCodes == nullptr || halftoneInkCodes == nullptr) return TROV_ERR_PARAM;
  records_ = pageRecords;
  writtenLines_ = 0; // every page fills its own gaps from its first line
  // The height is needed even with commands disabled, because OutputBand cuts bands against it.
  if (!ReadNonZero(rasterid::kPageHeight, &pageHeight_) || pageHeight_ < 0) return TROV_ERR_INTERNAL;
  if (CommandsEnabled()) {
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    int32_t resX = 0, resY = 0, bits = 0;
    if (!ReadNonZero(rasterid::kPrinterResX, &resX) || !ReadNonZero(rasterid::kPrinterResY, &resY) ||
        !ReadNonZero(rasterid::kBitsPerColour, &bits) || bits < 0)
      return TROV_ERR_INTERNAL;
    const IMAGE_INFO* image = FirstImage();
    if (image == nullptr) return TROV_ERR_PARAM;
    // Scales the width from image to printer resolution in 64 bits: 1000 pixels at 300 become 2000
    // at 600.
    const int64_t w = static_cast<int64_t>(image->image_size_x) * resX / image->image_res_x;
    // Bits are rounded up to whole bytes, then to a multiple of four. With w = 1001 and 2 bits,
    // 2002 bits need 251 bytes, which become 252.
    const int64_t lineSize = ((w * bits + 7) / 8 + 3) / 4 * 4;
    if (w < 0 || lineSize > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
    const auto l32 = static_cast<int32_t>(lineSize);
    if (TrovResult r = StoreValue(rasterid::kLineSize, &l32, 1); r != TROV_OK) return r;
    int32_t delivered = 0;
    if (!ReadNonZero(rasterid::kDeliveredCount, &delivered)) {
      Report("%s", msg::kNoInkToOutput);
      return TROV_ERR_PARAM;
    }
    // Four inks, 100 lines and 252 bytes a line give 100800, plus 72 makes 100872. The extra bytes
    // are added only when they can be read.
    int64_t size = static_cast<int64_t>(delivered) * pageHeight_ * lineSize + 72;
    int32_t extra = 0;
    if (ReadStageInt(store_, rasterid::kExtraBytes, &extra) == TROV_OK) size += extra;
    if (TrovResult r = StoreValue(rasterid::kPageDataSize, &size, 1); r != TROV_OK) return r;
  }
  if (TrovResult r = OutputStageBase::StartPage(pageRecords, inkNum, printInkCodes, halftoneInkCodes, unused, pageMode);
      r != TROV_OK)
    return r;
  return CommandsEnabled() ? WaitEmpty() : TROV_OK;
}

// Cuts the band at the page's end, hands it to the base, and then, with commands enabled, sends
// the lines of the first output of the first set.
TrovResult CallbackOutputStageU::OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                                            int32_t last) {
  const HalftoneBandResult* band = &result;
  // Declared outside the block because band still points to it after the cut.
  HalftoneBandResult cut;
  if (static_cast<int64_t>(result.vPos) + result.lineNum > pageHeight_) {
    // Lines below the page are not sent, nor counted.
    try {
      cut = result;
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    cut.lineNum = std::max(0, pageHeight_ - result.vPos);
    for (auto& set : cut.sets)
      for (auto& o : set.groupOutputs) o.outputLineNum = cut.lineNum;
    band = &cut;
  }
  if (TrovResult r = OutputStageBase::OutputBand(*band, inkNum, inkCodes, last); r != TROV_OK) return r;
  if (!CommandsEnabled()) return TROV_OK;
  if (TrovResult r = EndMark(); r != TROV_OK) return r;
  if (band->sets.empty() || band->sets.front().groupOutputs.empty()) return TROV_ERR_PARAM;
  return WriteLines(band->sets.front().groupOutputs.front(), band->vPos, band->lineNum);
}

// Sends one block per delivered ink for each line, so 3 lines with 4 inks make 12 blocks. It
// overwrites line_, which WriteLines therefore sets up again afterwards.
TrovResult CallbackOutputStageU::SendZeroLines(int32_t lines, int32_t lineSize) {
  try {
    line_.assign(static_cast<size_t>(lineSize), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t i = 0; i < lines; ++i)
    for (size_t k = 0; k < delivered_.size(); ++k)
      if (TrovResult r = SendBlock(line_.data(), line_.size()); r != TROV_OK) return r;
  return TROV_OK;
}

// Sends the band line by line, and within a line ink by ink in the order of delivered_. Blank
// lines first close the gap since the last band, so bands must arrive from top to bottom.
TrovResult CallbackOutputStageU::WriteLines(const HTIF_DO_OUTPUT& record, int32_t vPos, int32_t lineNum) {
  if (delivered_.empty()) return TROV_ERR_PARAM;
  int32_t lineSize = 0;
  if (ReadStageInt(store_, rasterid::kLineSize, &lineSize) != TROV_OK || lineSize < 1) return TROV_ERR_INTERNAL;
  if (lineNum > 0 && record.outputData == nullptr) return TROV_ERR_PARAM;
  // Blank lines up to the band, never past the page.
  const int32_t gapEnd = std::min(vPos, pageHeight_);
  // With 40 lines written and a band at 48, 8 blank lines go out first.
  if (writtenLines_ < gapEnd) {
    if (TrovResult r = SendZeroLines(gapEnd - writtenLines_, lineSize); r != TROV_OK) return r;
    writtenLines_ = gapEnd;
  }
  const int32_t inks = std::clamp(record.inkNum, 0, kHtifMaxInks);
  // The record's line size covers all its inks, so 1000 bytes for 4 inks are 250 each. If the sent
  // line has 252 bytes, the last 2 stay zero.
  const int64_t b = inks > 0 ? record.outputLineSize / inks : 0;
  // The clamp keeps the copy inside line_; a source line that is longer is cut.
  const size_t taken = static_cast<size_t>(std::clamp<int64_t>(b, 0, lineSize));
  try {
    line_.assign(static_cast<size_t>(lineSize), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t i = 0; i < lineNum && static_cast<int64_t>(vPos) + i < pageHeight_; ++i)
    for (int32_t code : delivered_) {
      const int32_t* end = record.inkCode + inks;
      const int32_t* at = std::find(record.inkCode, end, code);
      // Clears what the previous ink left. A delivered ink that the record lacks then goes out
      // blank, which keeps the number of blocks per line constant.
      std::fill(line_.begin(), line_.end(), 0);
      if (at != end)
        std::memcpy(line_.data(), record.outputData + (at - record.inkCode) * static_cast<int64_t>(record.inkOffset) + i * b,
                    taken);
      if (TrovResult r = SendBlock(line_.data(), line_.size()); r != TROV_OK) return r;
    }
  // This can pass the page height when a band starts below the page; PadPage takes that as a full
  // page.
  writtenLines_ = vPos + lineNum;
  return TROV_OK;
}

// Fills the page with blank lines from the last written line to its end, so that the data reaches
// the announced size.
TrovResult CallbackOutputStageU::PadPage() {
  int32_t resY = 0;
  if (ReadStageInt(store_, rasterid::kPrinterResY, &resY) != TROV_OK || resY < 1) return TROV_ERR_INTERNAL;
  if (writtenLines_ >= pageHeight_) return TROV_OK;
  int32_t lineSize = 0;
  if (ReadStageInt(store_, rasterid::kLineSize, &lineSize) != TROV_OK || lineSize < 1) return TROV_ERR_INTERNAL;
  if (TrovResult r = SendZeroLines(pageHeight_ - writtenLines_, lineSize); r != TROV_OK) return r;
  writtenLines_ = pageHeight_;
  return TROV_OK;
}

// Padding comes before the base's page end, so the blank lines leave ahead of anything the base
// sends. It is done only when terminate is non-zero, and any failure in it is reported as a spool
// error.
TrovResult CallbackOutputStageU::EndPage(int32_t terminate, int32_t pageMode) {
  if (repeatActive_ != 0) pageMode = 0;
  if (CommandsEnabled()) {
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    if (terminate != 0 && PadPage() != TROV_OK) return TROV_ERR_SPOOL;
  }
  return OutputStageBase::EndPage(terminate, pageMode);
}

} // namespace pipeline
