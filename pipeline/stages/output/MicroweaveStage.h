#pragma once
// The output stage of the byte spool types (0, 1, 4): each band's halftoned lines go to
// passweave64, whose printer commands come back through the raster callback into the spool
// channel. One weave instance, or one per print head (at most 16) woven in parallel by worker
// threads whose output is collected per instance and sent in instance order, followed by the
// relative feed command. The band spool types (2, 3) never weave.
//
// Chunks of a parallel band whose feed stays below a block are kept for the next block or the
// page end rather than dropped; the 65,536th chunk of an instance is refused.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ImageDump.h"
#include "MicroweaveModuleBinding.h"
#include "MwifInterface.h"
#include "OutputStageBase.h"
#include "PassSplitter.h"

namespace pipeline {

inline constexpr int32_t kMaxWeaveInstances = 16;
inline constexpr int32_t kMaxRasterChunks = 65535;

// What one instance's weave produced while the stage holds raster output.
class RasterChunkList {
public:
  void Bind(int32_t index, const uint8_t* holding, Spooler* channel) {
    index_ = index;
    holding_ = holding;
    channel_ = channel;
  }
  // The raster callback of the per-instance weave: non-zero when the bytes were taken.
  static int32_t RasterOutToChunkList(void* list, const uint8_t* bytes, int32_t length);
  const std::vector<std::vector<uint8_t>>& Chunks() const { return chunks_; }
  size_t ByteCount() const;
  void Clear() { chunks_.clear(); }
  int32_t Index() const { return index_; }

private:
  int32_t index_ = 0;
  const uint8_t* holding_ = nullptr;
  Spooler* channel_ = nullptr;
  std::vector<std::vector<uint8_t>> chunks_;
};

class MicroweaveStage : public OutputStageBase {
public:
  MicroweaveStage();
  ~MicroweaveStage() override;

  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  TrovResult StartJob() override;
  TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                       const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) override;
  TrovResult EndPage(int32_t terminate, int32_t pageMode) override;
  TrovResult EndJob() override;
  TrovResult Terminate() override;
  TrovResult PreparePage(CPRTInfoSet* pageRecords) override;
  TrovResult OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                        int32_t last) override;
  TrovResult OutputDirectBand(int32_t valid, const AreaInfo* areas, int32_t unused, BandBmpInfo2* bitmaps,
                              int32_t count, const IMAGE_INFO* image, int32_t last) override;
  TrovResult Flush() override;
  TrovResult FeedLines(int32_t from, int32_t to) override;
  void ReleaseResources() override;

  TrovResult InitializeWeave(int32_t inkNum, int32_t* printInkCodes, uint8_t* halftoneInkCodes);
  TrovResult WeaveBand(const HalftoneBandResult& result, int32_t pageEnd);
  TrovResult WeaveBandParallel(std::array<MWIF_DO_PARAM, kMaxWeaveInstances>& records);
  void ReleaseWeave();
  // Value 1645 above 1: the band cut into pass images, each head's weave fed with its own.
  TrovResult WeaveSplitBand(const HalftoneBandResult& result, int32_t last);
  // Page start of a split page: the splitter emptied, its converter and tables for value 1568.
  TrovResult PrepareSplit();
  bool HasPendingLines() const override { return splitter_.HeldLines() > 0; }

  int32_t InstanceCount() const { return instanceCount_; }
  int32_t ActiveInstances() const;
  int32_t LinesPerCall() const { return linesPerCall_; }
  const MicroweaveModuleBinding* Binding() const { return binding_.get(); }
  // The page's debug dumps of the woven input, [conversion][instance][ink], while dumps are on.
  const std::vector<ImageDump>& HeadDumps() const { return headDumps_; }

private:
  struct WeaveShared {
    CriticalSection lock;
    int32_t next = 0;
    int32_t count = 0;
    const MicroweaveModuleBinding* binding = nullptr;
    std::array<void*, kMaxWeaveInstances>* handles = nullptr;
    std::array<MWIF_DO_PARAM, kMaxWeaveInstances>* records = nullptr;
    std::array<uint32_t, kMaxWeaveInstances> results{};
  };
  static uint32_t WeaveWorker(void* shared);
  TrovResult SendChunkBlock(int32_t feed);
  // Kept chunks of earlier parallel bands, in instance order, before the weave ends the page.
  TrovResult SendKeptChunks();
  bool WeaveOneInstance() const;
  TrovResult OpenHeadDumps();
  // The band's woven input into the open head dumps: set j's group output 0, ink by ink code.
  // A dump never changes the print: what cannot be written is left out.
  void DumpWovenLines(const HalftoneBandResult& result);

  std::unique_ptr<MicroweaveModuleBinding> binding_;
  std::array<void*, kMaxWeaveInstances> handles_{};
  std::array<RasterChunkList, kMaxWeaveInstances> chunkLists_{};
  MWIF_INIT_PARAM initRecord_{};
  std::vector<int32_t> initPrintInks_;
  std::vector<uint8_t> initHalftoneInks_;
  char moduleText_[kStageTextCapacity] = {};
  int32_t instanceCount_ = -1;
  uint8_t holding_ = 0;
  int32_t linesPerCall_ = 0;
  int32_t feedLines_ = 0;
  std::vector<uint8_t> interleaved_;
  HalftoneBandResult directBand_;
  PassSplitter splitter_;
  HalftoneBandResult splitBand_;
  HTIF_DO_OUTPUT splitTemplate_{}; // group output 0 of the page's last band with lines
  int32_t splitHeads_ = 0;
  // Sized per page: a page may have many more conversions than a fixed table would hold.
  bool headDumpsOn_ = false;
  std::vector<ImageDump> headDumps_;
  size_t headDumpInks_ = 0;
};

// The stage the spool type asks for: command-language packets for 5, raster lines for 6 and 7,
// the microweave stage for every other type (null, as for a failed allocation).
std::unique_ptr<OutputStage> CreateOutputStage(int32_t spoolType, int32_t count, const int32_t* allowedTypes);

} // namespace pipeline
