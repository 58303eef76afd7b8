#pragma once
// The halftone stage of the stacked controllers: every conversion of a page is printed as N
// stacked layers (value 1610). Per conversion and worker the stage keeps a base instance
// (sub-instance N) that converts the page image into ink lines and N layer instances that
// halftone those lines, each with its own screen (cmm_subtype_proper + layer).
//
// Two passes create the instances through dotscreen64's dual-engine controller: the engine-2
// pass (flag B) collects and merges the SLUT packages into value 2340, the engine-1 pass (flag
// A) creates the instances that do the band work. With B set, A follows value 1295 at every page.
//
// Ownership: record [c][w][0] owns its input buffer, record [c][w][N] the base's input, intent
// and CCC buffers; the other layer records share them. Workers touch only their own records,
// their own two lines of the ink buffers and their own rows of the output buffers.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "HalftoneStage.h"
#include "ReportedPlaneSpans.h"
#include "SlutPackageMerge.h"

namespace tone {
class ToneLutBuilder;
}

namespace pipeline {

namespace stackid {
inline constexpr int32_t kSpecialBaseProper = 1642; // cmm_subtype_proper of the special base
inline constexpr int32_t kBlankInkStart = 828;
} // namespace stackid

class StackedHalftoneStage : public HalftoneStage {
public:
  StackedHalftoneStage(uint8_t engine1Pass, uint8_t engine2Pass);
  ~StackedHalftoneStage() override;

  TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t pageContinuation) override;
  TrovResult EndPage() override;
  TrovResult EndJob() override;
  TrovResult FlushPage() override;
  TrovResult ProcessBand() override;
  void* GetInstance(int32_t conversion, int32_t worker) const override;
  TrovResult GetInkOrder(int32_t* outCount, int32_t* outCodes, uint8_t* outBytes, int32_t count,
                         const int32_t* codes) override;
  HalftoneBandResult& GetBandResult() override;
  void ReleaseAll() override;
  TrovResult ProcessSlice(int32_t worker, int32_t firstRow, CriticalSection* lock) override;
  void ResetBandOutputs() override;
  TrovResult PrepareBuffers(const TROV_RECT& band, int32_t imageResX, int32_t imageResY, int32_t convNum) override;
  TrovResult PrepareSlices(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                           int32_t imageNum, const IMAGE_INFO* images, int32_t convNum) override;
  TrovResult StartJob() override;
  TrovResult ResetVPositions(int32_t convNum) override;
  TrovResult AllocConvBuffer(const TROV_CONVERT_INFO* convs, int32_t convNum, int32_t c, int32_t lines) override;

  // Slot 21: tones an ink-direct band image through the page's tone tables. Bits the caller owns
  // are not changed: the band is toned in place only when the controller made it.
  TrovResult ApplyInkDirectTone(uint8_t* bits, const IMAGE_INFO& image, int64_t rowBytes, int32_t rows);
  TrovResult BuildToneTables();

  TrovResult InitializeEngine2Handles(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                      TROV_CONVERT_INFO* convs, int32_t convNum);
  TrovResult InitializeEngine1Handles(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                      TROV_CONVERT_INFO* convs, int32_t convNum);
  TrovResult RunEngine2Pass(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum, TROV_CONVERT_INFO* convs,
                            int32_t convNum);
  TrovResult TerminateInstances();
  // With the spans of each layer's set bytes (one per layer), only those are merged after a
  // group's first conversion.
  TrovResult SplitToGroups(HalftoneBandResult& result, const std::vector<ReportedPlaneSpans>* spans = nullptr);
  // Asks worker's own base-0 instance: the module's instances are not shared between threads.
  TrovResult GetLineBytes(int32_t* lines, int32_t convNum, int32_t* groupLines, int32_t groupNum, int32_t worker = 0);

  // What tests and benchmarks read.
  uint8_t Engine1Pass() const { return engine1_; }
  uint8_t Engine2Pass() const { return engine2_; }
  int32_t Engine2BaseCount() const { return engine2Bases_; }
  bool StackFlagUsed() const { return stackFlagUsed_; }
  int32_t PageWorkers() const { return pageWorkers_; }
  int32_t BufferLines() const { return bufferLines_; }
  int32_t StartWorker() const { return firstInstanceIndex_; }
  int32_t PendingLines() const { return unprocessedLines_; }
  void* Handle(int32_t c, int32_t w, int32_t k) const;
  const HTIF_DO_PARAM* Record(int32_t c, int32_t w, int32_t k) const;
  // The record the last HTIF_Initialize of (c, w, k) was given.
  const HTIF_INIT_PARAM* InitRecord(int32_t c, int32_t w, int32_t k) const;
  // Layer l's output area of conversion c, and its size in bytes.
  const uint8_t* LayerOutput(int32_t c, int32_t l) const;
  int64_t LayerOutputSize(int32_t c) const;
  const uint8_t* GroupArea(int32_t g, int32_t l) const;
  int64_t GroupAreaLength() const { return areaLength_; }
  tone::ToneLutBuilder* ToneBuilder() const { return tones_.get(); }

protected:
  void* ConvertingInstance(int32_t conversion) const override;
  void* HoldingInstance(int32_t worker) const override;

private:
  using SlotRow = std::array<void*, kStackSlots>;
  struct ConvSlots {
    std::array<SlotRow, kMaxHalftoneWorkers> handles{};
    std::array<std::array<HTIF_DO_PARAM, kStackSlots>, kMaxHalftoneWorkers> records{};
    std::array<std::array<HTIF_INIT_PARAM, kStackSlots>, kMaxHalftoneWorkers> inits{};
  };
  // A block from calloc: it reads as zero before its pages are ever written.
  struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using ZeroBlock = std::unique_ptr<uint8_t[], FreeBlock>;
  struct StackBuffers {
    ZeroBlock output; // N areas of areaCapacity bytes
    int64_t areaCapacity = -1;
    int64_t outputHeld = 0;
    // Every byte of the areas is zero: the band's splits zeroed again what the layers wrote.
    bool outputZero = false;
    ZeroBlock ink;
    int64_t inkCapacity = -1;
    int32_t outputBytesPerLine = 0;
    int32_t inkBytesPerLine = 0;
  };
  // A worker's private copies of its records and of the band result.
  struct WorkerState;

  HTIF_DO_PARAM& Rec(int32_t c, int32_t w, int32_t k);
  void*& Slot(int32_t c, int32_t w, int32_t k);
  TrovResult InitializeHandles(bool engine2, BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                               TROV_CONVERT_INFO* convs, int32_t convNum);
  TrovResult StartInstances(int32_t c, int32_t w);
  TrovResult AllocSubBuffers(void* handle, HTIF_DO_PARAM& record, HTIF_DO_PARAM& old);
  void ReleasePageBuffers();
  int32_t SliceFirstRow(int32_t worker, bool withPending) const;
  // Lines the first base (in worker order) of conversion 0 holds back, as the slices ask them.
  int32_t HeldBackLines() const;
  TrovResult BuildWorkerState(int32_t w, WorkerState& state);
  void PointOutputs(int32_t w, int32_t firstRow, WorkerState& state) const;
  // The set bytes of the lines each layer reported for conversion c, after its calls.
  void StartLayerSpans(WorkerState& state) const;
  void AddLayerSpans(int32_t c, WorkerState& state) const;
  void ClearLayerSpans(WorkerState& state) const;
  bool AnyHalftoneDirect() const;
  void PointGroups(int32_t w, int32_t firstRow, WorkerState& state) const;
  TrovResult HalftoneLayers(int32_t c, int32_t w, WorkerState& state, int32_t firstRow, int32_t flushLines);
  void PointLayerInputs(int32_t w, WorkerState& state) const;
  TrovResult ConvertAndHalftoneSlice(int32_t w, WorkerState& state, int32_t firstRow);
  void StoreWorkerState(int32_t w, WorkerState& state, CriticalSection* lock);
  TrovResult EnsureValueBytes(int32_t id, int64_t elements, uint8_t** data, bool* created = nullptr);
  bool IsHalftoneDirect(int32_t conversion) const;
  // The page's debug image dumps (only their files are opened; no rows go into them).
  TrovResult OpenDumps(const IMAGE_INFO* images, int32_t convNum, const TROV_CONVERT_INFO* convs);
  TrovResult OpenDump(bool head, const char* name, int32_t width, int32_t height, int32_t code, int32_t conv,
                      int32_t hRes, int32_t vRes, int32_t bits = 0);

  uint8_t engine1_ = 1;
  uint8_t engine2_ = 0;
  bool stackFlagUsed_ = false;
  int32_t previousStackCount_ = 1;
  int32_t engine2Bases_ = 1;
  int32_t blankInkIndex_ = -1;
  std::vector<ConvSlots> slots_;
  std::array<SlutPackage, kStackSlots> sluts_{};
  std::vector<StackBuffers> buffers_;
  std::unique_ptr<uint8_t[]> groupAreas_;
  int64_t groupAreaHeld_ = 0;
  int64_t areaLength_ = 0;
  std::vector<IMAGE_INFO> baseCopy_;
  std::vector<IMAGE_INFO> layerCopy_;
  std::vector<std::array<int32_t, kStageInkMax>> baseCodes_;
  std::vector<int32_t> srcInks_;
  int32_t htInCount_ = 0;
  std::unique_ptr<tone::ToneLutBuilder> tones_;
  std::vector<uint8_t> toneCopy_;
  bool dumpsOn_ = false;
  std::vector<ImageDump> dumps_;
  // Per worker: its slice ended with every line its layers reported zeroed again.
  std::array<bool, kMaxHalftoneWorkers> sliceLeftZero_{};
};

} // namespace pipeline
