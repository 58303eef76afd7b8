#include "ColorConvertData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "HalftoneValueIds.h"
#include "common/ToneLutBuilder.h"

namespace halftone {
namespace {

constexpr int32_t kRecordBytes = static_cast<int32_t>(sizeof(ConvertCacheRecord));

int32_t* CopyInts(const int32_t* values, int32_t count) {
  auto* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(count > 0 ? count : 1)));
  if (list != nullptr && count > 0) std::memcpy(list, values, sizeof(int32_t) * static_cast<size_t>(count));
  return list;
}

void FreeList(int32_t*& list) {
  std::free(list);
  list = nullptr;
}

} // namespace

ColorConvertData::ColorConvertData(const InitRecord& record, ResourceSource* source,
                                   const ColorConverterCalls* converter)
    : init_(record), source_(source), converter_(converter), calibCopy_(CalibrationPrefix(record)) {
  multiDuty_.fill(kDutyFull);
}

ColorConvertData::~ColorConvertData() {
  if (!attached_ || init_.setValue == nullptr) return;
  if (ConvertCacheRecord* record = CacheRecord()) {
    ReleaseConvertCache(record);
    init_.setValue(init_.storeContext, valueid::kConvertCache, nullptr, 0);
  }
}

void ColorConvertData::SetOutputInks(int32_t count, const uint8_t* codes, const int32_t* dg0, const int32_t* dg255) {
  outputInkCount_ = std::clamp(count, 0, kMaxConvertInks);
  for (int32_t i = 0; i < outputInkCount_; ++i) {
    outputInkCodes_[i] = codes != nullptr ? codes[i] : 0;
    dg0_[i] = dg0 != nullptr ? dg0[i] : 0;
    dg255_[i] = dg255 != nullptr ? dg255[i] : 0;
  }
}

void ColorConvertData::SetMultiDuty(int32_t count, const int32_t* values) {
  if (values != nullptr && count > 0) {
    outputInkCount_ = std::min(count, kMaxConvertInks);
    for (int32_t i = 0; i < outputInkCount_; ++i) multiDuty_[i] = values[i];
  } else {
    multiDuty_.fill(kDutyFull);
  }
}

ConvertCacheRecord* ColorConvertData::CacheRecord() const {
  const InitValue value = FindInitValue(init_, valueid::kConvertCache);
  if (value.ByteSize() != kRecordBytes) return nullptr;
  return static_cast<ConvertCacheRecord*>(const_cast<void*>(value.data));
}

void ColorConvertData::FillCacheHeader(ConvertCacheRecord& record) const {
  record.zero = 0;
  record.ink_limit_percent = InkLimitPercent(init_);
  record.value1613 = FindInitValue(init_, valueid::kCalibration1613).FirstInt();
  record.entry_count = 0;
  const CalibrationData calibration = LocateCalibration(init_);
  record.calibration = calibration.data;
  record.calibration_length = calibration.length;
}

void ColorConvertData::StoreRecord(const ConvertCacheRecord& record) const {
  // Stored from a copy: the store may move its bytes while it takes the new ones.
  ConvertCacheRecord copy;
  std::memcpy(&copy, &record, sizeof copy);
  init_.setValue(init_.storeContext, valueid::kConvertCache, &copy, kRecordBytes);
}

ConvertCacheRecord* ColorConvertData::EnsureCacheRecord() {
  if (ConvertCacheRecord* record = CacheRecord()) {
    attached_ = true;
    return record;
  }
  if (init_.setValue == nullptr) return nullptr;
  ConvertCacheRecord fresh;
  std::memset(&fresh, 0, sizeof fresh);
  FillCacheHeader(fresh);
  StoreRecord(fresh);
  ConvertCacheRecord* record = CacheRecord();
  if (record != nullptr) attached_ = true;
  return record;
}

TrovResult ColorConvertData::FillConvertParam(ConvertParam& param) const {
  if (HasLimitOrLayers(init_)) {
    if (outputInkCount_ == 0) return TROV_ERR_INTERNAL;
    int32_t codes[kMaxConvertInks];
    for (int32_t i = 0; i < outputInkCount_; ++i) codes[i] = outputInkCodes_[i];
    FreeList(param.ink_codes);
    FreeList(param.duty_values);
    FreeList(param.dg0);
    FreeList(param.dg255);
    param.ink_code_count = param.duty_count = 0;
    param.ink_codes = CopyInts(codes, outputInkCount_);
    param.duty_values = CopyInts(multiDuty_.data(), outputInkCount_);
    param.dg0 = CopyInts(dg0_.data(), outputInkCount_);
    param.dg255 = CopyInts(dg255_.data(), outputInkCount_);
    if (param.ink_codes == nullptr || param.duty_values == nullptr || param.dg0 == nullptr || param.dg255 == nullptr)
      return TROV_ERR_MEMORY;
    param.ink_code_count = param.duty_count = outputInkCount_;
    param.reserved0 = 0;
    param.reserved1 = 0;
  }
  if (const InitValue v = FindInitValue(init_, valueid::kConvertIds1616); v.Present()) param.value1616 = v.FirstInt();
  if (const InitValue v = FindInitValue(init_, valueid::kConvert1619); v.Present()) param.value1619 = v.FirstInt();
  return TROV_OK;
}

TrovResult ColorConvertData::BuildColorConvertData(ConvertCacheEntry& entry, const uint8_t* raw, uint32_t rawSize,
                                                   const ConvertParam& param, const CalibrationData& calibration) {
  if (rawSize == 0 || raw == nullptr || rawSize > INT32_MAX) return TROV_ERR_PARAM;
  if (!HasConverter(converter_)) return TROV_ERR_PARAM_NOT_SUPPORT;
  const ColorConverterCalls& cc = *converter_;
  ColorConvertContext* ctx = nullptr;
  if (cc.createContext(&ctx) != TROV_OK || ctx == nullptr) return TROV_ERR_MEMORY;
  auto fail = [&](TrovResult code) {
    cc.destroyConverter(ctx);
    cc.destroyContext(ctx);
    return code;
  };
  if (const int32_t e = cc.createConverter(ctx, static_cast<int32_t>(rawSize), raw); e != 0)
    return fail(cc.mapConverterError(e));
  if (toneLutBuilder_ != nullptr) {
    const InitValue out = FindInitValue(init_, valueid::kHalftoneOutInks);
    const InitValue order = FindInitValue(init_, valueid::kOutputInkOrder);
    if (out.Present() && order.Present() && out.count == order.count) {
      std::vector<int32_t> codes(static_cast<size_t>(out.count));
      std::vector<uint8_t> colours(static_cast<size_t>(out.count));
      for (int32_t i = 0; i < out.count; ++i) {
        codes[i] = static_cast<int32_t>(out.At(i));
        colours[i] = static_cast<uint8_t>(order.At(i));
      }
      if (const TrovResult r = cc.setInkCodePairs(ctx, out.count, codes.data(), colours.data()); r != TROV_OK)
        return fail(r);
    }
    if (const TrovResult r = cc.setInkCount(ctx, param.ink_code_count); r != TROV_OK) return fail(r);
    if (const TrovResult r = cc.setConverterParam(ctx, kConverterParamToneBuilder, 4, toneLutBuilder_); r != TROV_OK)
      return fail(r);
  }
  if (withCalibration_ != 0 && calibration.data != nullptr) {
    if (const TrovResult r = cc.setConverterParam(ctx, kConverterParamCalibration, calibration.length, calibration.data);
        r != TROV_OK)
      return fail(r);
  }
  uint32_t size = 0;
  if (const TrovResult r = cc.getConvertedData(ctx, &size, nullptr); r != TROV_OK) return fail(r);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return fail(TROV_ERR_MEMORY);
  if (const TrovResult r = cc.getConvertedData(ctx, &size, block); r != TROV_OK || size > INT32_MAX) {
    std::free(block);
    return fail(r != TROV_OK ? r : TROV_ERR_INTERNAL);
  }
  std::free(entry.data);
  entry.data = block;
  entry.size = static_cast<int32_t>(size);
  cc.destroyConverter(ctx);
  cc.destroyContext(ctx);
  return TROV_OK;
}

uint8_t* ColorConvertData::ReadConvertedResource(int32_t tag, int32_t id, uint32_t* size) {
  if (size == nullptr || source_ == nullptr) return nullptr;
  ConvertCacheRecord* record = EnsureCacheRecord();
  if (record == nullptr) return nullptr;
  *size = 0;
  const int32_t cached = std::clamp(record->entry_count, 0, kConvertCacheEntries);
  for (int32_t i = 0; i < cached; ++i) {
    const ConvertCacheEntry& entry = record->entries[i];
    if (entry.id == id && entry.data != nullptr) {
      *size = static_cast<uint32_t>(entry.size);
      return static_cast<uint8_t*>(entry.data);
    }
  }
  uint32_t rawSize = 0;
  uint8_t* raw = source_->Read(tag, id, &rawSize);
  if (raw == nullptr || rawSize == 0) {
    source_->Free(raw);
    return nullptr;
  }
  uint8_t* answer = raw;
  uint32_t answerSize = rawSize;
  const bool listed = IsIdInList(init_, id, valueid::kConvertIds1616) || IsIdInList(init_, id, valueid::kConvertIds1617) ||
                      IsIdInList(init_, id, valueid::kConvertIds1618);
  withCalibration_ = listed && CalibrationRequested(init_) ? 1 : 0;
  int32_t others = 0;
  if (listed) CountListedCodes(init_, &others);
  if (listed && !(withCalibration_ == 0 && others == 0 && InkLimitPercent(init_) < 0)) {
    if (FillConvertParam(record->param) != TROV_OK) {
      source_->Free(raw);
      return nullptr;
    }
    // Value 1612 may have been stored again since the record was made.
    const CalibrationData calibration = LocateCalibration(init_);
    record->calibration = calibration.data;
    record->calibration_length = calibration.length;
    ConvertCacheEntry built{};
    const bool roomLeft = cached < kConvertCacheEntries;
    ConvertCacheEntry& entry = roomLeft ? record->entries[cached] : built;
    if (roomLeft) {
      std::free(entry.data);
      entry = {};
    }
    if (BuildColorConvertData(entry, raw, rawSize, record->param, calibration) != TROV_OK) {
      std::free(entry.data);
      entry = {};
      source_->Free(raw);
      return nullptr;
    }
    entry.id = id;
    answer = static_cast<uint8_t*>(entry.data);
    answerSize = static_cast<uint32_t>(entry.size);
    // With the sixteen entries taken the block goes to the caller uncached, freed at its release.
    if (roomLeft) record->entry_count = cached + 1;
    source_->Free(raw);
  }
  if (init_.setValue != nullptr) StoreRecord(*record);
  *size = answerSize;
  return answer;
}

int32_t ColorConvertData::CachedIndexOf(const void* buffer) const {
  const ConvertCacheRecord* record = CacheRecord();
  if (record == nullptr || buffer == nullptr) return -1;
  const int32_t cached = std::clamp(record->entry_count, 0, kConvertCacheEntries);
  for (int32_t i = 0; i < cached; ++i)
    if (record->entries[i].data == buffer) return i;
  return -1;
}

bool ColorConvertData::ParametersChanged(const InitRecord& record) {
  if (toneLutBuilder_ == nullptr)
    return FindInitValue(record, valueid::kLayerParam1).FirstInt() != jobParams_[0];
  bool changed = false;
  for (const auto& layer : toneLutBuilder_->Layers()) {
    int32_t slot = -1, id = 0;
    switch (layer->type) {
      case 1: slot = 0, id = valueid::kLayerParam1; break;
      case 2: slot = 1, id = valueid::kLayerParam2; break;
      case 3: case 10003: slot = 2, id = valueid::kLayerParam3; break;
      case 4: case 10004: slot = 3, id = valueid::kLayerParam4; break;
      case 5: slot = 4, id = valueid::kLayerParam5; break;
      case 6: slot = 5, id = valueid::kLayerParam6; break;
      default: continue;
    }
    jobParams_[slot] = layer->paramA;
    const InitValue value = FindInitValue(record, static_cast<uint32_t>(id));
    if (value.Present() ? value.FirstInt() != layer->paramA : layer->paramA != 0) changed = true;
  }
  return changed;
}

int32_t ColorConvertData::ReInitCheck(const InitRecord& record) {
  if (CalibrationPrefix(record) != calibCopy_) return 1;
  int32_t builderLimit = -1;
  if (toneLutBuilder_ != nullptr && toneLutBuilder_->LimitTable() != nullptr)
    builderLimit = toneLutBuilder_->LimitTable()->limitPercent;
  if (builderLimit != FindInitValue(record, valueid::kInkLimitPercent).FirstInt(-1)) return 1;
  return ParametersChanged(record) ? 1 : 0;
}

} // namespace halftone
