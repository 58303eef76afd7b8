// The controller's initialisation: record copies, ink sets, resources, engines and geometry.
#include "HalftoneController.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "EngineCallbacks.h"
#include "common/TraceFile.h"

namespace halftone {
namespace {

// Every controller of the process writes the one error log: one lock for all of them.
std::mutex& ErrorLogLock() {
  static std::mutex lock;
  return lock;
}

constexpr int32_t kValuePrinterInks = 786, kValueSourceInks = 518, kValueHtOutputInks = 1596,
                  kValueHtInputInks = 1595, kValueRgbSet = 517, kValueCmykSet = 516, kValuePrintMode = 258,
                  kValueResourcePath = 264, kValueFolder = 1042, kValueHtType = 1536, kValueMedia = 1559,
                  kValueStackMedia = 1641, kValueHRes = 1566, kValueVRes = 1567, kValueBits = 1568,
                  kValueOutputType = 1569, kValueInputCmyk = 1573, kValueInputRgb4 = 1574, kValueInputRgb = 1575,
                  kValueInputOther = 1577, kValueInkOrder = 1626, kValuePlaneTuples = 1655, kValueSampleSize = 1646;
constexpr int32_t kAttributeChannel = 3;
constexpr int32_t kDataTypeInkPlanes = 3;
constexpr int32_t kDataTypeDirect = 8;

bool ReadList(const InitRecord& record, int32_t id, CodeList& out) {
  const InitValue v = FindInitValue(record, static_cast<uint32_t>(id));
  if (!v.Present()) return false;
  out = CodeList{};
  // Lists hold at most 20 codes; longer values are cut at the list's end.
  out.count = v.count < kMaxListCodes ? v.count : kMaxListCodes;
  for (int32_t i = 0; i < out.count; ++i) out.codes[i] = static_cast<int32_t>(v.At(i));
  return true;
}

std::string ReadText(const InitRecord& record, int32_t id) {
  const InitValue v = FindInitValue(record, static_cast<uint32_t>(id));
  if (!v.Present()) return {};
  const auto* bytes = static_cast<const char*>(v.data);
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(v.ByteSize())));
}

} // namespace

int32_t CodeList::Find(int32_t code) const {
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] == code) return i;
  return -1;
}

HalftoneController::~HalftoneController() {
  DestroyEngines();
  DeleteResource();
}

void HalftoneController::ErrorLog(const char* text) {
  std::snprintf(message_, sizeof message_, "%s", text);
  if (log_ != nullptr) WriteErrorLog(log_->error_log_path, log_->last_error, text, &ErrorLogLock());
}

void HalftoneController::CreateEngines() {
  for (int32_t i = 0; i < 2; ++i) {
    if (!enabled_[i] || engines_[i]) continue;
    engines_[i] = factory_ != nullptr ? factory_() : std::unique_ptr<EngineApi>(new (std::nothrow) VexEngineApi());
    if (!engines_[i]) continue;
    engines_[i]->SetLogger(nullptr);
    engines_[i]->SetEngineIndex(i);
  }
}

void HalftoneController::DestroyEngines() {
  EndEngineJobs();
  for (auto& engine : engines_) {
    if (!engine) continue;
    engine->VEX_CPR_DeleteInstance();
    engine.reset();
  }
}

void HalftoneController::DeleteResource() { resources_.reset(); }

TrovResult HalftoneController::FetchInkSets() {
  if (Image() == nullptr) return kInternalError;
  attributePlane_ = record_.attributeImage != 0 || record_.attrPlaneForce != 0;
  for (int32_t i = 0; i < Image()->data_ch_num && Image()->p_data_ch_code != nullptr; ++i)
    attributePlane_ = attributePlane_ || Image()->p_data_ch_code[i] == kAttributeChannel;
  if (!ReadList(record_, kValuePrinterInks, printerInks_)) {
    ErrorLog("HT: GetValue(INKSET_ALL(prt)) inkcode can't get\n");
    return TROV_ERR_PMI;
  }
  if (!ReadList(record_, kValueSourceInks, sourceInks_)) {
    ErrorLog("HT: GetValue(INKSET_ALL(src)) inkcode can't get\n");
    return TROV_ERR_PMI;
  }
  if (!ReadList(record_, kValueHtOutputInks, htOutputInks_)) htOutputInks_ = printerInks_;
  if (!ReadList(record_, kValueHtInputInks, htInputInks_)) htInputInks_ = sourceInks_;
  const int32_t type = Image()->data_type;
  if (type == 1) {
    if (!ReadList(record_, kValueRgbSet, inputChannels_)) {
      ErrorLog("HT: GetValue(RGBSET_ALL) inkcode can't get\n");
      return TROV_ERR_PMI;
    }
    CodeList kept;
    for (int32_t i = 0; i < inputChannels_.count; ++i)
      if (inputChannels_.codes[i] != kAttributeChannel) kept.codes[kept.count++] = inputChannels_.codes[i];
    inputChannels_ = kept;
  } else if (type == 2) {
    if (!ReadList(record_, kValueCmykSet, inputChannels_)) {
      ErrorLog("HT: GetValue(CMYKSET_ALL) inkcode can't get\n");
      return TROV_ERR_PMI;
    }
  } else {
    inputChannels_ = htInputInks_;
  }
  return TROV_OK;
}

TrovResult HalftoneController::InitializeResources() {
  const InitValue mode = FindInitValue(record_, kValuePrintMode);
  if (!mode.Present()) return TROV_ERR_PARAM;
  folder_ = ReadText(record_, kValueFolder);
  resourcePath_ = ReadText(record_, kValueResourcePath);
  resources_.reset(new (std::nothrow) ResourceManager());
  if (!resources_) return TROV_ERR_MEMORY;
  const TrovResult result = resources_->Init(mode.FirstInt(), resourcePath_.c_str(), folder_.c_str(), record_);
  if (result != TROV_OK) {
    ErrorLog("HT: resource initialize error\n");
    resources_.reset();
  }
  return result;
}

TrovResult HalftoneController::SetupEngineRecords(ControllerImageRecord& image, EngineHalftoneRecord& halftone,
                                                  int32_t& scale, int32_t& bits) const {
  const IMAGE_INFO* info = Image();
  if (info == nullptr || record_.conversion == nullptr) return TROV_ERR_PARAM;
  const int32_t channels = info->data_ch_num;
  if (channels < 1 || channels > 16) return TROV_ERR_PARAM_OUTRANGE;
  // Input type by data type and channel count.
  int32_t inputId = 0;
  switch (info->data_type) {
  case 1: case -1: inputId = channels == 3 ? kValueInputRgb : channels == 4 ? kValueInputRgb4 : -1; break;
  case 2: case -2: inputId = channels == 4 || channels == 5 ? kValueInputCmyk : -1; break;
  case 3: case -3: case 7: case 8: inputId = kValueInputOther; break;
  case 4: case -4: inputId = 0; break;
  default: inputId = -1;
  }
  if (inputId < 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  int32_t inputType = 0;
  if (inputId > 0) {
    const InitValue v = FindInitValue(record_, static_cast<uint32_t>(inputId));
    if (!v.Present()) return TROV_ERR_PARAM;
    inputType = v.FirstInt();
  }
  const int32_t hRes = FindInitValue(record_, kValueHRes).FirstInt();
  const int32_t vRes = FindInitValue(record_, kValueVRes).FirstInt();
  const InitValue htType = FindInitValue(record_, kValueHtType);
  const InitValue bitValue = FindInitValue(record_, kValueBits);
  if (!htType.Present() || !bitValue.Present()) return TROV_ERR_PARAM;

  image.input_type = inputType;
  image.pixel_offset = info->data_type == kDataTypeDirect ? 1 : info->bytes_for_next_pixel;
  image.element_size = 1;
  image.intent_offset = attributePlane_ ? 1 : 0;
  image.h_size_max = info->image_size_x;

  const InitValue outputType = FindInitValue(record_, kValueOutputType);
  if (outputType.Present()) halftone.output_type = outputType.FirstInt();
  const InitValue media = FindInitValue(record_, kValueMedia);
  if (media.Present()) halftone.media_type = media.FirstInt();
  const InitValue stackMedia = FindInitValue(record_, kValueStackMedia);
  if (record_.stackFlag != 0 && stackMedia.Present()) halftone.media_type = stackMedia.FirstInt();
  halftone.intent_type = record_.conversion->color_reproduction;
  halftone.cm_sub_type = record_.cmmSubtypeProper;
  halftone.ht_type = htType.FirstInt();
  halftone.h_resolution = hRes;
  halftone.v_resolution = vRes;
  halftone.bit_per_color = bitValue.FirstInt();
  halftone.ht_sub_type = 0;
  halftone.v_expansion = 1;
  if (mode_ == kModeConvert || mode_ == kModeConvertOnly) {
    halftone.h_expansion = 1;
    scale = 100;
    bits = 8;
  } else {
    if (info->image_res_x < 1) return TROV_ERR_PARAM_OUTRANGE;
    const int32_t r = static_cast<int32_t>(static_cast<int64_t>(hRes) * 10 / info->image_res_x);
    if (r < 10 && r != 5) return TROV_ERR_PARAM_OUTRANGE;
    scale = r * 10;
    halftone.h_expansion = 1;
    if (r == 5 || r == 10 || r == 20 || r == 40 || r == 80) {
      halftone.h_expansion = r == 5 ? kHalfExpansion : r / 10;
      scale = 100;
    }
    const int64_t scaled = static_cast<int64_t>(scale) * image.h_size_max / 100;
    if (scaled > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
    image.h_size_max = static_cast<int32_t>(scaled);
    bits = halftone.bit_per_color;
  }
  if (halftone.h_expansion == kHalfExpansion && image.h_size_max % 2 != 0) ++image.h_size_max;
  return TROV_OK;
}

TrovResult HalftoneController::CreateEngineInstances() {
  CreateEngines();
  for (int32_t i = 0; i < 2; ++i) {
    if (!enabled_[i] || !engines_[i]) continue;
    const int32_t e = engines_[i]->VEX_CPR_CreateInstanceEx(&image_, &halftone_, &options_[i], &callbacks_, i + 1);
    if (e != 0) {
      char text[128];
      std::snprintf(text, sizeof text, "HT: Halftone Module Initialize Error(%d:%d)\n", e, 0);
      ErrorLog(text);
      return EngineFailure(e);
    }
  }
  return TROV_OK;
}

TrovResult HalftoneController::StartEngineJobs() {
  TrovResult result = TROV_OK;
  for (int32_t i = 0; i < 2; ++i) {
    if (!engines_[i]) continue;
    const int32_t e = engines_[i]->VEX_CPR_StartJob();
    if (e != 0) {
      char text[128];
      std::snprintf(text, sizeof text, "HT: Halftone Module StartJob Error(%d:%d)\n", e, 0);
      ErrorLog(text);
      result = EngineFailure(e);
    } else {
      jobStarted_[i] = 1;
    }
  }
  return result;
}

TrovResult HalftoneController::EndEngineJobs() {
  TrovResult result = TROV_OK;
  for (int32_t i = 0; i < 2; ++i) {
    if (!engines_[i] || jobStarted_[i] == 0) continue;
    const int32_t e = engines_[i]->VEX_CPR_EndJob();
    if (e == 0) {
      jobStarted_[i] = 0;
    } else {
      char text[128];
      std::snprintf(text, sizeof text, "HT: Halftone Module EndJob Error(%d:%d)\n", e, 0);
      ErrorLog(text);
      result = EngineFailure(e);
    }
  }
  return result;
}

TrovResult HalftoneController::PublishOutputOrder() {
  for (auto& engine : engines_) {
    if (!engine) continue;
    uint8_t order[kMaxListCodes] = {};
    const int32_t count = engine->VEX_CPR_GetOutputColorOrder(order);
    // The controller keeps 16 order bytes: a longer order is cut there.
    inkOrderCount = count < 16 ? count : 16;
    std::memcpy(inkOrder, order, static_cast<size_t>(inkOrderCount));
    if (record_.setValue != nullptr)
      record_.setValue(record_.storeContext, kValueInkOrder, inkOrder, inkOrderCount);
  }
  return TROV_OK;
}

TrovResult HalftoneController::ComputeGeometry() {
  const IMAGE_INFO* info = Image();
  width_ = info->image_size_x;
  channelCount_ = info->data_ch_num;
  mappedCount_ = channelCount_;
  for (int32_t i = 0; i < channelCount_ && i < 16; ++i)
    channelCodes_[i] = info->p_data_ch_code != nullptr ? info->p_data_ch_code[i] : 0;
  outputInkCount = htOutputInks_.count > 0 ? htOutputInks_.count : printerInks_.count;
  halfWidth_ = halftone_.h_expansion == kHalfExpansion;
  const int64_t w = halfWidth_ ? (width_ + 1) / 2 * 2 : width_;
  const int64_t p = info->bytes_for_next_pixel;
  if (p < 1 || channelCount_ < 1) return TROV_ERR_PARAM;
  const int64_t rowBytes = p < channelCount_ ? w * mappedCount_ * p : w * mappedCount_ * p / channelCount_;
  interleaved_ = p >= channelCount_;
  gathered = 0;
  int64_t h = 0;
  const int64_t product = static_cast<int64_t>(halftone_.h_expansion) * scale_;
  if (halftone_.h_expansion == kHalfExpansion || product == kHalfExpansion) {
    h = (width_ + 1) / 2;
  } else if (product >= 0) {
    h = width_ * product / 100;
  }
  int64_t perInk = (bits_ * h + 7) / 8;
  if (bits_ < 8) perInk = (perInk + 3) / 4 * 4;
  const int64_t all = perInk * outputInkCount;
  if (rowBytes > INT32_MAX || all > INT32_MAX) return TROV_ERR_MEMORY;
  inputRowBytes_ = static_cast<int32_t>(rowBytes);
  outputRowBytesPerInk = static_cast<int32_t>(perInk);
  outputRowBytes = static_cast<int32_t>(all);
  // The controller's own horizontal maps, for scales the engine does not express.
  return BuildRowMaps(maps_, scale_, width_, static_cast<int32_t>(p), image_.h_size_max);
}

TrovResult HalftoneController::CopyConversion() {
  const TROV_CONVERT_INFO* conv = record_.conversion;
  if (conv == nullptr) return TROV_ERR_PARAM;
  convIndex_ = record_.convIndex;
  colorReproduction_ = conv->color_reproduction;
  imageIndex_ = conv->image_index;
  conversionInks_ = CodeList{};
  conversionInks_.count = conv->out_ink_num;
  for (int32_t i = 0; i < conv->out_ink_num; ++i)
    conversionInks_.codes[i] = conv->p_out_ink_code != nullptr ? conv->p_out_ink_code[i] : 0;
  for (int32_t j = 0; j < conversionInks_.count; ++j) {
    outputSlot_[j] = htOutputInks_.Find(conversionInks_.codes[j]);
    inputSlot_[j] = htInputInks_.Find(conversionInks_.codes[j]);
    if (outputSlot_[j] < 0 || inputSlot_[j] < 0) return TROV_ERR_PARAM;
  }
  int32_t map[kMaxListCodes] = {};
  for (int32_t i = 0; i < printerInks_.count; ++i) {
    const int32_t k = sourceInks_.Find(printerInks_.codes[i]);
    map[i] = k < 0 ? 0 : k;
  }
  if (engines_[0]) engines_[0]->SetInkIndexMap(map, printerInks_.count);
  return TROV_OK;
}

TrovResult HalftoneController::InitializeController(const HTIF_INIT_PARAM* initParam) {
  if (initParam == nullptr) return TROV_ERR_PARAM;
  mode_ = initParam->ht_mode;
  rowsPerStep = kRowsPerStep;
  log_ = initParam->log;
  if (const TrovResult copied = copies_.Copy(*initParam); copied != TROV_OK) return copied;
  param_ = copies_.Param();
  record_ = CopyInitParam(&param_);

  uint32_t need = 1;
  CheckReInit(record_, &need);
  if (need == 0 && resources_) need = static_cast<uint32_t>(resources_->ReInitCheck(record_));
  if (need != 0) {
    if (engines_[0] || engines_[1]) DestroyEngines();
    if (resources_) {
      DeleteResource();
      if (initParam->p_new_page_flag != nullptr && *initParam->p_new_page_flag != 0 && record_.setValue != nullptr)
        for (int32_t id : {1662, 1663, 1664}) record_.setValue(record_.storeContext, id, nullptr, 0);
      if (initParam->p_new_page_flag != nullptr) *initParam->p_new_page_flag = 0;
    }
  }
  if (record_.getValue == nullptr || record_.valueContext == nullptr) return TROV_ERR_PARAM;
  if (const TrovResult r = FetchInkSets(); r != TROV_OK) return r;
  if (!resources_)
    if (const TrovResult r = InitializeResources(); r != TROV_OK) return r;

  const bool missing = (enabled_[0] && !engines_[0]) || (enabled_[1] && !engines_[1]);
  if (missing) {
    if (const TrovResult r = SetupEngineRecords(image_, halftone_, scale_, bits_); r != TROV_OK) {
      ErrorLog(r == TROV_ERR_PARAM_NOT_SUPPORT ? "HT: input type error\n" : "HT: input resolution error\n");
      return r;
    }
    CreateEngines();
    for (int32_t i = 1; i >= 0; --i) {
      if (!engines_[i]) continue;
      const int32_t e = engines_[i]->VEX_CPR_GetDefaultValue(&options_[i]);
      if (e != 0) {
        ErrorLog(i == 0 ? "HT: Can't get default value\n" : "HT: Can't get default value SLUT\n");
        return EngineFailure(e);
      }
    }
    callbacks_ = MakeEngineCallbackSet(resources_.get());
    const InitValue sample = FindInitValue(record_, kValueSampleSize);
    if (engines_[0] && sample.Present()) engines_[0]->SetInkElement(sample.FirstInt());
    if (const TrovResult r = CreateEngineInstances(); r != TROV_OK) return r;
    if (const TrovResult r = StartEngineJobs(); r != TROV_OK) return r;
    PublishOutputOrder();
  }
  if (const TrovResult r = ComputeGeometry(); r != TROV_OK) return r;
  if (record_.DataType() == kDataTypeDirect) {
    DestroyEngines();
    DeleteResource();
    return TROV_OK;
  }
  if (const TrovResult r = CopyConversion(); r != TROV_OK) return r;
  // The plane mask: tuples of four i32, counted from the value's bytes.
  if (record_.code18Images.empty()) {
    planeMask_.Reset();
    return TROV_OK;
  }
  const InitValue tuples = FindInitValue(record_, kValuePlaneTuples);
  const int64_t count = tuples.ByteSize() / 16;
  if (count < 1) return TROV_OK;
  return planeMask_.Setup(static_cast<const int32_t*>(tuples.data), static_cast<int32_t>(count), record_.code18Images,
                          record_.convIndex, FindInitValue(record_, kValueBits).FirstInt(), width_, 2,
                          FindInitValue(record_, kValueHRes).FirstInt(), Image()->image_res_x);
}

TrovResult HalftoneController::CheckReInit(const InitRecord& record, uint32_t* need) {
  if (need == nullptr) return TROV_ERR_PARAM;
  *need = 1;
  if (record.image == nullptr || record.conversion == nullptr || (!engines_[0] && !engines_[1])) return TROV_OK;
  // The records the new settings give, against those the engines run with.
  HalftoneController& self = *this;
  const InitRecord kept = record_;
  self.record_ = record;
  ControllerImageRecord image = image_;
  EngineHalftoneRecord halftone = halftone_;
  int32_t scale = 0, bits = 0;
  const TrovResult r = SetupEngineRecords(image, halftone, scale, bits);
  const std::string folder = ReadText(record, kValueFolder);
  self.record_ = kept;
  if (r != TROV_OK) return TROV_OK;
  if (std::memcmp(&image, &image_, sizeof image) != 0 || std::memcmp(&halftone, &halftone_, sizeof halftone) != 0)
    return TROV_OK;
  if (folder != folder_) return TROV_OK;
  *need = 0;
  return TROV_OK;
}

TrovResult HalftoneController::GetColorConvertData(uint8_t* out, const void* colour) {
  EngineApi* engine = engines_[1] ? engines_[1].get() : engines_[0].get();
  if (engine == nullptr) return TROV_OK;
  uint8_t converted[kMaxListCodes] = {};
  if (engine->VEX_CPR_GetColorConvertData(converted, static_cast<const uint8_t*>(colour), &image_) != 0)
    return kInternalError;
  if (out == nullptr) return TROV_ERR_PARAM;
  CodeList compact;
  for (int32_t i = 0; i < htInputInks_.count && i < sourceInks_.count; ++i)
    if (sourceInks_.codes[i] >= 0) compact.codes[compact.count++] = sourceInks_.codes[i];
  for (int32_t j = 0; j < htInputInks_.count; ++j) {
    const int32_t k = compact.Find(htInputInks_.codes[j]);
    if (k >= 0) out[k] = converted[j];
  }
  return TROV_OK;
}

TrovResult HalftoneController::GetDoubleGammaValues(int32_t count, int32_t* dg0, int32_t* dg255) {
  if (dg0 == nullptr || dg255 == nullptr) return TROV_ERR_PARAM;
  int32_t lut0 = 0, lut255 = 0;
  return GetDoubleGammaOrg(&lut0, &lut255, dg0, dg255, count);
}

TrovResult HalftoneController::GetDoubleGammaOrg(int32_t* lut0, int32_t* lut255, int32_t* dg0, int32_t* dg255,
                                                 int32_t count) {
  if (lut0 == nullptr || lut255 == nullptr || dg0 == nullptr || dg255 == nullptr) return TROV_ERR_PARAM;
  EngineApi* engine = engines_[1] ? engines_[1].get() : engines_[0].get();
  if (engine == nullptr) return TROV_ERR_PARAM;
  int32_t sml0[kMaxListCodes] = {}, sml255[kMaxListCodes] = {};
  const int32_t e = engine->VEX_CPR_GetDoubleGamma(lut0, lut255, sml0, sml255, outputInkCount);
  const int32_t n = count < 0 ? 0 : (count > kMaxListCodes ? kMaxListCodes : count);
  std::memcpy(dg0, sml0, sizeof(int32_t) * n);
  std::memcpy(dg255, sml255, sizeof(int32_t) * n);
  // An engine failure is a failure whatever values it left behind.
  return e != 0 ? EngineFailure(e) : TROV_OK;
}

} // namespace halftone
