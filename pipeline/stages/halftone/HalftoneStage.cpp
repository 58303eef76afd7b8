/*
 * Gives the halftone stages their shared page and band steps: binding the halftone module,
 * building the records it is initialised with, numbering conversions, and moving or merging lines
 * of output bytes. Derived stages supply the virtual steps, such as PrepareBuffers, PrepareSlices
 * and ProcessBand, and the code here calls them in a fixed order. Settings come from store_ and
 * page data from records_, so both have to be set before the page steps run. The module has to be
 * bound by LoadModule before a step calls one of its exports through Ht(). A band passes through
 * the edge detector first when that is active, then through buffer and slice preparation.
 */
#include "HalftoneStage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "ParamStore.h"
#include "Profiler.h"
#include "ResourceKind.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "common/OrBytes.h"

namespace pipeline {

HalftoneStage::HalftoneStage() {
  // -1 marks a slot without a first row, because 0 is a real row; DetectEdgeFlush puts both tables
  // back to this state.
  firstRows_.fill(-1);
  producedLines_.fill(0);
}

HalftoneStage::~HalftoneStage() = default;

// Formats into the shared message_ buffer, so the lock covers the formatting and the hand-over to
// the log; releasing it earlier would let another worker overwrite the text before it is logged.
// Text beyond the buffer is cut off, and without a log the message goes no further.
void HalftoneStage::Report(const char* format, ...) {
  std::lock_guard<std::mutex> guard(reportLock_);
  va_list args;
  va_start(args, format);
  std::vsnprintf(message_, sizeof message_, format, args);
  va_end(args);
  if (log_ != nullptr) log_->SetErrorMessage(message_);
}

int32_t HalftoneStage::PageImageCount() const { return records_ != nullptr ? records_->imageNum : 0; }
int32_t HalftoneStage::PageConvCount() const { return records_ != nullptr ? records_->convNum : 0; }
// Held to 0..3 because the count indexes groupInkFlags_, which has kStageGroupMax rows; the image
// and conversion counts above are passed on as the page gives them.
int32_t HalftoneStage::PageGroupCount() const {
  return records_ != nullptr ? std::clamp(records_->outGroupNum, 0, kStageGroupMax) : 0;
}

// Reads the module path, binds the module, then checks the kind of the resource file; the first
// failure is reported and returned with the halftone module's bit added. The path must be readable
// on each call, even when the module is loaded already, and the resource is checked again each
// time.
TrovResult HalftoneStage::LoadModule() {
  const std::optional<std::string> path = ReadStageString(store_, paramid::kHalftoneModulePath);
  if (!path) {
    Report(msg::kHtModulePathNull);
    return TROV_ERR_FILE_OPEN | TROV_MODULE_HALFTONE;
  }
  // A module bound once stays bound.
  if (binding_ == nullptr || !binding_->IsLoaded()) {
    try {
      binding_ = std::make_unique<HalftoneModuleBinding>(path->c_str());
    } catch (const std::bad_alloc&) {
      Report(msg::kHtModuleNew);
      return TROV_ERR_MEMORY | TROV_MODULE_HALFTONE;
    }
  }
  const int32_t bound = binding_->Bind();
  if (bound == kBindLoadFailed) {
    Report(msg::kHtModulePathWrong, path->c_str());
    return TROV_ERR_FILE_OPEN | TROV_MODULE_HALFTONE;
  }
  if (bound != kBindOk) {
    Report(msg::kHtModuleWrong, path->c_str());
    return TROV_ERR_FILE_FORMAT | TROV_MODULE_HALFTONE;
  }
  const std::optional<std::string> resource = ReadStageString(store_, paramid::kHalftoneResourcePath);
  if (!resource) {
    Report(msg::kHtResourcePathNull);
    return TROV_ERR_FILE_OPEN | TROV_MODULE_HALFTONE;
  }
  if (TrovResult r = CheckResourceKind(resource->c_str(), kKindHalftone); r != TROV_OK) {
    Report(msg::kHtResourceWrong, resource->c_str());
    return r | TROV_MODULE_HALFTONE;
  }
  return TROV_OK;
}

int32_t HalftoneStage::GetThreadCount() const {
  int32_t count = 1;
  // A missing setting means one worker, whatever the failed read left in count.
  if (ReadStageInt(store_, paramid::kHtThreadNum, &count) != TROV_OK) return 1;
  // The per-worker tables and the join hold 16.
  return std::clamp(count, 1, kMaxHalftoneWorkers);
}

TrovResult HalftoneStage::TakeProcessLine(void* instance, int32_t convNum) {
  uint32_t line = 0;
  if (binding_->HTIF_GetProcessLine() == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  if (TrovResult r = Ht().HTIF_GetProcessLine()(instance, &line); r != TROV_OK) return r;
  // The process line divides the band's lines: a module that reports none cannot be driven.
  if (line == 0 || line > 0x7FFFFFFFu) {
    Report(msg::kProcessLineZero);
    return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  }
  processLine_ = static_cast<int32_t>(line);
  // A page that continues the last one keeps its offset, its extent and the instances' vertical
  // positions; clearing them here would place its lines at the top again.
  if (!Continues()) {
    runningOffset_ = 0;
    largestBandBottom_ = 0;
    if (TrovResult r = ResetVPositions(convNum); r != TROV_OK) return r;
  }
  return TROV_OK;
}

// workers must not exceed kMaxHalftoneWorkers, since it indexes the copier and text tables
// directly. Each copier gets a text buffer of its own, so workers don't share one.
TrovResult HalftoneStage::PreparePageTables(int32_t bits, int32_t workers) {
  if (records_->halftoneDirect != 0)
    for (int32_t w = 0; w < workers; ++w)
      copiers_[static_cast<size_t>(w)].Init(bits, workerTexts_[static_cast<size_t>(w)].data(), kStageTextCapacity);
  // AssignConvProperValues leaves the next free number in this setting. Outside a repeat,
  // numbering starts again at 0; during a repeat it carries on from the stored number.
  if (repeatActive_ == 0) {
    const int32_t zero = 0;
    if (TrovResult r = store_->SetValue(stageid::kConvValueStart, &zero, 1, false); r != TROV_OK) return r;
  }
  const BASE_INFO& base = records_->base;
  try {
    // A missing table or a negative count gives an empty list, so the resize and the loop do
    // nothing. cccPlanes_ gets one blank entry for each index, in the same order.
    const int32_t ccc = base.p_color_conv_ch_info != nullptr ? std::max(base.color_conv_ch_info_num, 0) : 0;
    cccImageIndexes_.resize(static_cast<size_t>(ccc));
    for (int32_t k = 0; k < ccc; ++k)
      cccImageIndexes_[static_cast<size_t>(k)] = base.p_color_conv_ch_info[k].image_index;
    cccPlanes_.assign(cccImageIndexes_.size(), HTIF_IMAGE_ROWS{});
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

// Terminate runs even when moving the position back to 0 fails, so that failure can't keep the
// instance open. remembered takes the failure only if it holds none yet, which preserves the first
// error over several instances.
TrovResult HalftoneStage::EndInstance(void* instance, TrovResult& remembered) const {
  if (Continues()) {
    const TrovResult r = Ht().HTIF_SetVPosition()(instance, 0);
    if (r != TROV_OK && remembered == TROV_OK) remembered = r | TROV_MODULE_HALFTONE;
  }
  return Ht().HTIF_Terminate()(instance);
}

// Finds each code's place in the output ink set and uses that place as the index into the module's
// byte list. With the set {3, 7, 9}, code 7 is at place 1 and gets moduleBytes[1]. A code that
// isn't in the set, or lies beyond the reported bytes, gets 0 or keeps the caller's byte,
// depending on the rules.
TrovResult HalftoneStage::LookUpInkOrder(void* instance, const InkOrderRules& rules, int32_t* outCount,
                                         int32_t* outCodes, uint8_t* outBytes, int32_t count, const int32_t* codes) {
  if (outCount == nullptr || outCodes == nullptr || outBytes == nullptr) return TROV_ERR_PARAM;
  if (count == 0 || codes == nullptr) {
    count = outputInkCount_;
    codes = outputInks_.data();
  }
  // Catches a negative count from the caller as well as a stage whose ink list is still empty,
  // before SetupInkSets has run.
  if (count <= 0) return TROV_ERR_INTERNAL;
  // codesCopy holds kStageInkMax codes, and the caller's arrays are sized for the same number.
  count = std::min(count, kStageInkMax);
  uint32_t moduleCount = 0;
  uint8_t* moduleBytes = nullptr;
  // The module may lack the export; without it there is no ink order.
  if (binding_ == nullptr || binding_->HTIF_GetInkOrder() == nullptr) {
    Report(msg::kInkOrder);
    return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  }
  if (TrovResult r = binding_->HTIF_GetInkOrder()(instance, &moduleCount, &moduleBytes); r != TROV_OK) {
    Report(msg::kInkOrder);
    return r;
  }
  std::vector<int32_t> list;
  ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, list);
  if (list.empty() && rules.printerSetFallback) ReadStageInts(store_, paramid::KXIDS32_PRT_INKSET_ALL, list);
  int32_t codesCopy[kStageInkMax];
  // The codes are copied before any output is written, so a caller may pass one array as both
  // codes and outCodes.
  std::copy(codes, codes + count, codesCopy);
  for (int32_t i = 0; i < count; ++i) {
    if (!rules.keepUnmatchedBytes) outBytes[i] = 0;
    const auto found = std::find(list.begin(), list.end(), codesCopy[i]);
    const int64_t position = found - list.begin();
    // Only the bytes the module reported are read.
    if (found != list.end() && moduleBytes != nullptr && position < static_cast<int64_t>(moduleCount))
      outBytes[i] = moduleBytes[position];
  }
  *outCount = count;
  std::copy(codesCopy, codesCopy + count, outCodes);
  return TROV_OK;
}

// Looks for the first conversion whose image has data type 1, 2, -1 or -2, skipping image indexes
// outside the page. The instance and the conversion number given to the module belong to the same
// conversion; without a match, or without page records, both are those of conversion 0.
TrovResult HalftoneStage::GetIDFData1(uint8_t* outBitmap, const uint8_t* inBitmap) {
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_SEQUENCE;
  int32_t chosen = 0;
  for (int32_t c = 0; c < PageConvCount(); ++c) {
    const int32_t image = records_->convs[static_cast<size_t>(c)].image_index;
    if (image < 0 || image >= PageImageCount()) continue;
    const int32_t type = records_->images[static_cast<size_t>(image)].data_type;
    if (type == 1 || type == 2 || type == -1 || type == -2) {
      chosen = c;
      break;
    }
  }
  return Ht().HTIF_GetColorConvertData()(ConvertingInstance(chosen), outBitmap, inBitmap, chosen);
}

// The module writes lut0 and lut255 directly, while the other two curves land in a and b in the
// order of the output ink set. MapDoubleGamma then moves those to the printer's ink order.
TrovResult HalftoneStage::GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                      int32_t count) {
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_SEQUENCE;
  std::vector<int32_t> outSet;
  ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, outSet);
  const int32_t n = static_cast<int32_t>(outSet.size());
  if (n == 0) return TROV_ERR_INTERNAL;
  std::vector<int32_t> a, b;
  try {
    a.assign(static_cast<size_t>(n), 0);
    b.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (TrovResult r = Ht().HTIF_GetDoubleGammaOrg()(ConvertingInstance(0), lut0, lut255, a.data(), b.data(), n);
      r != TROV_OK)
    return r;
  // Tested after the module call, so lut0 and lut255 are filled by the time a null sml0 is
  // reported.
  if (sml0 == nullptr) return TROV_ERR_INTERNAL;
  // The caller's count bounds the writes into its tables.
  return MapDoubleGamma(a.data(), b.data(), n, sml0, sml255, count);
}

// Clears out and fills it with pointers to the caller's arrays, the stage's page flag and the
// page's tables; nothing they point to is copied, so the record is valid only as long as those
// live. A page without images is refused.
TrovResult HalftoneStage::FillHtInitParam(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                          TROV_CONVERT_INFO* convs, int32_t convNum, HTIF_INIT_PARAM* out) {
  if (out == nullptr || base == nullptr || convs == nullptr || imageNum == 0) return TROV_ERR_PARAM;
  *out = HTIF_INIT_PARAM{};
  out->getValueParam = store_ != nullptr ? store_->Table() : nullptr;
  out->getValueFunc = GetValueFunc;
  // The get and set callbacks receive the same parameter table, so both work on one set of values.
  out->setValueParam = out->getValueParam;
  out->setValueFunc = SetValueFunc;
  out->reserved0 = 0;
  for (int32_t& r : out->reserved1) r = -1;
  out->reserved2 = 0;
  out->image_info_num = imageNum;
  out->p_image_info = images;
  out->conv_info_num = convNum;
  out->p_conv_info = convs;
  out->p_base_info = base;
  out->color_conv_ch_info_num = base->color_conv_ch_info_num;
  out->p_color_conv_ch_info = base->p_color_conv_ch_info;
  out->ch18_image_num = records_ != nullptr ? records_->ch18ImageNum : 0;
  out->p_new_page_flag = &newPageFlag_;
  out->p_conv_double_table = records_ != nullptr ? records_->convDoubleTable.data() : nullptr;
  out->log = log_ != nullptr ? log_->Record() : nullptr;
  out->ht_dual_engine = 0;
  out->reserved3[0] = out->reserved3[1] = 0;
  return TROV_OK;
}

// Needs the page records and a values table that already has an entry for c, as
// AssignConvProperValues builds it; neither is checked here.
TrovResult HalftoneStage::FillConvInitParam(int32_t c, const std::vector<int32_t>& values, BASE_INFO* base,
                                            IMAGE_INFO* images, int32_t imageNum, TROV_CONVERT_INFO* convs,
                                            int32_t convNum, HTIF_INIT_PARAM* out) {
  if (TrovResult r = FillHtInitParam(base, images, imageNum, convs, convNum, out); r != TROV_OK) return r;
  out->ht_conv_index = c;
  // A conversion beyond the end of the white-input table counts as not white.
  out->ht_input_img_is_white =
      static_cast<size_t>(c) < records_->whiteInput.size() ? records_->whiteInput[static_cast<size_t>(c)] : 0;
  out->cmm_subtype_proper = values[static_cast<size_t>(c)];
  return TROV_OK;
}

// Makes the stage's own image records, at most as many as the page has images. All tables are
// sized before the loop because each copy points into imageCodes_; resizing that vector later
// would leave those pointers dangling.
TrovResult HalftoneStage::CopyImageInfo(int32_t count, const IMAGE_INFO* images) {
  if (count < 0 || images == nullptr) return TROV_ERR_PARAM;
  const int32_t n = std::min(count, PageImageCount());
  try {
    imageCopies_.assign(static_cast<size_t>(std::max(n, 0)), IMAGE_INFO{});
    imageCodes_.assign(imageCopies_.size(), {});
    sixteenBit_.assign(imageCopies_.size(), 0);
    sixteenBitPixelBytes_.assign(imageCopies_.size(), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    const IMAGE_INFO& in = images[i];
    IMAGE_INFO& copy = imageCopies_[static_cast<size_t>(i)];
    copy = in;
    const int32_t channels = std::clamp(in.data_ch_num, 0, kStageInkMax);
    auto& codes = imageCodes_[static_cast<size_t>(i)];
    if (in.p_data_ch_code != nullptr) std::copy(in.p_data_ch_code, in.p_data_ch_code + channels, codes.begin());
    copy.p_data_ch_code = codes.data();
    // Types -4..-1 are turned into their positive counterparts with one byte a channel, while the
    // original pixel size is kept aside. An image of type -1 with 3 channels and 6 bytes a pixel
    // becomes type 1 with 3 bytes a pixel, and 6 goes into sixteenBitPixelBytes_.
    if (in.data_type >= -4 && in.data_type <= -1) {
      sixteenBit_[static_cast<size_t>(i)] = 1;
      sixteenBitPixelBytes_[static_cast<size_t>(i)] = in.bytes_for_next_pixel;
      copy.data_type = -in.data_type;
      copy.bytes_for_next_pixel = in.data_ch_num;
    }
  }
  return TROV_OK;
}

// Takes the ink list from the output ink set and marks which of its places each output group
// prints. An empty output set is an error unless the page counts as direct; then the printer's ink
// set takes its place.
TrovResult HalftoneStage::SetupInkSets(const IMAGE_INFO* images, int32_t count, const TROV_CONVERT_INFO* convs,
                                       int32_t) {
  if (images == nullptr || convs == nullptr) return TROV_ERR_PARAM;
  bool direct = false;
  for (int32_t i = 0; i < count; ++i) direct = direct || images[i].data_type == kDataPrinterResX;
  int32_t spoolType = -1, single = 0;
  // Both settings must be readable: the spool type has to be 0 or 1 and the single-instance
  // setting non-zero. The second is read only when the first has passed.
  if (ReadStageInt(store_, paramid::kDefSpoolType, &spoolType) == TROV_OK && (spoolType == 0 || spoolType == 1) &&
      ReadStageInt(store_, paramid::kSingleWeaveInstance, &single) == TROV_OK && single != 0)
    direct = true;
  std::vector<int32_t> set;
  ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, set);
  if (set.empty()) {
    if (!direct) {
      Report(msg::kHtOutInksetWrong);
      return TROV_ERR_INTERNAL;
    }
    ReadStageInts(store_, paramid::KXIDS32_PRT_INKSET_ALL, set);
    if (set.empty()) {
      Report(msg::kInksetAllWrong);
      return TROV_ERR_INTERNAL;
    }
  }
  // Inks beyond the 20th are dropped, because the fixed tables hold no more.
  inkSetCount_ = std::min(static_cast<int32_t>(set.size()), kStageInkMax);
  inkSet_.fill(0);
  std::copy(set.begin(), set.begin() + inkSetCount_, inkSet_.begin());
  outputInkCount_ = inkSetCount_;
  outputInks_ = inkSet_;
  for (auto& flags : groupInkFlags_) flags.fill(0);
  for (int32_t g = 0; g < PageGroupCount(); ++g)
    for (int32_t k = 0; k < inkSetCount_; ++k) {
      if (records_->outFlags[static_cast<size_t>(g)][static_cast<size_t>(k)] == 0) continue;
      // The flag goes to the first place that holds the code, so repeated codes share one flag: in
      // the set {1, 2, 1}, a flag on place 2 marks place 0.
      for (int32_t m = 0; m < outputInkCount_; ++m)
        if (outputInks_[static_cast<size_t>(m)] == inkSet_[static_cast<size_t>(k)]) {
          groupInkFlags_[static_cast<size_t>(g)][static_cast<size_t>(m)] = 1;
          break;
        }
    }
  return TROV_OK;
}

// Gives conversions numbers from the stored start on, in principle start + g for output group g,
// then packs each number into the value for the initialisation record. It runs in four steps:
// reserve conversions for groups that have no other, number each group's first free conversion,
// fill in the rest, then pack. A page limit of 0 or less leaves the conversion count unchecked.
TrovResult HalftoneStage::AssignConvProperValues(std::vector<int32_t>& values, int32_t convCount,
                                                 const OUTGROUP* groups, int32_t groupCount) {
  // The page's own conversion limit bounds the table, not a fixed 10.
  const int32_t limit = records_ != nullptr ? records_->limits.support_conv_info_max : 0;
  if (groups == nullptr || convCount < 0 || (limit > 0 && convCount > limit) || groupCount < 0) return TROV_ERR_PARAM;
  try {
    values.assign(static_cast<size_t>(convCount), kConvValueUnset);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  int32_t base = 0, modulus = 0, shift = 0, start = 0, split = 1, reverse = 0;
  ReadStageInt(store_, stageid::kConvValueBase, &base);
  ReadStageInt(store_, stageid::kConvValueModulus, &modulus);
  ReadStageInt(store_, stageid::kConvValueShift, &shift);
  ReadStageInt(store_, stageid::kConvValueStart, &start);
  ReadStageInt(store_, paramid::kHeadSplitNum, &split);
  // A head split of 1 keeps the numbering order, 2 or more lets the weave setting reverse it, and
  // anything lower is refused.
  if (split < 2) {
    if (split != 1) return TROV_ERR_PARAM;
  } else {
    ReadStageInt(store_, paramid::kLayerWeaveSelect, &reverse);
  }
  auto convOf = [&](const OUTGROUP& g, int32_t i) { return g.p_use_conv_index != nullptr ? g.p_use_conv_index[i] : -1; };
  auto valid = [&](int32_t c) { return c >= 0 && c < convCount; };
  int32_t used = 0;
  // Reserves a conversion for a group b that uses nothing else when an earlier group a shares it.
  // Take group 0 using {0, 1} and group 1 using {0}: conversion 0 gets start + 1 here, so the next
  // pass gives group 0's number to conversion 1. Without this step group 0 would take conversion 0
  // and no conversion would carry group 1's number.
  if (groupCount >= 2)
    for (int32_t a = 0; a < groupCount; ++a)
      for (int32_t b = a + 1; b < groupCount; ++b) {
        const OUTGROUP& ga = groups[a];
        const OUTGROUP& gb = groups[b];
        if (ga.use_conv_num <= 1 || gb.use_conv_num != 1) continue;
        const int32_t c = convOf(gb, 0);
        bool inA = false;
        for (int32_t i = 0; i < ga.use_conv_num; ++i) inA = inA || convOf(ga, i) == c;
        if (!inA || !valid(c)) continue;
        // With exactly two conversions in group a, a shared second one needs no reservation, since
        // group a's first pick is its other conversion.
        if ((c == convOf(ga, 0) || ga.use_conv_num > 2) && values[static_cast<size_t>(c)] == kConvValueUnset) {
          values[static_cast<size_t>(c)] = start + b;
          used = std::max(used, b + 1);
        }
      }
  int32_t n = 0;
  if (groupCount == 0) {
    // Without groups all conversions share one number, and the stored start moves on by 1.
    std::fill(values.begin(), values.end(), start);
    n = used + 1;
  } else {
    std::vector<int32_t> spare(values.size(), kConvValueUnset);
    for (int32_t g = 0; g < groupCount; ++g) {
      bool firstTaken = false;
      for (int32_t i = 0; i < groups[g].use_conv_num; ++i) {
        const int32_t x = convOf(groups[g], i);
        if (!valid(x)) continue;
        // Each group numbers one conversion here. Its other conversions, and those numbered
        // already, note the group's number in spare, where a later group overwrites an earlier
        // one.
        if (!firstTaken && values[static_cast<size_t>(x)] == kConvValueUnset) {
          values[static_cast<size_t>(x)] = start + g;
          used = std::max(used, g + 1);
          firstTaken = true;
        } else {
          spare[static_cast<size_t>(x)] = start + g;
        }
      }
    }
    // Conversions still without a number take the spare one. Subtracting start turns it back into
    // a group index, so that used covers it.
    for (size_t x = 0; x < values.size(); ++x)
      if (values[x] == kConvValueUnset && spare[x] != kConvValueUnset) {
        values[x] = spare[x];
        used = std::max(used, spare[x] - start + 1);
      }
    n = used;
  }
  for (int32_t& value : values) {
    // A modulus below 2 leaves nothing to number.
    if (value == kConvValueUnset || modulus < 2) {
      value = base;
      continue;
    }
    // Reversing mirrors a number within start..start + n - 1: with start 4 and n 2, 4 becomes 5
    // and 5 becomes 4. The sum is done in 64 bits so it can't overflow.
    const int64_t v = reverse != 0 ? static_cast<int64_t>(n) + 2 * static_cast<int64_t>(start) - value - 1 : value;
    // The second remainder makes negative numbers wrap upwards: with modulus 4, -1 gives 3.
    const int64_t m = ((v % modulus) + modulus) % modulus;
    // The remainder is shifted into place and joined to the base bits: base 1, remainder 1 and
    // shift 8 give 257. Masking the shift with 31 keeps it defined for a 32-bit value.
    value = static_cast<int32_t>(static_cast<uint32_t>(base) | (static_cast<uint32_t>(m) << (shift & 31)));
  }
  // Stored so that the next call, unless PreparePageTables resets it, continues after the numbers
  // used here.
  const int32_t next = start + n;
  return store_ != nullptr ? store_->SetValue(stageid::kConvValueStart, &next, 1, false) : TROV_ERR_INTERNAL;
}

// Reorders two curves from output ink order to printer ink order. With printer inks {1, 2, 3, 4}
// and output inks {3, 1}, entry 0 goes to place 2 and entry 1 to place 0. Places without a
// matching output ink keep what the caller had in them.
TrovResult HalftoneStage::MapDoubleGamma(const int32_t* a, const int32_t* b, int32_t count, int32_t* outA,
                                         int32_t* outB, int32_t outCount) {
  if (outB == nullptr || outA == nullptr) return TROV_ERR_INTERNAL;
  std::vector<int32_t> printInks, outInks;
  ReadStageInts(store_, paramid::KXIDS32_PRT_INKSET_ALL, printInks);
  ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, outInks);
  if (printInks.size() > static_cast<size_t>(kStageInkMax)) printInks.resize(kStageInkMax);
  if (printInks.empty() || outInks.empty()) return TROV_ERR_PARAM;
  for (int32_t i = 0; i < static_cast<int32_t>(outInks.size()) && i < count; ++i) {
    const auto found = std::find(printInks.begin(), printInks.end(), outInks[static_cast<size_t>(i)]);
    if (found == printInks.end()) continue;
    const int32_t j = static_cast<int32_t>(found - printInks.begin());
    // The caller's tables hold outCount entries.
    if (j >= outCount) continue;
    outA[j] = a[i];
    outB[j] = b[i];
  }
  return TROV_OK;
}

// The detector is released first, so a page with the setting off or unreadable doesn't inherit the
// last page's detector.
TrovResult HalftoneStage::SetupColorEdge(int32_t imageNum, const IMAGE_INFO** images) {
  edgeDetector_.Release();
  int32_t edge = 0;
  if (ReadStageInt(store_, paramid::kColorEdgeOn, &edge) != TROV_OK || edge == 0) return TROV_OK;
  return edgeDetector_.Setup(imageNum, images, log_);
}

// Takes one band up to the point where ProcessBand can run. processed starts at 1 and drops to 0
// when the detector hands on no rows yet; the caller must then not process the band. With flush
// set, the detector is asked for the rows it still holds.
TrovResult HalftoneStage::DetectEdgeAndPrepare(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                               const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                               int32_t convNum, int32_t* processed, int32_t flush) {
  if (bitmaps == nullptr || images == nullptr || areas == nullptr || areaNum < 1 || imageNum < 1) return TROV_ERR_PARAM;
  if (processed != nullptr) *processed = 1;
  // Taken before areas is redirected to the detector's copy, so the page's extent follows the
  // caller's band and not the rewritten one.
  const int32_t bandBottom = areas[0].band_rect.bottom;
  if (edgeDetector_.Active()) {
    // The detector rewrites the stage's copies of the band; the caller's records stay as they are.
    if (bitmapNum < imageNum) return TROV_ERR_PARAM;
    try {
      edgeAreas_.assign(areas, areas + areaNum);
      edgeBitmaps_.assign(bitmaps, bitmaps + bitmapNum);
      edgeImages_.assign(images, images + imageNum);
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    Profiler* profiler = records_ != nullptr ? records_->GetProfiler() : nullptr;
    if (profiler != nullptr) profiler->Mark(flush != 0 ? "DetectEdgeFlush \t In" : "DetectEdge \t In");
    TROV_RECT rows{};
    const TrovResult r =
        flush != 0 ? edgeDetector_.DetectEdgeFlush(&rows, edgeImages_.data(), imageNum, edgeAreas_.data(),
                                                   edgeBitmaps_.data())
                   : edgeDetector_.DetectEdge(edgeAreas_.data(), areaNum, imageNum, edgeBitmaps_.data(),
                                              edgeImages_.data(), workerCount_, &rows);
    if (profiler != nullptr) profiler->Mark(flush != 0 ? "DetectEdgeFlush \t out" : "DetectEdge \t out");
    if (r != TROV_OK) return r;
    if (rows.top == rows.bottom) {
      // A band held back still counts towards the page's extent.
      if (processed != nullptr) *processed = 0;
      largestBandBottom_ = std::max(largestBandBottom_, bandBottom);
      return TROV_OK;
    }
    // From here on the preparation steps see the rows the detector hands on, which may differ from
    // the band passed in.
    areas = edgeAreas_.data();
    bitmaps = edgeBitmaps_.data();
    images = edgeImages_.data();
  }
  // Buffers come first, then the reset of the last band's outputs, then the slices, which are cut
  // for those buffers. A failure here returns before the page's extent is updated.
  if (TrovResult r = PrepareBuffers(areas[0].band_rect, images[0].image_res_x, images[0].image_res_y, convNum);
      r != TROV_OK)
    return r;
  ResetBandOutputs();
  TrovResult result = PrepareSlices(areaNum, areas, bitmapNum, bitmaps, imageNum, images, convNum);
  // Zeroing the band size stops later steps from taking the half-prepared band for a usable one;
  // the extent below is still updated.
  if (result != TROV_OK) {
    outputWidth_ = 0;
    bufferLines_ = 0;
  }
  largestBandBottom_ = std::max(largestBandBottom_, bandBottom);
  return result;
}

TrovResult HalftoneStage::DetectEdgeFlush() {
  // Cleared before the early return, so a flush with nothing pending doesn't leave the previous
  // band's line counts to be read as new output.
  firstRows_.fill(-1);
  producedLines_.fill(0);
  if (!edgeDetector_.RowsPending() || records_ == nullptr) return TROV_OK;
  const int32_t count = edgeDetector_.ImageCount();
  // The detector must have been set up for the same number of images as the current page, because
  // that count sizes the copies made below.
  if (count != records_->imageNum) return TROV_ERR_PARAM;
  const AreaInfo area{};
  std::vector<BandBmpInfo2> bitmaps;
  std::vector<IMAGE_INFO> images;
  try {
    // A flush brings no new pixels, so the detector gets blank bitmap and area records along with
    // the page's image records.
    bitmaps.assign(static_cast<size_t>(count), BandBmpInfo2{});
    images.assign(records_->images.begin(), records_->images.begin() + count);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  int32_t processed = 0;
  if (TrovResult r = DetectEdgeAndPrepare(1, &area, count, bitmaps.data(), count, images.data(), PageConvCount(),
                                          &processed, 1);
      r != TROV_OK)
    return r;
  // If the detector releases no rows, no slices were prepared and ProcessBand must not run;
  // otherwise it runs here, as part of the flush.
  if (processed == 0) return TROV_OK;
  return ProcessBand();
}

void HalftoneStage::CopyLines(uint8_t* dst, int64_t dstOffset, int64_t dstStride, const uint8_t* src,
                              int64_t srcOffset, int64_t srcStride, int64_t len, int32_t count) {
  if (dst == nullptr || src == nullptr || dstOffset < 0 || srcOffset < 0 || len <= 0) return;
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(dst + dstOffset + i * dstStride, src + srcOffset + i * srcStride, static_cast<size_t>(len));
}

// Adds the source's set bits to the destination, so dots already there stay. The arguments follow
// the rules of CopyLines.
void HalftoneStage::OrLines(uint8_t* dst, int64_t dstOffset, int64_t dstStride, const uint8_t* src, int64_t srcOffset,
                            int64_t srcStride, int64_t len, int32_t count) {
  if (dst == nullptr || src == nullptr || dstOffset < 0 || srcOffset < 0 || len <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* d = dst + dstOffset + i * dstStride;
    const uint8_t* s = src + srcOffset + i * srcStride;
    int64_t k = 0;
    // Eight bytes at a time; the planes are byte arrays of any alignment. A conversion's plane
    // is blank outside its own columns: blank words leave the destination unread and unwritten.
    for (; k + 32 <= len; k += 32) {
      uint64_t b[4];
      std::memcpy(b, s + k, sizeof b);
      if ((b[0] | b[1] | b[2] | b[3]) == 0) continue;
      uint64_t a[4];
      std::memcpy(a, d + k, sizeof a);
      for (int w = 0; w < 4; ++w) a[w] |= b[w];
      std::memcpy(d + k, a, sizeof a);
    }
    // Takes the bytes left after the 32-byte blocks: a line of 70 bytes has two blocks, and the
    // last 6 come here.
    common::OrBytes(d + k, s + k, static_cast<size_t>(len - k));
  }
}

// Clears len bytes of each line; bytes between len and the stride keep their contents.
void HalftoneStage::ClearLines(uint8_t* dst, int64_t dstOffset, int64_t dstStride, int64_t len, int32_t count) {
  if (dst == nullptr || dstOffset < 0 || len <= 0) return;
  for (int32_t i = 0; i < count; ++i) std::memset(dst + dstOffset + i * dstStride, 0, static_cast<size_t>(len));
}

// Thread entry for one slice. The argument must be a SliceTask that outlives the thread, since the
// result is written back into it; read that result after the thread has been joined.
uint32_t HalftoneStage::SliceThreadProc(void* argument) {
  auto* task = static_cast<SliceTask*>(argument);
  task->result = task->stage->ProcessSlice(task->worker, task->firstRow, task->lock);
  return task->result;
}

} // namespace pipeline
