#pragma once
// The base of the halftone stages: the binding of dotscreen64, the worker count, the band result
// handed to the output stage, the halftone initialisation record, the stage's output ink list
// and the block copies the stages use to split their output into groups, and the page and band
// steps the normal and the stacked stage take alike (HalftoneStageBand.cpp has the band ones).
//
// The per-image, per-conversion and colour-convert-channel tables are sized from the page at
// StartPage, never from a fixed 10. At most 16 workers, 20 inks and 3 output groups. The stage
// is used on the caller's thread except ProcessSlice, which each worker runs for its own slot.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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
// ht_mode of an instance that only converts colours, and of one that halftones.
inline constexpr int32_t kModeConvertOnly = 0x10000001;
inline constexpr int32_t kModeHalftone = 3;

struct ConvBuffer {
  std::unique_ptr<uint8_t[]> data;
  int64_t size = -1;
  int32_t bytesPerLine = 0;
  // Every byte is zero: the lines the band's calls reported were zeroed again after the split
  // read them, so the next band's clear can skip the buffer.
  bool zeroed = false;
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
  // The converted colours of the chart image: through the instance of the first conversion of an
  // RGB or CMYK image (else conversion 0).
  virtual TrovResult GetIDFData1(uint8_t* outBitmap, const uint8_t* inBitmap);
  // The double-gamma tables of conversion 0, the pair curves mapped onto the printer's inks.
  virtual TrovResult GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255, int32_t count);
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
  virtual TrovResult ResetVPositions(int32_t convNum) = 0;
  // A conversion's band buffers for lines output lines.
  virtual TrovResult AllocConvBuffer(const TROV_CONVERT_INFO* convs, int32_t convNum, int32_t index,
                                     int32_t lines) = 0;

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
  // The record of conversion c: its index, white input and numbered value (values, one a conversion).
  TrovResult FillConvInitParam(int32_t c, const std::vector<int32_t>& values, BASE_INFO* base, IMAGE_INFO* images,
                               int32_t imageNum, TROV_CONVERT_INFO* convs, int32_t convNum, HTIF_INIT_PARAM* out);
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
  // The first worker whose instance holds lines of the last band back, and how many.
  struct HeldLines {
    int32_t worker = -1;
    uint32_t lines = 0;
  };
  // The first output row and the line count of a band's slices.
  struct SliceLines {
    int32_t vPos = -1;
    int32_t lines = 0;
  };
  // Which codes of the output ink set are looked up, and what a code not in it gets.
  struct InkOrderRules {
    bool printerSetFallback = false; // an empty output ink set: the printer's
    bool keepUnmatchedBytes = false; // else such a code gets 0
  };

  // The instance of worker 0 that converts a conversion's colours.
  virtual void* ConvertingInstance(int32_t conversion) const = 0;
  // The instance of conversion 0 whose lines a worker's slice continues.
  virtual void* HoldingInstance(int32_t worker) const = 0;

  // Reports a message (printf form) to the log; workers may report at once.
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int32_t PageImageCount() const;
  int32_t PageConvCount() const;
  int32_t PageGroupCount() const;
  const HalftoneModuleBinding& Ht() const { return *binding_; }
  bool Continues() const { return pageContinuation_ != 0; }

  // Page start: the process line of the instance (it divides the band's lines); a page that does
  // not continue the last one starts at the top.
  TrovResult TakeProcessLine(void* instance, int32_t convNum);
  // Page start: the direct copiers of the first workers at bits per pixel, the conversion numbering
  // restarted outside a repeat, and the page's colour-convert-channel images.
  TrovResult PreparePageTables(int32_t bits, int32_t workers);
  // Ends one instance: at the top first when the page continues (a failure of that is kept in
  // remembered), then Terminate, whose result is returned.
  TrovResult EndInstance(void* instance, TrovResult& remembered) const;
  // The ink order bytes of the module for count codes (0: the stage's output inks).
  TrovResult LookUpInkOrder(void* instance, const InkOrderRules& rules, int32_t* outCount, int32_t* outCodes,
                            uint8_t* outBytes, int32_t count, const int32_t* codes);

  // A band of rows lines on at most the page's workers, on one when it is short.
  void SetBandWorkers(int64_t rows);
  void ClearBandSize();
  TrovResult BufferSize(void* instance, uint32_t* size, int32_t lines, int32_t inks) const;
  // Every conversion's band buffers and the band's size; the instance tells the lines the module
  // holds in its halftone buffer. A failure leaves no band size.
  TrovResult SizeBandBuffers(int32_t convNum, int32_t width, int32_t lines, void* instance);
  // A band's empty output record over data (bytes of it cleared).
  void ClearOutput(HTIF_DO_OUTPUT& out, uint8_t* data, int64_t bytes) const;
  // A block of at least need bytes for the output groups; a failure leaves no band size.
  TrovResult GrowGroupBlock(std::unique_ptr<uint8_t[]>& block, int64_t& capacity, int64_t need);
  HeldLines FindHeldLines() const;
  // Band start of the slices: the band's top, the worker whose slice goes first and the lines it
  // holds back, the band's attribute plane (an image of data type 4 whose first code is 3) and the
  // rows of its colour-convert-channel images.
  TrovResult StartSlices(const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps, int32_t imageNum,
                         const IMAGE_INFO* images);
  // What conversion c's slices are cut from: its image, bitmap and area, and its page rows.
  struct SliceSource {
    const IMAGE_INFO& image;
    const BandBmpInfo2& bitmap;
    const AreaInfo& area;
    int32_t top;    // the area's clip rows, moved down by the offset of a continued page
    int32_t bottom;
  };
  // None when the conversion's image or its bitmap's area is not in the band's records.
  std::optional<SliceSource> FindSliceSource(int32_t c, int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                             const BandBmpInfo2* bitmaps, int32_t imageNum,
                                             const IMAGE_INFO* images) const;
  // A slice's attribute plane (the band's, else the image's own attribute channel) and
  // colour-convert-channel images; row is the slice's first row in the bitmap.
  void PointSlicePlanes(HTIF_DO_PARAM& record, const IMAGE_INFO& image, int64_t row);
  // Runs the band's slices: on the caller's thread when one worker takes the band (the slot
  // firstInstanceIndex_), else one thread a worker; slice w starts at output row rows[w].
  TrovResult RunSlices(const std::array<int32_t, kMaxHalftoneWorkers>& rows);
  // Over the slots [0, slots) from firstInstanceIndex_ on.
  SliceLines SumSlices(int32_t slots) const;
  static void StampLines(HalftoneOutputSet& set, int32_t vPos, int32_t lines);
  // Copies a worker's record over the stage's, keeping the stage's buffer.
  static void KeepBuffer(HTIF_DO_OUTPUT& stage, const HTIF_DO_OUTPUT& worker);
  // The output groups' records of a band from its first conversion's, in the stage's output inks.
  void FillGroupRecords(const HTIF_DO_OUTPUT& first, HTIF_DO_OUTPUT* groups, int32_t count) const;
  // The place of an ink code among the stage's output inks, -1 when it is none of them.
  int32_t OutputInkIndex(int32_t code) const;
  // One ink plane of a conversion into a group, head by head: the group's first conversion copies
  // the inks the group prints and clears the others, a later one adds its dots to the used ones.
  static void MergeGroupPlane(int32_t use, bool used, uint8_t* to, int64_t toStride, const uint8_t* from,
                              int64_t fromStride, int64_t length, int32_t heads);
  // Copies conversion c's slice of halftone-direct planes into out, lineBytes a line for all inks
  // and heads of instance; planeRecord's buffer height spaces the ink planes. A slice already
  // delivered leaves out empty and returns the head query's result when queryResultWhenDone.
  TrovResult CopyDirectLines(void* instance, int32_t w, int32_t c, const HTIF_DO_PARAM& record, HTIF_DO_OUTPUT& out,
                             int32_t lineBytes, const HTIF_DO_OUTPUT* planeRecord, bool queryResultWhenDone);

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
  int32_t spoolType_ = 0;
  int32_t workerCount_ = 1;
  int32_t pageWorkers_ = 1;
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
  // The attribute plane of the band.
  uint8_t* attrPlane_ = nullptr;
  int32_t attrBpl_ = 0;
  int32_t attrBpp_ = 0;
  std::array<DirectHalftoneCopier, kMaxHalftoneWorkers> copiers_{};
  ColorEdgeDetector edgeDetector_;
  // The band as the edge detector hands it on.
  std::vector<AreaInfo> edgeAreas_;
  std::vector<BandBmpInfo2> edgeBitmaps_;
  std::vector<IMAGE_INFO> edgeImages_;
};

} // namespace pipeline
