/*
 * Frames a print job with numbered command groups sent over one spool channel. Initialize makes
 * the channel and loads the command resource, then job, page and repeat calls send their groups
 * through SendGroup, using end marks and waits on the ring to keep in step with delivery. Whether
 * groups are sent and dots counted is read anew from the output mode at each call. Flags for the
 * first page, the pending first layer and the repeat carry over between calls and decide which
 * groups follow.
 */
#include "OutputStageBase.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "OutputMessages.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "SpoolerSink.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"

namespace pipeline {

OutputStageBase::OutputStageBase() = default;

OutputStageBase::~OutputStageBase() {
  // In a destructor this runs the base version even if a derived stage overrides it, so a derived
  // stage must release its own resources itself. A second run after Terminate finds null pointers
  // and does nothing.
  ReleaseResources();
  dotCount_.Release();
}

void OutputStageBase::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Text beyond the buffer is cut off, and each report overwrites the one before.
  std::vsnprintf(message_, sizeof message_, format, args);
  va_end(args);
  if (log_ != nullptr) log_->SetErrorMessage(message_);
}

void OutputStageBase::ReleaseResources() {
  resource_.reset();
  spooler_.reset();
  client_.reset();
}

int32_t OutputStageBase::OutputMode() const {
  int32_t mode = 0;
  // An absent value counts as mode 0, which leaves commands on and dot counting off.
  return ReadStageInt(store_, outid::kOutputMode, &mode) == TROV_OK ? mode : 0;
}

bool OutputStageBase::IsByteSpool() const {
  return spooler_ != nullptr && spooler_->SpoolType() != TROV_SPOOL_TYPE_INK_AMOUNT_BAND &&
         spooler_->SpoolType() != TROV_SPOOL_TYPE_HALFTONE_BAND;
}

bool OutputStageBase::CommandsEnabled() const {
  const int32_t mode = OutputMode();
  return IsByteSpool() && (mode == 0 || mode == 1);
}

bool OutputStageBase::DotCountingEnabled() const {
  // Unlike CommandsEnabled, this admits the halftone band type: its dots can be counted although
  // no command group is sent for it.
  if (spooler_ == nullptr || spooler_->SpoolType() == TROV_SPOOL_TYPE_INK_AMOUNT_BAND) return false;
  const int32_t mode = OutputMode();
  return mode == 1 || mode == 2;
}

TrovResult OutputStageBase::SendGroup(int32_t group, int32_t kind) {
  if (spooler_ == nullptr) return TROV_ERR_INTERNAL;
  // The band spool types have no byte function: nothing of a group can reach the caller.
  if (!IsByteSpool() || resource_ == nullptr) return TROV_OK;
  // The kind must be set first, because the sink is given only the channel and carries no kind of
  // its own.
  if (TrovResult r = spooler_->SetDataKind(kind); r != TROV_OK) return r;
  SpoolerSink sink(*spooler_);
  return resource_->Send(group, sink);
}

TrovResult OutputStageBase::EndMark() {
  if (spooler_ == nullptr) return TROV_ERR_INTERNAL;
  // The channel reports success as non-zero here, as it does for WaitEmpty and Drain, so the
  // result has to be turned round.
  return spooler_->PutEndMark() != 0 ? TROV_OK : TROV_ERR_SPOOL;
}

TrovResult OutputStageBase::WaitEmpty() {
  if (spooler_ == nullptr) return TROV_ERR_INTERNAL;
  // Without a running ring there is nothing to wait for, so a job whose ring failed to start still
  // passes its waits.
  if (!spooler_->Ring().IsRunning()) return TROV_OK;
  return spooler_->Ring().WaitEmpty() != 0 ? TROV_OK : TROV_ERR_SPOOL;
}

TrovResult OutputStageBase::ReadPageMode(int32_t* mode) const {
  if (ReadStageInt(store_, paramid::kPageMode, mode) != TROV_OK) return TROV_ERR_PARAM;
  // Repeat overrides the stored mode, but the value must still be present or the read above has
  // already failed.
  if (repeatActive_ != 0) *mode = 0;
  return TROV_OK;
}

TrovResult OutputStageBase::Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) {
  // A channel left by an earlier call is reused, and the spool arguments then have no effect until
  // ReleaseResources has dropped it.
  if (spooler_ == nullptr) {
    try {
      spooler_ = std::make_unique<Spooler>(spoolType, spoolFunction, userData);
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    spooler_->SetParamStore(store_);
    if (records_ != nullptr) spooler_->SetProfiler(records_->GetProfiler());
  }
  const std::optional<std::string> path = ReadStageString(store_, paramid::kCommandResourcePath);
  if (!path) {
    Report(msg::kCommandPathNull);
    return TROV_ERR_FILE_OPEN | TROV_MODULE_COMMAND;
  }
  try {
    resource_ = std::make_unique<CommandResource>();
  } catch (const std::bad_alloc&) {
    Report(msg::kCommandResourceNew);
    return TROV_ERR_MEMORY | TROV_MODULE_COMMAND;
  }
  if (!resource_->Load(path->c_str(), store_ != nullptr ? store_->Table() : nullptr, &GetValueFunc)) {
    // The failure is read out before the reset destroys the object it comes from.
    const CommandResourceLoadFailure failure = LoadFailureOf(*resource_);
    resource_.reset();
    Report(failure.format, path->c_str());
    return failure.code;
  }
  if (TrovResult r = SendGroup(0, kKindJobGroups); r != TROV_OK) return r;
  return CreateInkConsumptionClient();
}

TrovResult OutputStageBase::StartJobCommands(TrovResult& waited) {
  ResetInkAmountData(0, 1);
  if (CommandsEnabled()) {
    int32_t ringMiB = 0;
    if (ReadStageInt(store_, outid::kRingSize, &ringMiB) == TROV_OK && spooler_->StartRing(&ringMiB) != TROV_OK)
      Report(msg::kRingThread);
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    if (TrovResult r = SendGroup(2, kKindJobGroups); r != TROV_OK) return r;
    if (WaitEmpty() != TROV_OK) waited = TROV_ERR_SPOOL;
  }
  return TROV_OK;
}

TrovResult OutputStageBase::StartJob() {
  // A refused wait does not stop the job start: the flags are still set and the error is returned
  // at the end. Other failures return before the flags change.
  TrovResult remembered = TROV_OK;
  if (TrovResult r = StartJobCommands(remembered); r != TROV_OK) return r;
  if (client_ != nullptr && InkConsumptionEnabled())
    if (TrovResult r = client_->StartJob(); r != TROV_OK) return r;
  firstPage_ = 1;
  pageOpen_ = 1;
  firstLayerPending_ = 1;
  return remembered;
}

TrovResult OutputStageBase::TakePageInks(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                                         const uint8_t* halftoneInkCodes, int32_t& pageMode) {
  if (pageRecords == nullptr || printInkCodes == nullptr || halftoneInkCodes == nullptr) return TROV_ERR_PARAM;
  if (spooler_ != nullptr) spooler_->ClearFirstMarks();
  records_ = pageRecords;
  pageMode = 0;
  if (TrovResult r = ReadPageMode(&pageMode); r != TROV_OK) return r;
  if (pageMode < 0 || pageMode > 2) return TROV_ERR_PARAM_OUTRANGE;
  // The ink arrays hold kStageInkMax entries, so this check must come before the copy; zero inks
  // are accepted.
  if (inkNum < 0 || inkNum > kStageInkMax) return TROV_ERR_PARAM_OUTRANGE;
  inkNum_ = inkNum;
  for (int32_t i = 0; i < inkNum; ++i) {
    printInks_[static_cast<size_t>(i)] = printInkCodes[i];
    halftoneInks_[static_cast<size_t>(i)] = halftoneInkCodes[i];
  }
  ResetInkAmountData(pageMode, 0);
  if (DotCountingEnabled()) {
    if (TrovResult r = InitDotCounting(inkNum, printInkCodes, halftoneInkCodes); r != TROV_OK) return r;
    if (client_ != nullptr && InkConsumptionEnabled()) {
      if (records_->images.empty()) return TROV_ERR_PARAM;
      const IMAGE_INFO& first = records_->images[0];
      const int32_t args[4] = {first.image_size_x, first.image_size_y, first.image_res_x, first.image_res_y};
      if (TrovResult r = client_->SetJobParams(store_, args); r != TROV_OK) return r;
    }
  }
  return TROV_OK;
}

TrovResult OutputStageBase::StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                                      const uint8_t* halftoneInkCodes, int32_t, int32_t) {
  int32_t pageMode = 0;
  if (TrovResult r = TakePageInks(pageRecords, inkNum, printInkCodes, halftoneInkCodes, pageMode); r != TROV_OK)
    return r;
  if (CommandsEnabled() && resource_ != nullptr) {
    // The first page sends groups 3 and 4 in any page mode. Later pages send group 4 in modes 0
    // and 2 only, so three pages in mode 1 send it once.
    if (firstPage_ != 0) {
      if (TrovResult r = SendGroup(3, kKindFirstPageGroup); r != TROV_OK) return r;
      if (TrovResult r = SendGroup(4, kKindPageGroups); r != TROV_OK) {
        Report(msg::kPageCommand, pageMode);
        return r;
      }
    } else if (pageMode == 0 || pageMode == 2) {
      if (TrovResult r = SendGroup(4, kKindPageGroups); r != TROV_OK) {
        Report(msg::kCutPaperCommand, pageMode);
        return r;
      }
    }
    if (firstLayerPending_ != 0) {
      if (TrovResult r = SendGroup(14, kKindPageGroups); r != TROV_OK) {
        Report(msg::kFirstLayerCommand);
        return r;
      }
    }
  }
  firstPage_ = 0;
  int32_t layerMode = 0;
  // Decides about the next page: group 14 is due again if the layer mode is 0 or absent. With
  // another mode it goes out only on the first page after the job start.
  firstLayerPending_ = ReadStageInt(store_, outid::kLayerMode, &layerMode) != TROV_OK || layerMode == 0 ? 1 : 0;
  pageOpen_ = 1;
  pageEndedInRepeat_ = 0;
  return TROV_OK;
}

TrovResult OutputStageBase::SendCommandGroup1() {
  if (!CommandsEnabled() || resource_ == nullptr) return TROV_OK;
  return SendGroup(1, kKindJobGroups);
}

TrovResult OutputStageBase::EndPageCounts(int32_t terminate, int32_t& pageMode) {
  if (DotCountingEnabled()) {
    FinishPageDotCounts();
    if (InkConsumptionEnabled())
      if (TrovResult r = HandOverPageDotCounts(); r != TROV_OK) return r;
  }
  // Remembered for EndJob, which runs after the repeat may have ended and must not apply the
  // stored page mode to such a page.
  pageEndedInRepeat_ = repeatActive_;
  if (repeatActive_ != 0) pageMode = 0;
  if (terminate == 0 && spooler_ != nullptr && spooler_->Drain() == 0) return TROV_ERR_SPOOL;
  return TROV_OK;
}

// Mode 0 closes the page with 6, 7 and 8, mode 2 with 6 and 8. Mode 1 sends only 6 and leaves 7
// and 8 to EndJob. A terminate leaves out group 6 and keeps the page marked open.
TrovResult OutputStageBase::SendPageEndGroups(int32_t terminate, int32_t pageMode) {
  if (terminate == 0) {
    if (TrovResult r = SendGroup(6, kKindPageGroups); r != TROV_OK) return r;
    pageOpen_ = 0;
  }
  switch (pageMode) {
    case 0:
      if (TrovResult r = SendGroup(7, kKindPageGroups); r != TROV_OK) return r;
      return SendGroup(8, kKindPageGroups);
    case 1: return TROV_OK;
    case 2: return SendGroup(8, kKindPageGroups);
    default: return TROV_ERR_PARAM_OUTRANGE;
  }
}

TrovResult OutputStageBase::EndPage(int32_t terminate, int32_t pageMode) {
  // Taken before the internal parameters are updated, so the update cannot change whether this
  // page's groups are sent.
  const bool commands = CommandsEnabled();
  if (TrovResult r = EndPageCounts(terminate, pageMode); r != TROV_OK) return r;
  if (store_ != nullptr) {
    if (TrovResult r = store_->UpdateInternalParameters(); r != TROV_OK) {
      Report(msg::kInternalParameters);
      return r;
    }
    if (repeatActive_ == 0) {
      const int32_t marker = 12;
      store_->SetValue(outid::kPageEndMarker, &marker, 1, false);
    }
  }
  if (commands && resource_ != nullptr)
    if (TrovResult r = SendPageEndGroups(terminate, pageMode); r != TROV_OK) return r;
  return WaitEmpty();
}

TrovResult OutputStageBase::EndJob() {
  TrovResult result = TROV_OK;
  if (client_ != nullptr && InkConsumptionEnabled()) {
    std::vector<int32_t> amounts;
    // The length of the stored value sets how many amounts are read; an absent or empty value
    // skips the step.
    if (ReadStageInts(store_, outid::kInkAmount, amounts) == TROV_OK && !amounts.empty()) {
      if (TrovResult r = ReadJobInkAmounts(amounts.data(), static_cast<int32_t>(amounts.size())); r != TROV_OK)
        return r;
      if (store_ != nullptr && store_->Table() != nullptr)
        store_->Table()->SetInt32Values(outid::kInkAmount, amounts.data(), static_cast<int32_t>(amounts.size()), false);
    }
  }
  if (CommandsEnabled()) {
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    int32_t pageMode = 0;
    // After a page that ended in repeat the mode stays 0, so only group 9 follows. An absent page
    // mode is also taken as 0 here, while StartPage fails on it.
    if (pageEndedInRepeat_ == 0 && ReadStageInt(store_, paramid::kPageMode, &pageMode) != TROV_OK) pageMode = 0;
    if (TrovResult r = WaitEmpty(); r != TROV_OK) return r;
    if (resource_ != nullptr) {
      switch (pageMode) {
        case 0:
        case 2:
          if (TrovResult r = SendGroup(9, kKindJobGroups); r != TROV_OK) return r;
          break;
        case 1:
          // Mode 1 pages ended without groups 7 and 8, so they are sent once here before the job's
          // closing group.
          if (TrovResult r = SendGroup(7, kKindPageGroups); r != TROV_OK) return r;
          if (TrovResult r = SendGroup(8, kKindPageGroups); r != TROV_OK) return r;
          if (TrovResult r = SendGroup(9, kKindJobGroups); r != TROV_OK) return r;
          break;
        default: return TROV_ERR_PARAM_OUTRANGE;
      }
    }
    result = WaitEmpty();
    // The ring is stopped only after it has run empty, so that queued bytes are delivered first.
    if (result == TROV_OK) result = spooler_->Ring().Stop();
  }
  repeatActive_ = 0;
  return result;
}

TrovResult OutputStageBase::Terminate() {
  if (CommandsEnabled() && resource_ != nullptr) {
    // Needs the channel and the resource, so it comes before their release. A refused send or
    // client deletion returns early and leaves both in place.
    if (TrovResult r = SendGroup(10, kKindJobGroups); r != TROV_OK) return r;
  }
  if (client_ != nullptr)
    if (TrovResult r = client_->Delete(); r != TROV_OK) return r;
  ReleaseResources();
  return TROV_OK;
}

TrovResult OutputStageBase::StartRepeatMode() {
  TrovResult spool = TROV_OK;
  if (client_ != nullptr && InkConsumptionEnabled()) client_->StartRepeatMode();
  if (CommandsEnabled()) {
    spool = EndMark();
    if (spool == TROV_OK) spool = SendGroup(11, kKindRepeatGroups);
    if (spool == TROV_OK) spool = WaitEmpty();
  }
  // Repeat becomes active and the marker is stored even if a send was refused; the spool error
  // then takes precedence over the store's result.
  repeatActive_ = 1;
  const int32_t zero = 0;
  const TrovResult set = store_ != nullptr ? store_->SetValue(outid::kRepeatMarker, &zero, 1, false) : TROV_OK;
  return spool != TROV_OK ? spool : set;
}

TrovResult OutputStageBase::DoRepeat() {
  if (client_ != nullptr && InkConsumptionEnabled()) client_->DoRepeat();
  if (!CommandsEnabled()) return TROV_OK;
  if (TrovResult r = EndMark(); r != TROV_OK) return r;
  if (TrovResult r = SendGroup(12, kKindRepeatGroups); r != TROV_OK) return r;
  return WaitEmpty();
}

TrovResult OutputStageBase::EndRepeatMode() {
  TrovResult result = TROV_OK;
  if (client_ != nullptr) client_->EndRepeatMode();
  if (CommandsEnabled()) {
    result = EndMark();
    if (result == TROV_OK) result = SendGroup(13, kKindRepeatGroups);
    if (result == TROV_OK) result = WaitEmpty();
  }
  // Cleared even after a refused send, so that later pages follow their stored page mode again.
  repeatActive_ = 0;
  return result;
}

TrovResult OutputStageBase::OutputBand(const HalftoneBandResult& result, int32_t, const int32_t*, int32_t) {
  // The shared part only counts the band's dots; putting the band itself out is left to the
  // derived stage.
  return DotCountingEnabled() ? CountSetDots(result) : TROV_OK;
}

} // namespace pipeline
