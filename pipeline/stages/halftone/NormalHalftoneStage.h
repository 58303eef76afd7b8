#pragma once
// The halftone stage of the standard controller: one dotscreen64 instance per conversion and
// worker, each band cut into one slice of rows per worker and halftoned in parallel (colour
// conversion only for spool type 2), the results split into one buffer per output group.
//
// Where a conversion's planes are read by nothing but the split (halftoning, no direct copies)
// and each group's list starts with its lowest conversion, the conversions halftone one after the
// other into their worker's one buffer, each split into the groups and its lines zeroed again
// before the next: that buffer stays in the worker's cache, where a buffer a conversion would be
// read back from memory, and a page of many conversions holds one buffer a worker, not one a
// conversion. Each group's first conversion still comes first, so the groups get the same bytes.
//
// Instances are kept from page to page (re-initialised at each StartPage) and ended by EndJob;
// what is left is ended by ReleaseAll or the destructor. Each worker uses only its own instances
// [c][w], its own text buffer and copier, and its own rows of the shared buffers; the stage's
// output records are written back under the band's lock.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "HalftoneStage.h"
#include "ReportedPlaneSpans.h"
#include "common/ZeroedBytes.h"

namespace pipeline {

class NormalHalftoneStage : public HalftoneStage {
public:
  NormalHalftoneStage() = default;
  ~NormalHalftoneStage() override;

  TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t pageMode) override;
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
  TrovResult AllocConvBuffer(const TROV_CONVERT_INFO* convs, int32_t convNum, int32_t index, int32_t lines) override;

  TrovResult InitializeHandles(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum, TROV_CONVERT_INFO* convs,
                               int32_t convNum);
  TrovResult OpenConvDumps(const IMAGE_INFO* images, int32_t convNum, const TROV_CONVERT_INFO* convs);
  TrovResult ConvertSlice(int32_t worker, HTIF_DO_PARAM* params, HTIF_DO_OUTPUT* outputs, int32_t firstRow,
                          int32_t* stop, CriticalSection* lock);
  TrovResult HalftoneSlice(int32_t worker, HTIF_DO_PARAM* params, HTIF_DO_OUTPUT* outputs, int32_t firstRow,
                           int32_t* lineStrides);
  // With the spans of the conversions' set bytes, only those are merged into the groups.
  TrovResult SplitToGroups(const HTIF_DO_OUTPUT* convOutputs, HTIF_DO_OUTPUT* groupOutputs,
                           const ReportedPlaneSpans* spans = nullptr);
  // The page's conversions halftone into their worker's one buffer, one after the other.
  bool SharesWorkerBuffers() const { return sharedBuffers_; }

  // The slice record of a conversion and worker (tests and benchmarks read the geometry).
  const HTIF_DO_PARAM* SliceParam(int32_t conversion, int32_t worker) const;
  int32_t SpoolType() const { return spoolType_; }
  int32_t ProcessLine() const { return processLine_; }
  const uint8_t* GroupBuffer(int32_t group) const { return groupBuffers_[static_cast<size_t>(group)]; }
  int64_t BytesPerGroup() const { return bytesPerGroup_; }
  int32_t BufferLines() const { return bufferLines_; }

protected:
  void* ConvertingInstance(int32_t conversion) const override;
  void* HoldingInstance(int32_t worker) const override;

private:
  using InstanceRow = std::array<void*, kMaxHalftoneWorkers>;
  using ParamRow = std::array<HTIF_DO_PARAM, kMaxHalftoneWorkers>;
  // A worker's buffer that its conversions take in turn; from calloc, so that the pages a
  // conversion never writes are never had, and zero again after every conversion.
  struct WorkerConvBuffer {
    common::Bytes data;
    int64_t size = 0;
    bool zeroed = true;
  };
  // Where a conversion's planes must lie.
  struct ConvExtent {
    const uint8_t* begin = nullptr;
    int64_t bytes = 0;
  };

  void* Handle(int32_t c, int32_t w) const;
  // The output-line row a worker's slice starts at in the band's buffers.
  int32_t SliceFirstRow(int32_t worker, bool afterHeldLines) const;
  bool IsHalftoneDirect(int32_t conversion) const;
  bool GroupsListTheirFirstConversionFirst() const;
  // Each worker slot of the page gets a buffer of the band's largest conversion buffer.
  TrovResult GrowWorkerBuffers();
  // One call of a slice on the shared road: each conversion halftones into the worker's buffer
  // and is split at once.
  TrovResult HalftoneInTurn(int32_t worker, HTIF_DO_PARAM* params, std::vector<HTIF_DO_OUTPUT>& outputs,
                            HTIF_DO_OUTPUT* groupOutputs, int32_t firstRow, int32_t* lineStrides,
                            ReportedPlaneSpans& spans);
  // Conversion c's planes, just written into the buffer, into every group that lists it; the
  // buffer is zero again afterwards.
  TrovResult SplitInTurn(int32_t c, std::vector<HTIF_DO_OUTPUT>& outputs, HTIF_DO_OUTPUT* groupOutputs,
                         ReportedPlaneSpans& spans, WorkerConvBuffer& buffer);
  // The page end's remaining lines of the slot's instances on the shared road, split in turn.
  TrovResult FlushInTurn(int32_t slot, std::vector<HTIF_DO_OUTPUT>& outputs, HTIF_DO_OUTPUT* groupOutputs);
  static void ZeroAgain(const ReportedPlaneSpans& spans, bool scanned, const std::vector<HTIF_DO_OUTPUT>& outputs,
                        WorkerConvBuffer& buffer);
  // Conversion x's planes into group output j, x being entry u of that group's list.
  TrovResult MergeIntoGroup(int32_t j, int32_t u, int32_t x, const HTIF_DO_OUTPUT& src, HTIF_DO_OUTPUT* groupOutputs,
                            const ReportedPlaneSpans* spans, const ConvExtent& buffer, int64_t planeBytes);
  void TerminateInstances();
  // A worker's records over the stage's, each keeping the stage's buffer.
  void StoreOutputs(const std::vector<HTIF_DO_OUTPUT>& outputs,
                    const std::array<HTIF_DO_OUTPUT, kStageGroupMax>& groups);

  // The first row of the slice whose records a band's workers last wrote back.
  int32_t recordsRow_ = -1;
  // Per worker: its slice ended with every reported line of every conversion zeroed again.
  std::array<bool, kMaxHalftoneWorkers> sliceLeftZero_{};
  bool dumpsOn_ = false;
  bool sharedBuffers_ = false;
  // The band's largest conversion buffer, which each worker's shared buffer holds.
  int64_t sharedBytes_ = 0;
  std::array<WorkerConvBuffer, kMaxHalftoneWorkers> workerBuffers_;
  std::vector<InstanceRow> instances_;
  std::vector<ParamRow> sliceParams_;
  std::vector<std::array<HTIF_INIT_PARAM, kMaxHalftoneWorkers>> initRecords_;
  std::unique_ptr<uint8_t[]> groupBlock_;
  int64_t groupCapacity_ = 0;
  int64_t bytesPerGroup_ = 0;
  std::array<uint8_t*, kStageGroupMax> groupBuffers_{};
  std::vector<HTIF_DO_OUTPUT> convOutputs_;
  std::array<HTIF_DO_OUTPUT, kStageGroupMax> groupOutputs_{};
};

} // namespace pipeline
