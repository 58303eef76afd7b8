#pragma once
// The base of the halftone stages: the binding of dotscreen64, the worker count, the band result
// handed to the output stage, the halftone initialisation record, the stage's output ink list
// and the block copies the stages use to split their output into groups.
//
// The per-image, per-conversion and colour-convert-channel tables are sized from the page at
// StartPage, never from a fixed 10. At most 16 workers, 20 inks and 3 output groups. The stage
// is used on the caller's thread except ProcessSlice, which each worker runs for its own slot.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ColorEdgeDetector.h"
#include "DirectHalftoneCopier.h"
#include "HalftoneBandResult.h"
#include "HalftoneModuleBinding.h"
#include "HtifInterface.h"
#include "ImageDump.h"
#include "ThreadKit.h"
#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class CPRTInfoSet;
class DiagnosticLog;
class ParamStore;

inline constexpr int32_t kMaxHalftoneWorkers = 16;
inline constexpr int32_t kStageInkMax = 20;
inline constexpr int32_t kStageGroupMax = 3;
inline constexpr int32_t kStageTextCapacity = 2048;
// The value of a conversion that no rule numbered yet.
inline constexpr int32_t kConvValueUnset = 0x8000;

struct ConvBuffer {
  std::unique_ptr<uint8_t[]> data;
  int64_t size = -1;
  int32_t bytesPerLine = 0;
};

class HalftoneStage {
public:
  HalftoneStage();
  virtual ~HalftoneStage();
  HalftoneStage(const HalftoneStage&) = delete;
  HalftoneStage& operator=(const HalftoneStage&) = delete;

  virtual TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t pageContinuation) = 0;
  virtual TrovResult EndPage() = 0;
  virtual TrovResult EndJob() = 0;
  virtual TrovResult FlushPage() = 0;
  virtual TrovResult ProcessBand() = 0;
  virtual TrovResult GetIDFData1(uint8_t*, const uint8_t*) { return TROV_OK; }
  virtual TrovResult GetIDFData2(int32_t*, int32_t*, int32_t*, int32_t*, int32_t) { return TROV_OK; }
  virtual void* GetInstance(int32_t conversion, int32_t worker) const = 0;
  // outCodes holds 20 codes, outBytes 20 bytes; count 0 or no codes: the stage's output inks.
  virtual TrovResult GetInkOrder(int32_t* outCount, int32_t* outCodes, uint8_t* outBytes, int32_t count,
                                 const int32_t* codes) = 0;
  virtual HalftoneBandResult& GetBandResult() { return bandResult_; }
  virtual void ReleaseAll() = 0;
  virtual TrovResult ProcessSlice(int32_t worker, int32_t firstRow, CriticalSection* lock) = 0;
  virtual void ResetBandOutputs() = 0;
  virtual TrovResult PrepareBuffers(const TROV_RECT& band, int32_t imageResX, int32_t imageResY, int32_t convNum) = 0;
  virtual TrovResult PrepareSlices(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                   const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                   int32_t convNum) = 0;
  virtual TrovResult StartJob() = 0;

  TrovResult LoadModule();
  // processed: 0 when the band produced nothing to halftone (may be null).
  TrovResult DetectEdgeAndPrepare(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                  const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                  int32_t convNum, int32_t* processed, int32_t flush);
  TrovResult DetectEdgeFlush();
  // Page start: with value 1101 non-zero the edge detector takes the page's images and *images
  // may be pointed at its copies (the planes the stage then halftones).
  TrovResult SetupColorEdge(int32_t imageNum, const IMAGE_INFO** images);
  const ColorEdgeDetector& EdgeDetector() const { return edgeDetector_; }
  TrovResult FillHtInitParam(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum, TROV_CONVERT_INFO* convs,
                             int32_t convNum, HTIF_INIT_PARAM* out);
  // The setting HT_ThreadNum, held to 1..16.
  int32_t GetThreadCount() const;
  TrovResult CopyImageInfo(int32_t count, const IMAGE_INFO* images);
  TrovResult SetupInkSets(const IMAGE_INFO* images, int32_t count, const TROV_CONVERT_INFO* convs, int32_t convCount);
  // values gets one entry per conversion.
  TrovResult AssignConvProperValues(std::vector<int32_t>& values, int32_t convCount, const OUTGROUP* groups,
                                    int32_t groupCount);
  // outA and outB hold outCount entries each; A and B hold count.
  TrovResult MapDoubleGamma(const int32_t* a, const int32_t* b, int32_t count, int32_t* outA, int32_t* outB,
                            int32_t outCount);

  static void CopyLines(uint8_t* dst, int64_t dstOffset, int64_t dstStride, const uint8_t* src, int64_t srcOffset,
                        int64_t srcStride, int64_t len, int32_t count);
  static void OrLines(uint8_t* dst, int64_t dstOffset, int64_t dstStride, const uint8_t* src, int64_t srcOffset,
                      int64_t srcStride, int64_t len, int32_t count);
  static void ClearLines(uint8_t* dst, int64_t dstOffset, int64_t dstStride, int64_t len, int32_t count);

  // A worker's task: runs ProcessSlice and keeps its result.
  struct SliceTask {
    HalftoneStage* stage = nullptr;
    int32_t worker = 0;
    int32_t firstRow = 0;
    CriticalSection* lock = nullptr;
    TrovResult result = TROV_OK;
  };
  static uint32_t SliceThreadProc(void* task);

  void SetParamStore(ParamStore* store) { store_ = store; }
  void SetLogger(DiagnosticLog* log) { log_ = log; }
  void SetPageRecords(CPRTInfoSet* records) { records_ = records; }
  void SetValueChanged(int32_t flag) { valueChanged_ = flag; }
  void SetJobFlags(int32_t flag) { jobFlags_ = {flag, flag}; }
  void SetRepeatActive(int32_t flag) { repeatActive_ = flag; }
  int32_t RepeatActive() const { return repeatActive_; }
  int32_t StackCount() const { return stackCount_; }
  int32_t OutputInkCount() const { return outputInkCount_; }
  const int32_t* OutputInks() const { return outputInks_.data(); }
  const HalftoneModuleBinding* Binding() const { return binding_.get(); }
  int32_t WorkerCount() const { return workerCount_; }
  // The stage's copy of a page image, as dotscreen64 receives it; null outside the page.
  const IMAGE_INFO* ImageCopy(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < imageCopies_.size() ? &imageCopies_[static_cast<size_t>(i)] : nullptr;
  }

protected:
  // Reports a message (printf form) to the log; workers may report at once.
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int32_t PageImageCount() const;
  int32_t PageConvCount() const;
  int32_t PageGroupCount() const;

  ParamStore* store_ = nullptr;
  CPRTInfoSet* records_ = nullptr;
  DiagnosticLog* log_ = nullptr;
  std::unique_ptr<HalftoneModuleBinding> binding_;
  std::mutex reportLock_;
  char message_[kStageTextCapacity] = {};
  std::array<std::array<char, kStageTextCapacity>, kMaxHalftoneWorkers> workerTexts_{};
  int32_t outputInkCount_ = 0;
  std::array<int32_t, kStageInkMax> outputInks_{};
  int32_t inkSetCount_ = 0;
  std::array<int32_t, kStageInkMax> inkSet_{};
  std::array<std::array<int32_t, kStageInkMax>, kStageGroupMax> groupInkFlags_{};
  std::vector<IMAGE_INFO> imageCopies_;
  std::vector<std::array<int32_t, kStageInkMax>> imageCodes_;
  std::vector<int32_t> sixteenBit_;
  std::vector<int32_t> sixteenBitPixelBytes_;
  int32_t workerCount_ = 1;
  int32_t processLine_ = 1;
  int32_t pageContinuation_ = 0;
  int32_t runningOffset_ = 0;
  int32_t largestBandBottom_ = 0;
  int32_t repeatActive_ = 0;
  int32_t newPageFlag_ = 0;
  int32_t stackCount_ = 0;
  int32_t valueChanged_ = 0;
  std::array<int32_t, 2> jobFlags_{};
  std::vector<ConvBuffer> convBuffers_;
  int32_t outputWidth_ = 0;
  int32_t bufferLines_ = 0;
  int32_t heldLines_ = 0;
  int32_t bandTop_ = 0;
  int32_t clipOffset_ = 0;
  int32_t firstInstanceIndex_ = 0;
  int32_t unprocessedLines_ = 0;
  std::array<int32_t, kMaxHalftoneWorkers> firstRows_{};
  std::array<int32_t, kMaxHalftoneWorkers> producedLines_{};
  std::vector<int32_t> cccImageIndexes_;
  std::vector<HTIF_IMAGE_ROWS> cccPlanes_;
  std::vector<HTIF_IMAGE_ROWS> ch18Planes_;
  HalftoneBandResult bandResult_;
  std::vector<ImageDump> convDumps_;
  std::array<DirectHalftoneCopier, kMaxHalftoneWorkers> copiers_{};
  ColorEdgeDetector edgeDetector_;
  // The band as the edge detector hands it on.
  std::vector<AreaInfo> edgeAreas_;
  std::vector<BandBmpInfo2> edgeBitmaps_;
  std::vector<IMAGE_INFO> edgeImages_;
};

} // namespace pipeline
