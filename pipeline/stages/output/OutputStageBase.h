#pragma once
// The output stage's shared part: the spool channel to the caller, the command resource and the
// job, page and repeat framing with command groups. The microweave stage (and later the raster
// and command-language stages) derive from it and override the band side.
//
// A refused group send, a refused end mark and a refused wait for the empty ring fail the call
// with TROV_ERR_SPOOL. The band spool types (2, 3) have no byte function, so no group is sent
// for them. Runs on the caller's thread; the ring's delivery thread is synchronised only through
// end marks, data kinds and waits.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "CommandResource.h"
#include "DotCounter.h"
#include "HalftoneStage.h"
#include "InkConsumptionClient.h"
#include "OutputStage.h"
#include "Spooler.h"

namespace pipeline {

// Data kinds the stage sets on the channel before a send.
inline constexpr int32_t kKindJobGroups = 100;
inline constexpr int32_t kKindRepeatGroups = 200;
inline constexpr int32_t kKindFirstPageGroup = 210;
inline constexpr int32_t kKindPageGroups = 220;
inline constexpr int32_t kKindRaster = 221;

// Internal values the framing reads or writes.
namespace outid {
inline constexpr int32_t kRingSize = 300;
inline constexpr int32_t kOutputMode = 1295;     // 0 commands, 1 commands and dot counts, 2 dot counts
inline constexpr int32_t kInkAmountCalc = 1299;  // 1 or 2: ink consumption on
inline constexpr int32_t kRepeatMarker = 1584;
inline constexpr int32_t kPageEndMarker = 2356;
inline constexpr int32_t kLayerMode = 795;
inline constexpr int32_t kDotCounts = 1296;      // u64 per count, stored as bytes
inline constexpr int32_t kBandDotCounts = 1305;  // same layout: the bands before scaling
inline constexpr int32_t kInkAmount = 1301;      // i32 per ink of INKSET_ALL(prt)
inline constexpr int32_t kInkAmountReset = 1307;
inline constexpr int32_t kInkAmountKeep = 1079;
inline constexpr int32_t kDropletSize = 815;
inline constexpr int32_t kCountFactors = 1303;
inline constexpr int32_t kCountDivisor = 1304;
inline constexpr int32_t kCountFactorScale = 1043;
inline constexpr int32_t kAreaDivisorX = 512;
inline constexpr int32_t kAreaDivisorY = 513;
inline constexpr int32_t kAreaUnitsX = 1065;
inline constexpr int32_t kAreaUnitsY = 1066;
} // namespace outid

class OutputStageBase : public OutputStage {
public:
  OutputStageBase();
  ~OutputStageBase() override;

  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  TrovResult StartJob() override;
  TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                       const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) override;
  TrovResult SendCommandGroup1() override;
  TrovResult EndPage(int32_t terminate, int32_t pageMode) override;
  TrovResult EndJob() override;
  TrovResult Terminate() override;
  TrovResult StartRepeatMode() override;
  TrovResult DoRepeat() override;
  TrovResult EndRepeatMode() override;
  void SetPageRecords(CPRTInfoSet* pageRecords) override { records_ = pageRecords; }
  void SetLogger(DiagnosticLog* log) override { log_ = log; }
  void SetParamStore(ParamStore* store) override { store_ = store; }
  void SetApiTrace(const ApiTraceLog* trace) override { trace_ = trace; }
  bool DotCountingEnabled() const override;
  TrovResult OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                        int32_t last) override;
  void AddBandArea(const AreaInfo& area) override;

  // Spool types 2, 3: the band's group outputs of its first set to the caller's band function.
  TrovResult BandCallbackDelivery(const std::vector<HTIF_DO_OUTPUT>& groupOutputs, int32_t vPos, int32_t lineNum,
                                  int32_t inkNum, const int32_t* inkCodes, int32_t spoolType);
  bool IsByteSpool() const;
  bool CommandsEnabled() const;
  virtual void ReleaseResources();
  bool InkConsumptionEnabled() const;

  // Dot counting and the page's ink amount.
  TrovResult CreateInkConsumptionClient();
  TrovResult InitDotCounting(int32_t inkNum, const int32_t* printInkCodes, const uint8_t* halftoneInkCodes);
  TrovResult BuildDotCountAdjust(int32_t inkCount, DotCountAdjust* adjust) const;
  TrovResult CountBandDots(const HTIF_DO_OUTPUT* groupOutputs, int32_t groupCount);
  TrovResult HandOverPageDotCounts();
  TrovResult ResetInkAmountData(int32_t pageMode, int32_t atJobStart);
  // Reads the module's ink amounts into count entries of destination (through 1318 when set).
  TrovResult ReadInkAmounts(int32_t* destination, int32_t count);
  // The job's ink amounts as EndJob stores them in value 1301: ReadInkAmounts by default.
  virtual TrovResult ReadJobInkAmounts(int32_t* destination, int32_t count) {
    return ReadInkAmounts(destination, count);
  }
  // Makes the page one output group of every ink of INKSET_ALL(prt) from every conversion.
  TrovResult MergeOutputGroups(CPRTInfoSet* pageRecords);
  // The page's counts after the last band (value 1296), three per ink at 2 bits, one at 1 bit.
  const std::vector<uint64_t>& PageDotCounts() const { return pageCounts_; }
  const InkConsumptionClient* InkClient() const { return client_.get(); }

  Spooler* Channel() const { return spooler_.get(); }
  int32_t PageInkCount() const { return inkNum_; }

protected:
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Sets the data kind and sends the group; a group the resource lacks sends nothing.
  TrovResult SendGroup(int32_t group, int32_t kind);
  TrovResult EndMark();
  TrovResult WaitEmpty();
  int32_t OutputMode() const;
  // The page mode of value 777, 0 in repeat; TROV_ERR_PARAM when absent.
  TrovResult ReadPageMode(int32_t* mode) const;
  // The job start every stage shares: the ink amounts reset and, with commands on, the ring
  // started and group 2 sent. A refused wait for the empty ring is left in waited.
  TrovResult StartJobCommands(TrovResult& waited);
  // The page start every stage shares: records and page mode checked, the page's inks kept, the
  // ink amounts reset and dot counting (and the ink client's job values) set up.
  TrovResult TakePageInks(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                          const uint8_t* halftoneInkCodes, int32_t& pageMode);
  // Page end of the dot counts: scaled into the page counts and stored in 1296 (and 1305).
  TrovResult FinishPageDotCounts();
  // The page end every stage shares: the page's dot counts handed over, the repeat's page mode
  // (0), and the ring drained unless the page is ended by a terminate.
  TrovResult EndPageCounts(int32_t terminate, int32_t& pageMode);
  // The page-end groups of the page mode (6 first unless terminating).
  TrovResult SendPageEndGroups(int32_t terminate, int32_t pageMode);
  TrovResult CountSetDots(const HalftoneBandResult& result);

  ParamStore* store_ = nullptr;
  CPRTInfoSet* records_ = nullptr;
  DiagnosticLog* log_ = nullptr;
  const ApiTraceLog* trace_ = nullptr;
  std::unique_ptr<Spooler> spooler_;
  std::unique_ptr<CommandResource> resource_;
  std::array<int32_t, kStageInkMax> printInks_{};
  std::array<uint8_t, kStageInkMax> halftoneInks_{};
  int32_t inkNum_ = 0;
  int32_t firstPage_ = 0;
  int32_t repeatActive_ = 0;
  int32_t pageEndedInRepeat_ = 0;
  int32_t pageOpen_ = 0;
  int32_t firstLayerPending_ = 0;
  char message_[kStageTextCapacity] = {};
  DotCountState dotCount_;
  DotCountAdjust adjust_;
  std::vector<uint64_t> pageCounts_;
  std::vector<uint64_t> bandCounts_;
  bool bandCountsStored_ = false;
  int32_t outSetCount_ = 0;
  int32_t bitsPerColour_ = 0;
  std::unique_ptr<InkConsumptionClient> client_;
};

} // namespace pipeline
