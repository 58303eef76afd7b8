#pragma once
// The API trace of a pipeline instance: every exported call as text in "API.log" beside the
// diagnostic log's trace prefix, the records and values a caller passed, the band pixels and the
// bands handed to the caller's band functions as raw data files, and the page and repeat counters
// that name those files. It embeds the instance's diagnostic log. Writing a trace never fails a
// call; a line that cannot be written is lost. Every dump reads only what the caller's counts
// and the checks made so far allow.
#include <cstdint>

#include "DiagnosticLog.h"
#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

inline constexpr char kHalftoneCallbackLogName[] = "HTO.log";
inline constexpr char kInkAmountCallbackLogName[] = "IKO.log";
inline constexpr char kTableLogName[] = "TableInfo.log";

// A value's type and name as the parameter table knows them (type 0: no entry).
struct TracedParam {
  int32_t type = 0;
  const char* name = nullptr;
};

class ApiTraceLog {
public:
  explicit ApiTraceLog(DiagFolders folders = {}, DiagnosticLog::LocalClock clock = platform::NowLocal)
      : log_(std::move(folders), clock) {}

  DiagnosticLog& Log() { return log_; }
  const DiagnosticLog& Log() const { return log_; }

  // SetTraceFolder, then the file names; true when the folder was taken.
  bool Init(const char* folder);
  bool InitFixed();
  bool On(uint32_t category) const { return log_.View().trace_on != 0 && log_.IsOn(category); }

  const char* ApiLogPath() const { return apiLog_; }
  const char* HalftoneCallbackLogPath() const { return htoLog_; }
  const char* InkAmountCallbackLogPath() const { return ikoLog_; }
  const char* TableLogPath() const { return tableLog_; }

  void WriteLine(const char* path, const char* text) const;

  // Counters, kept whether tracing is on or not.
  void StartJob() { page_ = 0; }
  void CountPage() {
    if (repeatFlag_ == 0) ++page_;
  }
  void StartRepeat() {
    ++page_;
    repeatFlag_ = 1;
    repeat_ = 1;
  }
  void DoRepeat() { ++repeat_; }
  void EndRepeat() {
    repeatFlag_ = 0;
    repeat_ = 0;
  }
  int32_t PageCounter() const { return page_; }
  int32_t RepeatCounter() const { return repeat_; }
  int32_t RepeatFlag() const { return repeatFlag_; }

  // Per-call traces into the API log when the category is on.
  void Text(uint32_t category, const char* text) const;
  void Result(uint32_t category, TrovResult code) const;
  void SetValue(uint32_t category, const char* title, const TracedParam& param, int32_t id, const void* value,
                int32_t valueNum) const;
  void GetValue(uint32_t category, const char* title, const TracedParam& param, int32_t id, const void* value,
                const int32_t* valueNum) const;
  // The two enumerations: list is the name of the output list ("p_pm_index", "p_param_id").
  void Enumeration(const char* title, const char* list, const int32_t* values, const int32_t* dataNum) const;
  void PmInfoValue(int32_t pmIndex, int32_t id, const int32_t* values, const int32_t* dataNum) const;
  void StartPage(const BASE_INFO* base, int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                 const TROV_CONVERT_INFO* convs) const;
  void BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo* bmps) const;
  // images: the stored page, whose channel counts bound the per-channel dump.
  void BandOut2(const char* title, int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                int32_t imageNum, const IMAGE_INFO* images) const;
  // The band data files of a band that passed its checks.
  void BandData(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo* bmps) const;
  void BandData2(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps, int32_t imageNum,
                 const IMAGE_INFO* images) const;
  void IdfData1Input(const BandBmpInfo* out, const BandBmpInfo* in, int32_t inputColors) const;
  // The pixel table, written only once the conversion succeeded; inSize/outSize: bytes per pixel.
  void IdfData1Pixels(const BandBmpInfo* out, const BandBmpInfo* in, int32_t inSize, int32_t outSize,
                      int32_t pixels) const;
  void IdfData2(const int32_t* lut0, const int32_t* lut255, const int32_t* sml0, const int32_t* sml255,
                int32_t count) const;

  // The band function traces (halftone: bit 0x1 text, 0x2 data; ink amount: bit 0x100 both).
  void HalftoneCallback(void** ppData, int32_t inkNum, const int32_t* inkOrder, const TROV_RECT* rect,
                        int32_t bitPerPixel, int32_t bytesForNextLine, int32_t layer) const;
  void InkAmountCallback(void** ppData, int32_t inkNum, const int32_t* inkOrder, const TROV_RECT* rect,
                         int32_t bitPerPixel, int32_t bytesForNextLine, int32_t layer) const;

private:
  void Callback(const char* logPath, const char* title, bool text, bool data, void** ppData, int32_t inkNum,
                const int32_t* inkOrder, const TROV_RECT* rect, int32_t bitPerPixel, int32_t bytesForNextLine,
                int32_t layer) const;
  void ValueRows(int32_t type, const void* value, int32_t count) const;
  void Areas(int32_t areaNum, const AreaInfo* areas) const;
  // The data file name of image i (channel -1: none) under a prefix.
  bool DataFileName(char (&out)[kDiagPathCapacity], const char* prefix, int32_t image, int32_t channel) const;

  DiagnosticLog log_;
  int32_t repeat_ = 0;
  int32_t page_ = 0;
  int32_t repeatFlag_ = 0;
  char apiLog_[kDiagPathCapacity] = {};
  char htoLog_[kDiagPathCapacity] = {};
  char ikoLog_[kDiagPathCapacity] = {};
  char tableLog_[kDiagPathCapacity] = {};
  char bandDataPrefix_[kDiagPathCapacity] = {};
  char callbackDataPrefix_[kDiagPathCapacity] = {};
};

} // namespace pipeline
