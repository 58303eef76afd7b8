// The engine API over this module's engine.
#include "EngineApi.h"

#include <algorithm>
#include <cstring>

#include "BandRuns.h"
#include "BandStages.h"
#include "HalftoneStage.h"
#include "HostHalftone.h"
#include "InkSet.h"
#include "JobStart.h"
#include "SeparationStage.h"

namespace halftone {

int32_t EngineApi::CopyMappedPlanes(uint8_t* const* outRows, int32_t* outOffset, int32_t* outSize,
                                    const uint8_t* const* inRows, int32_t width, int32_t n, int32_t offset,
                                    int32_t rows, int32_t inks, int32_t step) {
  if (outRows != nullptr && inRows != nullptr && inks > 0 && inks <= kEngineApiMaxInks) {
    for (int32_t i = 0; i < rows * inks; ++i) {
      uint8_t* out = outRows[i];
      if (out != nullptr && width > 0) std::memset(out, 0, static_cast<size_t>(width));
      // The row checked is the row read: the mapped plane of this ink in this row.
      const int32_t mapped = inkIndexMap_[i % inks];
      if (mapped < 0 || mapped >= inks) continue;
      const uint8_t* in = inRows[inks * (i / inks) + mapped];
      if (out == nullptr || in == nullptr || n <= 0 || offset < 0 || offset + n > width) continue;
      if (step == 1) {
        std::memcpy(out + offset, in, static_cast<size_t>(n));
      } else {
        for (int32_t k = 0; k < n; ++k) out[offset + k] = in[static_cast<size_t>(k) * step];
      }
    }
  }
  if (outOffset != nullptr) *outOffset = offset;
  if (outSize != nullptr) *outSize = n * rows * inks;
  return 0;
}

void EngineApi::SetInkIndexMap(const int32_t* map, int32_t count) {
  if (map == nullptr || count <= 0 || count > kEngineApiMaxInks) return;
  std::copy(map, map + count, inkIndexMap_);
}

namespace {

EngineOptionRecord EngineOption(const OptionSetting* option) {
  EngineOptionRecord o{};
  VEX_GetDefaultValue(&o);
  if (option == nullptr) return o;
  o.color_adj = option->color_adj;
  o.abwp_adj = option->abwp_adj;
  o.printer_id = option->printer_id;
  o.calib_table = option->calib_table;
  for (int32_t i = 0; i < kOptionDutyEntries; ++i) o.multi_duty[i] = std::max(option->multi_duty[i], 0);
  o.user_spec_color = option->user_spec_color;
  return o;
}

BandStages* StagesOf(const EngineInstance* instance) {
  return instance != nullptr ? static_cast<BandStages*>(instance->bandStages) : nullptr;
}

} // namespace

int32_t VexEngineApi::VEX_CPR_GetDefaultValue(OptionSetting* option) {
  EngineOptionRecord o{};
  const int32_t e = VEX_GetDefaultValue(&o);
  if (option == nullptr) return e;
  option->color_adj = o.color_adj;
  option->abwp_adj = o.abwp_adj;
  option->printer_id = o.printer_id;
  option->calib_table = o.calib_table;
  std::copy(o.multi_duty, o.multi_duty + kOptionDutyEntries, option->multi_duty);
  option->user_spec_color = nullptr;
  return e;
}

int32_t VexEngineApi::VEX_CPR_GetOutputColorOrderRough(int32_t id, uint8_t* out, const EngineCallbackSet* callbacks) {
  return VEX_GetOutputColorOrderRough(id, out, callbacks);
}

int32_t VexEngineApi::VEX_CPR_CreateInstanceEx(const ControllerImageRecord* image,
                                               const EngineHalftoneRecord* halftone, const OptionSetting* option,
                                               const EngineCallbackSet* callbacks, int32_t outputKind) {
  if (image == nullptr || halftone == nullptr) return kEngineRefused;
  const EngineImageRecord engineImage{image->input_type,    image->element_size, image->pixel_offset,
                                      image->intent_offset, image->h_size_max,   VEX_CPR_IMAGE_NOT_NORMALIZE};
  const EngineHalftoneRecord engineHalftone = *halftone;
  const EngineOptionRecord engineOption = EngineOption(option);
  EngineJobValues scratch{};
  const int32_t classes = image->intent_offset != 0 ? 2 : 1;
  const int32_t e = VEX_CreateInstanceEx(&instance_, &engineImage, &engineHalftone, &engineOption, callbacks,
                                         outputKind, classes, &scratch);
  if (engineIndex_ == 0) inkElement_ = image->element_size == 1 ? 1 : 2;
  jobSetting_ = VEX_CPR_JOB_SETTING{inkElement_, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
  return e;
}

int32_t VexEngineApi::VEX_CPR_DeleteInstance() {
  if (instance_ != nullptr) VEX_DeleteInstance(instance_);
  instance_ = nullptr;
  return 0;
}

int32_t VexEngineApi::VEX_CPR_StartJob() {
  const int32_t e = VEX_StartJob(instance_, &jobSetting_);
  // The second engine's general SLUT values are not built: without an instance it answers as
  // the fill would.
  if (engineIndex_ == 1 && instance_ == nullptr) return apicode::kSlutGeneralNoInstance;
  return e;
}

int32_t VexEngineApi::VEX_CPR_EndJob() { return instance_ == nullptr ? apicode::kEndJobNoInstance : 0; }

int32_t VexEngineApi::VEX_CPR_SetBRSFunc(const void* record) {
  if (record == nullptr) return kEngineRefused;
  if (instance_ == nullptr) return apicode::kBrsNoInstance;
  void* function = nullptr;
  std::memcpy(&function, record, sizeof function);
  if (instance_->outputKind != kOutputHostHalftone || function != nullptr) return apicode::kBrsRefused;
  return 0;
}

int32_t VexEngineApi::VEX_CPR_SetDataShiftFunc(const void* record) {
  if (record == nullptr) return kEngineRefused;
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr) return apicode::kDataShiftNoInstance;
  if (stages == nullptr || stages->halftone == nullptr || stages->halftone->dither == nullptr ||
      stages->halftone->dither->dataShift == nullptr)
    return apicode::kDataShiftRefused;
  DataShiftCallbacks copy{};
  std::memcpy(&copy, record, sizeof copy);
  DitherObject* dither = stages->halftone->dither;
  return InitDataShiftState(dither->dataShift, &copy, dither->inkSet) == 0 ? 0 : apicode::kDataShiftRefused;
}

int32_t VexEngineApi::VEX_CPR_StartPage() {
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr) return apicode::kStartPageNoInstance;
  if (stages == nullptr || StartPageHalftone(stages->halftone, stages->generator) != 0)
    return apicode::kStartPageFailed;
  return 0;
}

int32_t VexEngineApi::VEX_CPR_Halftone(uint8_t* const* outRows, int32_t* table, const uint8_t* const* inRows,
                                       const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset,
                                       int32_t vSize, int32_t vPosition) {
  if (instance_ == nullptr) return apicode::kHalftoneNoInstance;
  return RunHalftoneBand(StagesOf(instance_), outRows, table, inRows, intentRows, hSize, hOffset, vSize,
                         vPosition) == 0
             ? 0
             : apicode::kHalftoneFailed;
}

int32_t VexEngineApi::VEX_CPR_ConvertColor(void* const* outRows, int32_t* out1, int32_t* out2,
                                           const uint8_t* const* inRows, const uint8_t* const* intentRows,
                                           int32_t hSize, int32_t hOffset, int32_t vSize, int32_t vPosition) {
  if (instance_ == nullptr) return apicode::kConvertNoInstance;
  return RunConvertBand(StagesOf(instance_), outRows, out1, out2, inRows, intentRows, hSize, hOffset, vSize,
                        vPosition) == 0
             ? 0
             : apicode::kConvertFailed;
}

int32_t VexEngineApi::VEX_CPR_GetOutputColorOrder(uint8_t* out) {
  if (instance_ == nullptr || out == nullptr || instance_->inkSet == nullptr) return 0;
  const InkSet* set = instance_->inkSet;
  const int32_t count = std::min(set->outputOrderCount, kMaxInks);
  for (int32_t i = 0; i < count; ++i) {
    if (set->outputOrder[i] == 255) return 0;
    out[i] = static_cast<uint8_t>(set->outputOrder[i]);
  }
  return count;
}

int32_t VexEngineApi::VEX_CPR_GetOutputBufferSize(uint32_t* sizes, int32_t) {
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr || sizes == nullptr) return apicode::kOutBufNoInstance;
  const InkSet* set = instance_->inkSet;
  if (set == nullptr || set->outputOrderCount == 0 || stages == nullptr || stages->halftone == nullptr)
    return apicode::kOutBufNoInks;
  const int32_t bits = stages->halftone->bitsPerColor;
  for (int32_t i = 0; i < std::min(set->outputOrderCount, kMaxInks); ++i) {
    const int64_t perByte = bits > 0 && bits <= 8 ? 8 / bits : 0;
    const int64_t size = perByte > 0 ? (stages->halftone->width + perByte - 1) / perByte : 0;
    if (size == 0) return apicode::kOutBufZero;
    sizes[i] = static_cast<uint32_t>(size);
  }
  return 0;
}

int32_t VexEngineApi::VEX_CPR_GetInkBufferSize(uint32_t* size) {
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr || size == nullptr) return apicode::kInkBufNoInstance;
  const int32_t inks = instance_->inkSet != nullptr ? instance_->inkSet->outputOrderCount : 0;
  const int32_t sample = stages != nullptr ? GetSeparationSampleSize(stages->separation) : 0;
  if (inks * sample == 0) return apicode::kInkBufZero;
  *size = static_cast<uint32_t>(inks * sample);
  return 0;
}

int32_t VexEngineApi::VEX_CPR_GetDotCount(uint32_t* out, int32_t, int32_t) {
  if (out != nullptr) out[0] = 0;
  return apicode::kDotCountNotSupported;
}

int32_t VexEngineApi::VEX_CPR_GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                             int32_t count) {
  if (instance_ == nullptr) return apicode::kDoubleGammaNoInstance;
  const auto* processing = static_cast<const BandProcessing*>(instance_->bandProcessing);
  if (processing == nullptr || processing->classCount == 0) return apicode::kDoubleGammaNoClass;
  InkDoubleGammas values{};
  const int32_t e = ComputeDoubleGamma(processing, StagesOf(instance_), instance_->inkSet, 255, lut0, lut255, values);
  const int32_t n = std::clamp(count, 0, kMaxInks);
  if (sml0 != nullptr) std::copy(values.sml0, values.sml0 + n, sml0);
  if (sml255 != nullptr) std::copy(values.sml255, values.sml255 + n, sml255);
  return e;
}

int32_t VexEngineApi::VEX_CPR_SetValue(int32_t kind, const void* data) { return VEX_SetValue(instance_, kind, data); }

int32_t VexEngineApi::GetDetailError(int32_t* out) {
  if (out != nullptr) *out = 0;
  return 0;
}

int32_t VexEngineApi::VEX_CPR_GetSlut(void** package, int32_t*) {
  if (instance_ == nullptr) return apicode::kSlutNoInstance;
  if (package == nullptr) return apicode::kSlutNullPointer;
  // The SLUT package is not built by this engine's job start yet.
  return apicode::kSlutNoPackage;
}

int32_t VexEngineApi::VEX_CPR_GetColorConvertData(uint8_t* out, const uint8_t* colour,
                                                  const ControllerImageRecord* image) {
  if (out == nullptr || colour == nullptr || instance_ == nullptr) return apicode::kColorDataNoInstance;
  if (instance_->outputKind != kOutputHostHalftone && instance_->outputKind != kOutputSlut)
    return apicode::kColorDataKind;
  const int32_t input = image != nullptr ? image->input_type : instance_->image.input_type;
  if (input != 3 && input != 4) return apicode::kColorDataInput;
  if (instance_->inkSet == nullptr || instance_->inkSet->outputOrderCount == 0) return apicode::kColorDataInkSet;
  if (instance_->classCount < 1) return apicode::kColorDataClass;
  // The colour value conversions are not built in the engine yet.
  return apicode::kColorDataStages;
}

} // namespace halftone
