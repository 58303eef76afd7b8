#pragma once
// The object behind a pipeline handle: reads the settings file, loads the print-mode resource,
// builds the parameter store, chooses the spool type, creates and wires the job controller, and
// carries out every exported operation in the call order. The export frame around each operation
// (error record, result line, class) lives with the exports. One caller thread at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ApiTraceLog.h"
#include "CPRTInfoSet.h"
#include "CallOrderStateMachine.h"
#include "JobControllerInterface.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "Profiler.h"
#include "TrovBandRecords.h"
#include "TrovErrors.h"

namespace pipeline {

inline constexpr char kModuleVersionText[] = "2.0.1.17788";
inline constexpr int32_t kCreationValue301Value = 300;
inline constexpr int32_t kChannelPointersPerBitmap = 20;

class PipelineInstance {
public:
  explicit PipelineInstance(InstanceHooks hooks, DiagFolders folders = {});
  virtual ~PipelineInstance();
  PipelineInstance(const PipelineInstance&) = delete;
  PipelineInstance& operator=(const PipelineInstance&) = delete;

  TrovResult Create(const char* iniPath, int32_t spoolType, void (*spoolFunction)(), void* userData);
  TrovResult Delete();
  TrovResult StartJob();
  TrovResult EndJob();
  TrovResult StartPage(BASE_INFO* base, int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                       const TROV_CONVERT_INFO* convs);
  TrovResult EndPage(int32_t terminate);
  // The band operations: TROV_BandOut converts its records, then all three run the band body.
  TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo* bmps);
  TrovResult BandOut2(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                      int32_t lastBand);
  TrovResult HtBandOut(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                       int32_t lastBand);
  TrovResult GetValue(int32_t publicId, void* value, int32_t* valueNum);
  TrovResult SetValue(int32_t publicId, const void* value, int32_t valueNum);
  TrovResult EnumPmIndex(int32_t* indexes, int32_t* dataNum);
  TrovResult EnumPmInfoID(int32_t* ids, int32_t* dataNum);
  TrovResult GetPmInfoValue(int32_t pmIndex, int32_t publicId, int32_t* value, int32_t* dataNum);
  TrovResult PrvGetValue(int32_t id, void* value, int32_t* valueNum);
  TrovResult PrvSetValue(int32_t id, const void* value, int32_t valueNum);
  // Whole-row conversion behind TROV_PrvGetIDFData1 (after the export's NULL checks).
  // What the export writes after the conversion: whether the call is recorded (not for a state
  // refusal or a page without a source image) and the sizes of its pixel table.
  struct IdfData1Run {
    bool record = false;
    int32_t inSize = 0;
    int32_t outSize = 0;
    int32_t pixels = 0;
  };
  TrovResult IdfData1(BandBmpInfo* out, const BandBmpInfo* in, IdfData1Run* run);
  TrovResult IdfData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255);
  TrovResult StartRepeatMode();
  TrovResult DoRepeat();
  TrovResult EndRepeatMode();
  TrovResult PrepareRequestResource() const;

  virtual TrovResult GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel);
  virtual TrovResult GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255, int32_t count);

  // The error record of the last export that wrote it.
  void RecordResult(TrovResult code) {
    subCode_ = code & 0x00FF0000u;
    detail_ = code & 0x0000FFFFu;
  }
  uint32_t SubCode() const { return subCode_; }
  uint32_t DetailCode() const { return detail_; }
  const char* LastErrorText() const { return trace_.Log().LastErrorText(); }

  ApiTraceLog& Trace() { return trace_; }
  DiagnosticLog& Log() { return trace_.Log(); }
  ParamStore& Store() { return store_; }
  ParamTable& Table() { return table_; }
  CPRTInfoSet& PageRecords() { return pageSet_; }
  const CallOrderStateMachine& Order() const { return order_; }
  int32_t SpoolType() const { return spoolType_; }
  JobControllerInterface* Controller() const;
  // The traced type and name of an internal id.
  TracedParam Traced(int32_t internalId) const;
  // The stored page's images (the decorator's while one is active).
  const CPRTInfoSet& CurrentPage() const;
  // Internal value read: the value's integers (any numeric type), empty when it has none.
  TrovResult ReadInts(int32_t id, std::vector<int32_t>& values);
  void ClearText() { trace_.Log().ClearLastError(); }
  void Message(const char* text) { trace_.Log().SetErrorMessage(text); }
  void MessageF(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
  TrovResult CreateBody(const char* iniPath, void (*spoolFunction)(), void* userData);
  TrovResult ReadSettingsPaths(const char* iniPath, std::vector<StorePath>& paths);
  TrovResult ChooseSpoolType(void (*spoolFunction)());
  TrovResult WireController();
  TrovResult PageSetUp(BASE_INFO& base, int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                       const TROV_CONVERT_INFO* convs);
  TrovResult ComputeValue2357(int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                              const TROV_CONVERT_INFO* convs);
  void ComputeValue1660(int32_t convNum, const TROV_CONVERT_INFO* convs, const IMAGE_INFO* images, int32_t imageNum);
  TrovResult UnpackValue1297();
  TrovResult PackValue1076();
  TrovResult ReplaceController();
  // interleaved: TROV_BandOut's own records, for its data files; perChannelData: TROV_BandOut2's.
  TrovResult BandBody(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                      int32_t lastBand, const BandBmpInfo* interleaved = nullptr, bool perChannelData = false);
  TrovResult ReadBandBmpLimit();
  void SizeBandTables(int64_t bitmaps);
  void Mark(const char* text);
  // A 64-bit result into a value of either width; refused when a 32-bit value cannot hold it.
  TrovResult StoreWide(int32_t id, int64_t value);
  TrovResult StoreBytes(int32_t id, const void* data, int32_t count) {
    return store_.SetValue(id, data, count, false);
  }

  InstanceHooks hooks_;
  CPRTInfoSet pageSet_;
  ParamTable table_;
  PrintModeResource resource_;
  ParamStore store_{&table_, &resource_};
  ApiTraceLog trace_;
  char scratch_[kPageMessageCapacity] = {};
  CallOrderStateMachine order_;
  std::unique_ptr<JobControllerInterface> controller_;
  std::unique_ptr<GeoEdgeControllerInterface> geoEdge_;
  bool geoEdgeActive_ = false;
  bool deleteFailed_ = false;
  uint32_t subCode_ = 0;
  uint32_t detail_ = 0;
  int32_t areaLimit_ = 0;
  int32_t bandBmpLimit_ = 0;
  Profiler profiler_;
  int32_t spoolType_ = -1;
  // The band body's copies of the caller's bitmaps and their channel pointers.
  std::vector<BandBmpInfo2> bandTable_;
  std::vector<std::array<uint8_t*, kChannelPointersPerBitmap>> bandChannels_;
  // TROV_BandOut's per-channel form of its interleaved bitmaps.
  std::vector<BandBmpInfo2> convertTable_;
  std::vector<std::array<uint8_t*, kChannelPointersPerBitmap>> convertChannels_;
};

} // namespace pipeline
