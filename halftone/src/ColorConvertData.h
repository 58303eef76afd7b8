#pragma once
// Colour-conversion data: decides whether a job's LUT resources must be converted before the
// engine sees them, converts the ids the job lists on first request and keeps the converted
// blocks in the cache record of value 1627, which outlasts one controller. The record is looked
// up in the store at every use (a stored value moves when it is stored again), and the
// calibration block of value 1612 is located again at every conversion.
#include <array>
#include <cstdint>

#include "ColorConverterCalls.h"
#include "ConvertCacheRecord.h"
#include "InitRecord.h"
#include "resource/ResourceSource.h"

namespace tone {
class ToneLutBuilder;
}

namespace halftone {

inline constexpr int32_t kCalibCopyBytes = 768;
inline constexpr int32_t kMaxConvertInks = 16;
inline constexpr int32_t kExcludedLayerCode = 239;
inline constexpr int32_t kDutyFull = 1024;

// Value predicates of a record (data type = the conversion image's).
bool CalibrationRequested(const InitRecord& record);
int32_t InkLimitPercent(const InitRecord& record);
bool HasLimitOrLayers(const InitRecord& record);
// Element count of value 855; *others = how many of its entries are not 239.
int32_t CountListedCodes(const InitRecord& record, int32_t* others);
bool NeedsColorConvertData(const InitRecord& record);
int32_t DualInitCheck(const InitRecord& record);
// The check with HasLimitOrLayers(record) given.
int32_t DualInitCheck(const InitRecord& record, bool limitOrLayers);
bool IsIdInList(const InitRecord& record, int32_t id, int32_t valueId);
// The count values (at most 16), then each entry of 855 not among them; entries past 16 are
// counted, not stored. Gives the total.
int32_t MergeInkLists(const InitRecord& record, int32_t count, const int32_t* values, int32_t (&destination)[16]);

// The calibration block of value 1612 as the converter takes it: a "KKCC" block from 8 + h for
// (u32 at 284) - h - 8 bytes, only when that lies inside the value; a coded block whole. Null
// when absent or refused.
struct CalibrationData {
  const void* data = nullptr;
  int32_t length = 0;
};
CalibrationData LocateCalibration(const InitRecord& record);

class ColorConvertData {
public:
  ColorConvertData(const InitRecord& record, ResourceSource* source, const ColorConverterCalls* converter);
  ~ColorConvertData();
  ColorConvertData(const ColorConvertData&) = delete;
  ColorConvertData& operator=(const ColorConvertData&) = delete;

  void SetOutputInks(int32_t count, const uint8_t* codes, const int32_t* dg0, const int32_t* dg255);
  void SetMultiDuty(int32_t count, const int32_t* values);
  void SetToneLutBuilder(tone::ToneLutBuilder* builder) { toneLutBuilder_ = builder; }

  // Null on any failure; the engine reports the missing resource.
  uint8_t* ReadConvertedResource(int32_t tag, int32_t id, uint32_t* size);
  // Index of a cached converted block, -1 for any other buffer.
  int32_t CachedIndexOf(const void* buffer) const;
  // Steps 3-5 of the re-initialisation check (the object exists and is still needed).
  int32_t ReInitCheck(const InitRecord& newRecord);
  bool ParametersChanged(const InitRecord& newRecord);
  // Takes the record of a re-initialisation that kept this object: the record it was made for
  // points into page copies that every initialisation rebuilds.
  void Repoint(const InitRecord& record) { init_ = record; }

  // The record in the store, or null (re-read at every call).
  ConvertCacheRecord* CacheRecord() const;
  const InitRecord& Record() const { return init_; }
  ResourceSource* Source() const { return source_; }
  int32_t WithCalibration() const { return withCalibration_; }
  const std::array<int32_t, 6>& JobParams() const { return jobParams_; }

private:
  ConvertCacheRecord* EnsureCacheRecord();
  void FillCacheHeader(ConvertCacheRecord& record) const;
  TrovResult FillConvertParam(ConvertParam& param) const;
  TrovResult BuildColorConvertData(ConvertCacheEntry& entry, const uint8_t* raw, uint32_t rawSize,
                                   const ConvertParam& param, const CalibrationData& calibration);
  void StoreRecord(const ConvertCacheRecord& record) const;

  int32_t withCalibration_ = 0;
  InitRecord init_;
  ResourceSource* source_;
  const ColorConverterCalls* converter_;
  bool attached_ = false; // a record was made or found in the store
  std::array<uint8_t, kCalibCopyBytes> calibCopy_{};
  std::array<int32_t, 6> jobParams_{};
  std::array<int32_t, kMaxConvertInks> dg0_{};
  std::array<int32_t, kMaxConvertInks> dg255_{};
  std::array<uint8_t, kMaxConvertInks> outputInkCodes_{};
  std::array<int32_t, kMaxConvertInks> multiDuty_{};
  int32_t outputInkCount_ = 0;
  tone::ToneLutBuilder* toneLutBuilder_ = nullptr;
};

// The first 768 bytes of value 1612, zeros when it is absent or shorter.
std::array<uint8_t, kCalibCopyBytes> CalibrationPrefix(const InitRecord& record);

} // namespace halftone
