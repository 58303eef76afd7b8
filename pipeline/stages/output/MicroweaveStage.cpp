/*
 * Sends halftoned bands through a loaded weave module and passes the printer commands it returns
 * to the spooler. Initialize binds the module, StartPage settles the instance count and creates
 * the weave handles, and OutputBand then feeds bands to WeaveBand, which calls one handle directly
 * or runs several through WeaveBandParallel and SendChunkBlock. While workers run, holding_
 * diverts their output into chunkLists_; at other times the same callback writes straight to the
 * spooler. Kept chunks have to leave before EndPage tells the handles that the page is over, and
 * handles have to be terminated before the binding is dropped.
 */
#include "MicroweaveStage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "OutputMessages.h"
#include "ParamStore.h"
#include "ResourceKind.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"

namespace pipeline {

namespace {

// Ids in the parameter store, not quantities. StartPage refuses a page unless both resolutions
// have a value; OpenHeadDumps hands all three values to the dump files.
constexpr int32_t kBitsPerColour = 1568;
constexpr int32_t kPrinterResX = 770;
constexpr int32_t kPrinterResY = 771;

// ESC ( v with a 4-byte count: the relative feed the stage adds after a parallel block.
void AppendFeed(std::vector<uint8_t>& block, int32_t lines) {
  // The last two bytes are the argument count, low byte first. With the four bytes of the line
  // count the command is 9 bytes long; 300 lines go out as 2C 01 00 00.
  const uint8_t head[] = {0x1B, 0x28, 0x76, 0x04, 0x00};
  block.insert(block.end(), head, head + sizeof head);
  const auto n = static_cast<uint32_t>(lines);
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

} // namespace

size_t RasterChunkList::ByteCount() const {
  size_t n = 0;
  for (const auto& c : chunks_) n += c.size();
  return n;
}

// Has two routes: with holding off the bytes go straight to the spooler, with holding on they are
// copied into a new chunk. The copy is needed because a chunk is sent only after the module's call
// has returned.
int32_t RasterChunkList::RasterOutToChunkList(void* list, const uint8_t* bytes, int32_t length) {
  auto* self = static_cast<RasterChunkList*>(list);
  // A null pointer is accepted together with length 0, so an empty write does not count as a
  // failure.
  if (self == nullptr || length < 0 || (bytes == nullptr && length > 0)) return 0;
  if (self->holding_ == nullptr || *self->holding_ == 0)
    return self->channel_ != nullptr ? self->channel_->Output(bytes, static_cast<uint32_t>(length)) : 0;
  if (self->chunks_.size() >= static_cast<size_t>(kMaxRasterChunks)) return 0;
  try {
    self->chunks_.emplace_back(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    // No exception may leave this callback: it runs beneath the module's code, possibly on a
    // worker thread, and the return value is its only way to report failure.
    return 0;
  }
  return 1;
}

MicroweaveStage::MicroweaveStage() = default;

MicroweaveStage::~MicroweaveStage() { ReleaseWeave(); }

// Only the exact value 1 selects this mode; a value that cannot be read counts as no.
bool MicroweaveStage::WeaveOneInstance() const {
  int32_t one = 0;
  return ReadStageInt(store_, paramid::kSingleWeaveInstance, &one) == TROV_OK && one == 1;
}

// Number of weave handles in use, which can be less than instanceCount_: four heads woven by a
// single instance give 1 here but still four output sets per band. Before the first page
// instanceCount_ is -1 and the result is 1, so loops over the handles look at slot 0 and must cope
// with it being null.
int32_t MicroweaveStage::ActiveInstances() const {
  if (instanceCount_ < 1) return 1;
  return WeaveOneInstance() ? 1 : instanceCount_;
}

// Handles go first because terminating them needs a function of the module, which resetting
// binding_ gives up. Terminated slots are nulled and a null binding is skipped, so calling this
// again, as the destructor does after Terminate, ends no handle twice.
void MicroweaveStage::ReleaseWeave() {
  if (binding_ != nullptr && binding_->MWIF_Terminate() != nullptr)
    for (void*& h : handles_)
      if (h != nullptr) {
        binding_->MWIF_Terminate()(h);
        h = nullptr;
      }
  handles_.fill(nullptr);
  binding_.reset();
  for (auto& list : chunkLists_) list.Clear();
  OutputStageBase::ReleaseResources();
}

void MicroweaveStage::ReleaseResources() { ReleaseWeave(); }

// The base has to succeed first; after that the module path is mandatory while the resource path
// is optional. Failures found here carry TROV_MODULE_OUTPUT in the code, whereas a base failure is
// returned unchanged.
TrovResult MicroweaveStage::Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) {
  if (TrovResult r = OutputStageBase::Initialize(spoolType, spoolFunction, userData); r != TROV_OK) return r;
  const std::optional<std::string> path = ReadStageString(store_, paramid::kMicroweaveModulePath);
  if (!path) {
    Report(msg::kMwModulePathNull);
    return TROV_ERR_FILE_OPEN | TROV_MODULE_OUTPUT;
  }
  // A binding that is already loaded is reused, so on a repeated Initialize the path only serves
  // the messages below.
  if (binding_ == nullptr || !binding_->IsLoaded()) {
    try {
      binding_ = std::make_unique<MicroweaveModuleBinding>(path->c_str());
    } catch (const std::bad_alloc&) {
      Report(msg::kMwModuleNew);
      return TROV_ERR_MEMORY | TROV_MODULE_OUTPUT;
    }
  }
  const int32_t bound = binding_->Bind();
  // A module that cannot be loaded is reported as a file-open error; any other binding failure
  // means the file was found unsuitable and becomes a format error.
  if (bound == kBindLoadFailed) {
    Report(msg::kMwModulePathWrong, path->c_str());
    return TROV_ERR_FILE_OPEN | TROV_MODULE_OUTPUT;
  }
  if (bound != kBindOk) {
    Report(msg::kMwModuleWrong, path->c_str());
    return TROV_ERR_FILE_FORMAT | TROV_MODULE_OUTPUT;
  }
  if (const std::optional<std::string> resource = ReadStageString(store_, paramid::kMicroweaveResourcePath)) {
    if (TrovResult r = CheckResourceKind(resource->c_str(), kKindMicroweave); r != TROV_OK) {
      Report(msg::kMwResourceWrong, resource->c_str());
      return r | TROV_MODULE_OUTPUT;
    }
  }
  return TROV_OK;
}

// Whether dumps are wanted is decided once per job, so changing the setting during a job has no
// effect until the next one. Clearing the list drops the dumps of the previous job's last page.
TrovResult MicroweaveStage::StartJob() {
  headDumpsOn_ = ImageDumpsWanted(store_, log_);
  headDumps_.clear();
  return OutputStageBase::StartJob();
}

// Builds a flat table indexed (conversion * instances + instance) * inks + ink, which
// DumpWovenLines uses to find its entry. With 4 instances and 6 inks, conversion 1, instance 2,
// ink 3 is entry (4 + 2) * 6 + 3 = 39. Changing the loop order here means changing that formula
// too.
TrovResult MicroweaveStage::OpenHeadDumps() {
  headDumps_.clear();
  headDumpInks_ = 0;
  if (!headDumpsOn_) return TROV_OK;
  std::vector<int32_t> inks;
  ReadStageInts(store_, paramid::KXIDS32_PRT_INKSET_ALL, inks);
  if (inks.size() > static_cast<size_t>(kImageDumpMaxInks)) return TROV_ERR_PARAM_OUTRANGE;
  int32_t resX = 0, resY = 0, bits = 0;
  ReadStageInt(store_, kPrinterResX, &resX);
  ReadStageInt(store_, kPrinterResY, &resY);
  ReadStageInt(store_, kBitsPerColour, &bits);
  // The record's count is held between 0 and the number of conversions actually stored, so the
  // loop below cannot index past the vector.
  const size_t convs = std::min(static_cast<size_t>(std::max(records_->convNum, 0)), records_->convs.size());
  try {
    headDumps_.resize(convs * static_cast<size_t>(instanceCount_) * inks.size());
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // Set only once the table exists. Until then it stays 0, which makes DumpWovenLines return
  // before it divides by this number.
  headDumpInks_ = inks.size();
  const char* prefix = log_->View().dump_prefix;
  size_t at = 0;
  for (size_t i = 0; i < convs; ++i) {
    // A conversion whose image index is out of range still gets its dumps, opened with size 0 by
    // 0, so the table keeps its regular layout.
    const int32_t image = records_->convs[i].image_index;
    const IMAGE_INFO* info =
        image >= 0 && static_cast<size_t>(image) < records_->images.size() ? &records_->images[static_cast<size_t>(image)]
                                                                            : nullptr;
    for (int32_t j = 0; j < instanceCount_; ++j)
      for (size_t k = 0; k < inks.size(); ++k) {
        ImageDump& dump = headDumps_[at++];
        dump.Reset(true);
        char name[96];
        std::snprintf(name, sizeof name, "StackedHT_Conv%d_s%d_ch%d", static_cast<int32_t>(i), j,
                      static_cast<int32_t>(k));
        if (dump.OpenHeadImage(prefix, name, resX, resY, info != nullptr ? info->image_size_x : 0,
                               info != nullptr ? info->image_size_y : 0, 1, &inks[k], bits) != TROV_OK) {
          Report("%s", msg::kDumpOpen);
          return TROV_ERR_SPOOL;
        }
      }
  }
  return TROV_OK;
}

// Each conversion's dumps receive the same lines, as the band result is divided by instance and
// not by conversion. Inks are matched by code because their order in the halftone output need not
// be that of the ink set; an ink the output lacks is skipped.
void MicroweaveStage::DumpWovenLines(const HalftoneBandResult& result) {
  if (headDumps_.empty() || instanceCount_ < 1 || result.lineNum <= 0 || headDumpInks_ == 0) return;
  const size_t instances = static_cast<size_t>(instanceCount_);
  const size_t inks = headDumpInks_;
  const size_t convs = headDumps_.size() / (instances * inks);
  std::vector<uint8_t> lines;
  for (size_t i = 0; i < convs; ++i)
    for (size_t j = 0; j < instances && j < result.sets.size(); ++j) {
      if (result.sets[j].groupOutputs.empty()) continue;
      const HTIF_DO_OUTPUT& o = result.sets[j].groupOutputs.front();
      if (o.outputData == nullptr || o.inkNum < 1 || o.inkNum > kHtifMaxInks) continue;
      // A line size covers all inks together, so 6000 bytes with 6 inks is 1000 bytes per ink
      // line.
      const int64_t b = o.outputLineSize / o.inkNum;
      for (size_t k = 0; k < inks; ++k) {
        ImageDump& dump = headDumps_[(i * instances + j) * inks + k];
        const ImageDumpPage& page = dump.Page();
        const int32_t code = page.inkCodes[0];
        int32_t u = 0;
        while (u < o.inkNum && o.inkCode[u] != code) ++u;
        if (u == o.inkNum) continue;
        // Only the rows and bytes that lie inside the dump's image.
        const int32_t first = std::max(result.vPos, 0);
        const int32_t end = std::min(result.vPos + result.lineNum, page.height);
        const int64_t width = std::min<int64_t>(b, page.bytesPerColorLine);
        if (end <= first || width <= 0) continue;
        try {
          lines.assign(static_cast<size_t>(end - first) * static_cast<size_t>(width), 0);
        } catch (const std::bad_alloc&) {
          // Out of memory ends the dumping of this band only; nothing is returned, so the caller
          // goes on to weave.
          return;
        }
        const uint8_t* plane = o.outputData + static_cast<int64_t>(u) * o.inkOffset;
        for (int32_t l = first; l < end; ++l)
          std::memcpy(lines.data() + static_cast<size_t>(l - first) * static_cast<size_t>(width),
                      plane + static_cast<int64_t>(l - result.vPos) * b, static_cast<size_t>(width));
        // WriteLines is given the dump's own line size as the stride, so lines packed to a smaller
        // width have to be spread out first.
        if (page.bytesPerColorLine != width) {
          // A dump line wider than the woven line: the rest of the line stays blank.
          std::vector<uint8_t> wide;
          try {
            wide.assign(static_cast<size_t>(end - first) * static_cast<size_t>(page.bytesPerColorLine), 0);
          } catch (const std::bad_alloc&) {
            return;
          }
          for (int32_t l = 0; l < end - first; ++l)
            std::memcpy(wide.data() + static_cast<size_t>(l) * static_cast<size_t>(page.bytesPerColorLine),
                        lines.data() + static_cast<size_t>(l) * static_cast<size_t>(width), static_cast<size_t>(width));
          lines.swap(wide);
        }
        dump.WriteLines(lines.data(), first, page.bytesPerColorLine, end - first, 1, 0);
      }
    }
}

// Groups are merged only when the value is exactly 1. A value that cannot be read is no error and
// leaves the records as they are.
TrovResult MicroweaveStage::PreparePage(CPRTInfoSet* pageRecords) {
  if (pageRecords == nullptr) return TROV_ERR_PARAM;
  int32_t merge = 0;
  if (ReadStageInt(store_, paramid::kOutGroupCountCheck, &merge) != TROV_OK) return TROV_OK;
  return merge == 1 ? MergeOutputGroups(pageRecords) : TROV_OK;
}

// The order matters: the instance count sizes the dumps and the weave handles, and the weave is
// set up while the spooler holds its output, before the base starts the page. The checks ahead of
// the hold can return directly.
TrovResult MicroweaveStage::StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                                      const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) {
  if (pageRecords == nullptr || printInkCodes == nullptr || halftoneInkCodes == nullptr) return TROV_ERR_PARAM;
  if (spooler_ == nullptr) return TROV_ERR_INTERNAL; // not initialised
  records_ = pageRecords;
  int32_t heads = 0, stacked = 0;
  // The layer count wins over the stacked sub-instances, and 0 counts as absent for both. Layer
  // count 0 with 4 stacked gives 4 instances; layer count 1 gives 1, whatever the stacked value
  // is.
  const bool haveHeads = ReadStageInt(store_, paramid::kLayerCount, &heads) == TROV_OK && heads != 0;
  int32_t count = 1;
  if (haveHeads) count = heads;
  else if (ReadStageInt(store_, paramid::kStackedSubInstances, &stacked) == TROV_OK && stacked != 0) count = stacked;
  if (count > kMaxWeaveInstances || count < 1) return TROV_ERR_PARAM_OUTRANGE;
  instanceCount_ = count;
  // Splitting follows from the layer count alone: instances that come from the stacked value are
  // woven without the splitter.
  splitHeads_ = haveHeads && heads > 1 ? heads : 0;
  splitTemplate_ = HTIF_DO_OUTPUT{};
  if (splitHeads_ > 0)
    if (TrovResult r = PrepareSplit(); r != TROV_OK) return r;
  if (!StageHasValue(store_, kPrinterResX) || !StageHasValue(store_, kPrinterResY)) {
    Report(msg::kPrinterResolution);
    return TROV_ERR_INTERNAL;
  }
  if (inkNum < 0 || inkNum > kStageInkMax) return TROV_ERR_PARAM_OUTRANGE;
  if (TrovResult r = OpenHeadDumps(); r != TROV_OK) return r;
  // Each error return from here to the release switches the hold off again, so that a failed page
  // start does not leave the spooler holding.
  spooler_->SetHold(true);
  if (CommandsEnabled()) {
    if (TrovResult r = EndMark(); r != TROV_OK) {
      spooler_->SetHold(false);
      return r;
    }
    // Copied into members because the weave record stores pointers to the codes and is itself kept
    // in initRecord_ beyond this call; the record also takes them as non-const.
    initPrintInks_.assign(printInkCodes, printInkCodes + inkNum);
    initHalftoneInks_.assign(halftoneInkCodes, halftoneInkCodes + inkNum);
    if (TrovResult r = InitializeWeave(inkNum, initPrintInks_.data(), initHalftoneInks_.data()); r != TROV_OK) {
      spooler_->SetHold(false);
      return r;
    }
  }
  if (TrovResult r = OutputStageBase::StartPage(pageRecords, inkNum, printInkCodes, halftoneInkCodes, unused, pageMode);
      r != TROV_OK) {
    spooler_->SetHold(false);
    return r;
  }
  spooler_->SetHold(false);
  // The page's command groups precede what the weave wrote while it was set up.
  if (spooler_->SendHeld() != 1) return TROV_ERR_SPOOL;
  if (CommandsEnabled()) return WaitEmpty();
  return TROV_OK;
}

// Creates one handle with instance number 0, or several numbered from 1. A failure midway leaves
// the handles already made in their slots, where EndJob or ReleaseWeave terminates them.
TrovResult MicroweaveStage::InitializeWeave(int32_t inkNum, int32_t* printInkCodes, uint8_t* halftoneInkCodes) {
  if (instanceCount_ > kMaxWeaveInstances) return TROV_ERR_PARAM_OUTRANGE;
  if (binding_ == nullptr || binding_->MWIF_Initialize() == nullptr) return TROV_ERR_INTERNAL;
  MWIF_INIT_PARAM record{};
  record.m_getValueParam = store_ != nullptr ? store_->Table() : nullptr;
  record.m_getValueFunc = GetValueFunc;
  record.leftMargin = 0;
  record.inkNum = inkNum;
  record.hr_inkCode = printInkCodes;
  record.ht_inkCode = halftoneInkCodes;
  // The default route writes straight to the spooler and serves the single-handle case; the loop
  // over several instances replaces it with a chunk list for each.
  record.rasterOut = reinterpret_cast<::RasterOutFunc>(&pipeline::RasterOutFunc);
  record.rasterOutParam = spooler_.get();
  record.errText = moduleText_;
  record.errTextSize = kStageTextCapacity;
  record.log = log_ != nullptr ? log_->Record() : nullptr;
  record.m_repeatModeFlg = repeatActive_;
  record.ht_image_info_num = records_->imageNum;
  record.ht_conv_info_num = records_->convNum;
  // These are pointers into the page's record set, not copies, so initRecord_ is good only for as
  // long as that set lives.
  record.p_base_info = &records_->base;
  record.p_image_info = records_->images.data();
  record.p_conv_info = records_->convs.data();
  // Emptied before the call so that fail reports only text the module wrote this time.
  moduleText_[0] = '\0';
  auto fail = [&](uint32_t code) {
    Report("%s", msg::kMwInitialize);
    if (moduleText_[0] != '\0') Report("%s", moduleText_);
    return static_cast<TrovResult>(code);
  };
  if (instanceCount_ < 2 || WeaveOneInstance()) {
    record.instanceNo = 0;
    // The module gets the address of the member, not of the local record, so what it points to
    // still exists after this method returns.
    initRecord_ = record;
    if (uint32_t r = binding_->MWIF_Initialize()(&handles_[0], &initRecord_); r != 0) return fail(r);
    return TROV_OK;
  }
  for (int32_t i = 0; i < instanceCount_; ++i) {
    RasterChunkList& list = chunkLists_[static_cast<size_t>(i)];
    // holding_ is still 0 during setup, so anything an instance writes while it is being created
    // bypasses the list and goes to the spooler at once.
    list.Bind(i, &holding_, spooler_.get());
    record.rasterOut = &RasterChunkList::RasterOutToChunkList;
    record.rasterOutParam = &list;
    record.instanceNo = static_cast<uint8_t>(i + 1);
    initRecord_ = record;
    if (uint32_t r = binding_->MWIF_Initialize()(&handles_[static_cast<size_t>(i)], &initRecord_); r != 0)
      return fail(r);
    // The module fills in its block height during the call. One height serves all instances, and
    // the last one's value stands.
    linesPerCall_ = initRecord_.linesPerCall;
  }
  // Without a block height there is nothing to cut bands into.
  if (linesPerCall_ < 1) return TROV_ERR_INTERNAL | TROV_MODULE_OUTPUT;
  return TROV_OK;
}

// The band spool types leave through the callback before any weaving. An empty band normally ends
// here too, but on a split page it still reaches WeaveSplitBand, which that way learns of last.
TrovResult MicroweaveStage::OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                                       int32_t last) {
  if (result.lineNum > 0)
    if (TrovResult r = OutputStageBase::OutputBand(result, inkNum, inkCodes, last); r != TROV_OK) return r;
  if (!IsByteSpool()) {
    if (result.lineNum <= 0 || result.sets.empty()) return TROV_OK;
    return BandCallbackDelivery(result.sets.front().groupOutputs, result.vPos, result.lineNum, inkNum, inkCodes,
                                spooler_->SpoolType());
  }
  if (CommandsEnabled() && splitHeads_ > 0) return WeaveSplitBand(result, last);
  if (!CommandsEnabled() || result.lineNum <= 0) return TROV_OK;
  if (TrovResult r = EndMark(); r != TROV_OK) return r;
  return WeaveBand(result, 0);
}

// Takes one of three routes: one instance gets the band as it stands, one handle serving several
// heads gets their lines interleaved, and several handles get the band in blocks of linesPerCall_
// lines. With pageEnd 1 the data pointers are null.
TrovResult MicroweaveStage::WeaveBand(const HalftoneBandResult& result, int32_t pageEnd) {
  if (result.sets.empty()) return TROV_OK;
  if (binding_ == nullptr || binding_->MWIF_DoMicroWeave() == nullptr) return TROV_ERR_INTERNAL;
  if (pageEnd != 1) DumpWovenLines(result);
  const int32_t groups = records_ != nullptr ? std::max(records_->outGroupNum, 1) : 1;
  const HalftoneOutputSet& first = result.sets.front();
  if (first.groupOutputs.empty()) return TROV_ERR_INTERNAL;
  const HTIF_DO_OUTPUT& o = first.groupOutputs.front();
  // No ink to divide the line among: the halftone stage's own check for such an output.
  if (o.inkNum < 1) {
    Report("%s", msg::kOutputInkNumZero);
    return TROV_ERR_INTERNAL;
  }
  const auto weave = [&](void* handle, MWIF_DO_PARAM& p) -> TrovResult {
    if (TrovResult r = spooler_->SetDataKind(kKindRaster); r != TROV_OK) return r;
    if (uint32_t r = binding_->MWIF_DoMicroWeave()(handle, &p); r != 0) {
      Report("%s", msg::kMwExecute);
      return static_cast<TrovResult>(r);
    }
    return TROV_OK;
  };
  // Computed in 64 bits and checked, since the module's record holds the line size in 32.
  const int64_t lineSet = static_cast<int64_t>(o.outputLineSize) * groups;
  if (lineSet > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  if (instanceCount_ < 2) {
    MWIF_DO_PARAM p{o.inkNum * groups, o.inkOffset, pageEnd == 1 ? nullptr : o.outputData,
                    static_cast<int32_t>(lineSet), result.lineNum, result.vPos, pageEnd};
    return weave(handles_[0], p);
  }
  const auto instances = static_cast<size_t>(instanceCount_);
  if (result.sets.size() < instances) return TROV_ERR_INTERNAL;
  if (WeaveOneInstance()) {
    // With 2 instances, 1 group, 4 inks and a line size of 4000, b is 1000 and an interleaved line
    // is 8000 bytes; ink 2 of set 1 then starts at byte (4 + 2) * 1000 = 6000.
    const int64_t b = o.outputLineSize / o.inkNum;
    const int64_t size = static_cast<int64_t>(instanceCount_) * lineSet;
    if (size > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
    uint8_t* data = nullptr;
    if (pageEnd != 1) {
      // The record says every line is `size` bytes: each set's output groups in turn, each
      // group's inks b bytes apiece. A group a set does not have stays blank.
      try {
        interleaved_.assign(static_cast<size_t>(result.lineNum) * static_cast<size_t>(size), 0);
      } catch (const std::bad_alloc&) {
        return TROV_ERR_MEMORY;
      }
      uint8_t* out = interleaved_.data();
      for (int32_t line = 0; line < result.lineNum; ++line)
        for (size_t s = 0; s < instances; ++s)
          for (int32_t g = 0; g < groups; ++g) {
            const std::vector<HTIF_DO_OUTPUT>& outputs = result.sets[s].groupOutputs;
            const HTIF_DO_OUTPUT* go = static_cast<size_t>(g) < outputs.size() ? &outputs[static_cast<size_t>(g)] : nullptr;
            for (int32_t u = 0; u < o.inkNum; ++u) {
              if (go != nullptr && go->outputData != nullptr)
                std::memcpy(out, go->outputData + static_cast<int64_t>(u) * go->inkOffset + line * b,
                            static_cast<size_t>(b));
              // The position moves on even when nothing was copied; otherwise a missing group
              // would shift all data behind it.
              out += b;
            }
          }
      data = interleaved_.data();
    }
    MWIF_DO_PARAM p{o.inkNum * groups, static_cast<int32_t>(b), data, static_cast<int32_t>(size), result.lineNum,
                    result.vPos, pageEnd};
    const TrovResult r = weave(handles_[0], p);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(interleaved_);
    return r;
  }
  const int32_t c = linesPerCall_;
  if (c < 1) return TROV_ERR_INTERNAL;
  // Rounded up: 100 lines in blocks of 48 make 3 chunks of 48, 48 and 4 lines, the last starting
  // 96 lines below vPos.
  const int32_t chunks = (result.lineNum + c - 1) / c;
  TrovResult firstFailure = TROV_OK;
  for (int32_t k = 0; k < chunks; ++k) {
    std::array<MWIF_DO_PARAM, kMaxWeaveInstances> records{};
    const int32_t rest = result.lineNum % c;
    const int32_t lines = (k == chunks - 1 && rest != 0) ? rest : c;
    for (size_t i = 0; i < instances; ++i) {
      const HTIF_DO_OUTPUT& so = result.sets[i].groupOutputs.front();
      if (so.inkNum < 1) {
        Report("%s", msg::kOutputInkNumZero);
        return TROV_ERR_INTERNAL;
      }
      // Offset within one ink's plane. With a line size of 6000, 6 inks and blocks of 48, chunk 2
      // starts at 6000 * 48 * 2 / 6 = 96000, which is 96 lines of 1000 bytes.
      const int64_t offset = static_cast<int64_t>(so.outputLineSize) * c * k / so.inkNum;
      records[i] = {so.inkNum, so.inkOffset, pageEnd == 1 ? nullptr : so.outputData + offset, so.outputLineSize,
                    lines, result.vPos + c * k, pageEnd};
    }
    if (TrovResult r = spooler_->SetDataKind(kKindRaster); r != TROV_OK) return r;
    if (TrovResult r = WeaveBandParallel(records); r != TROV_OK) {
      Report("%s", msg::kMwExecute);
      // A failed chunk does not stop the ones after it; the first failure is what the caller gets.
      if (firstFailure == TROV_OK) firstFailure = r;
    }
  }
  return firstFailure;
}

// Workers draw instance numbers from a shared counter until it runs out, so 2 threads can serve 4
// instances. The lock covers only the draw, leaving the weaving itself parallel, and results need
// no lock because each index goes to one thread.
uint32_t MicroweaveStage::WeaveWorker(void* argument) {
  auto* shared = static_cast<WeaveShared*>(argument);
  for (;;) {
    shared->lock.Enter();
    const int32_t index = shared->next++;
    shared->lock.Leave();
    if (index >= shared->count) return 0;
    const auto i = static_cast<size_t>(index);
    shared->results[i] = shared->binding->MWIF_DoMicroWeave()((*shared->handles)[i], &(*shared->records)[i]);
  }
}

// Runs one block through all instances, waits, then either sends what they produced or keeps it.
// The calling thread does no weaving itself: even with a thread count of 1 a worker is started.
TrovResult MicroweaveStage::WeaveBandParallel(std::array<MWIF_DO_PARAM, kMaxWeaveInstances>& records) {
  int32_t threads = 1;
  if (ReadStageInt(store_, paramid::kHtThreadNum, &threads) != TROV_OK || threads < 1) threads = 1;
  threads = std::min(threads, kMaxWeaveInstances);
  WeaveShared shared;
  shared.count = instanceCount_;
  shared.binding = binding_.get();
  shared.handles = &handles_;
  shared.records = &records;
  // Chunks kept from an earlier band stay in front of this band's.
  holding_ = 1;
  std::array<ThreadDesc, kMaxWeaveInstances> descs;
  int32_t started = 0;
  TrovResult startFailure = TROV_OK;
  for (int32_t t = 0; t < threads; ++t) {
    descs[static_cast<size_t>(t)].routine = &MicroweaveStage::WeaveWorker;
    descs[static_cast<size_t>(t)].argument = &shared;
    startFailure = StartThread(&descs[static_cast<size_t>(t)]);
    // Workers already running still finish all instances, but the start failure decides the result
    // and their output is dropped below.
    if (startFailure != TROV_OK) break;
    ++started;
  }
  if (started > 0) {
    // The join has to come before anything else: the workers use shared on this stack frame, and
    // an instance still weaving once holding_ is 0 would write to the spooler out of order.
    JoinThreads(descs.data(), started);
    CloseThreads(descs.data(), started);
  }
  holding_ = 0;
  TrovResult result = startFailure;
  for (int32_t i = 0; result == TROV_OK && i < instanceCount_; ++i)
    result = static_cast<TrovResult>(shared.results[static_cast<size_t>(i)]);
  if (result != TROV_OK) {
    // Kept chunks of earlier bands go as well, since the lists do not tell them apart from the
    // failed block's.
    for (auto& list : chunkLists_) list.Clear();
    return result;
  }
  const int32_t c = linesPerCall_;
  int32_t feed = records[0].htLineNum;
  if (records[0].startLine >= 0) feed += records[0].startLine % c;
  feedLines_ = feed / c * c;
  if (feedLines_ < c) return TROV_OK; // kept for the next block or the page end
  const TrovResult sent = SendChunkBlock(c);
  feedLines_ = 0;
  return sent;
}

// Joins the chunks of all instances into one buffer and sends it with a single Output call, so
// nothing can come between them and their feed. The lists are empty afterwards whatever the
// outcome, so a failed block is not sent again later.
TrovResult MicroweaveStage::SendChunkBlock(int32_t feed) {
  std::vector<uint8_t> block;
  try {
    // Room for the 9-byte feed command, so appending it does not make the block grow again.
    size_t total = 9;
    for (int32_t i = 0; i < instanceCount_; ++i) total += chunkLists_[static_cast<size_t>(i)].ByteCount();
    block.reserve(total);
    for (int32_t i = 0; i < instanceCount_; ++i)
      for (const auto& chunk : chunkLists_[static_cast<size_t>(i)].Chunks())
        block.insert(block.end(), chunk.begin(), chunk.end());
    if (feed > 0) AppendFeed(block, feed);
  } catch (const std::bad_alloc&) {
    for (auto& list : chunkLists_) list.Clear();
    return TROV_ERR_MEMORY;
  }
  for (auto& list : chunkLists_) list.Clear();
  if (block.empty()) return TROV_OK;
  if (block.size() > UINT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  return spooler_->Output(block.data(), static_cast<uint32_t>(block.size())) != 0 ? TROV_OK : TROV_ERR_SPOOL;
}

// No feed is added, because kept chunks stand for less than a full block.
TrovResult MicroweaveStage::SendKeptChunks() {
  bool any = false;
  for (const auto& list : chunkLists_) any = any || !list.Chunks().empty();
  return any ? SendChunkBlock(0) : TROV_OK;
}

TrovResult MicroweaveStage::EndPage(int32_t terminate, int32_t pageMode) {
  const bool commands = CommandsEnabled();
  // In repeat mode the caller's page mode is ignored: 0 makes the weave end the page below and is
  // also what the base receives.
  if (repeatActive_ != 0) pageMode = 0;
  if (commands) {
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    if (handles_[0] != nullptr && pageMode == 0) {
      // Must come before the end records: holding_ is 0 now, so what the instances write in reply
      // goes straight to the spooler and would overtake the kept chunks.
      if (TrovResult r = SendKeptChunks(); r != TROV_OK) return r;
      uint32_t firstFailure = 0;
      for (int32_t i = 0; i < ActiveInstances(); ++i) {
        // An end record has no data, a line count of 1 and pageEnd set. Each active instance gets
        // one even after another has failed, and the first failure is returned.
        MWIF_DO_PARAM end{0, 0, nullptr, 0, 1, 0, 1};
        if (uint32_t r = binding_->MWIF_DoMicroWeave()(handles_[static_cast<size_t>(i)], &end);
            r != 0 && firstFailure == 0)
          firstFailure = r;
      }
      feedLines_ = 0;
      if (firstFailure != 0) return static_cast<TrovResult>(firstFailure) | TROV_MODULE_OUTPUT;
    }
  }
  return OutputStageBase::EndPage(terminate, pageMode);
}

// Sends what is still kept, then terminates the handles but leaves the module loaded, so the next
// job's pages can create new ones.
TrovResult MicroweaveStage::EndJob() {
  if (CommandsEnabled()) {
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    if (TrovResult r = SendKeptChunks(); r != TROV_OK) return r;
    for (int32_t i = 0; i < ActiveInstances(); ++i) {
      void*& h = handles_[static_cast<size_t>(i)];
      if (h == nullptr) continue;
      const uint32_t r = binding_->MWIF_Terminate()(h);
      // Nulled before the result is looked at, so a handle whose termination failed is not
      // terminated again by ReleaseWeave. Handles after it keep their slots and are ended there.
      h = nullptr;
      if (r != 0) {
        Report("%s", msg::kMwTerminate);
        return static_cast<TrovResult>(r);
      }
    }
    splitter_.Reset();
  }
  return OutputStageBase::EndJob();
}

// When the base fails, the weave stays in place; the destructor still releases it.
TrovResult MicroweaveStage::Terminate() {
  if (TrovResult r = OutputStageBase::Terminate(); r != TROV_OK) return r;
  ReleaseWeave();
  return TROV_OK;
}

// Without a handle there is nothing to flush and that counts as success. Unlike EndPage, this
// stops at the first instance that fails.
TrovResult MicroweaveStage::Flush() {
  if (handles_[0] == nullptr || binding_ == nullptr) return TROV_OK;
  for (int32_t i = 0; i < ActiveInstances(); ++i)
    if (uint32_t r = binding_->MWIF_Flush()(handles_[static_cast<size_t>(i)]); r != 0)
      return static_cast<TrovResult>(r) | TROV_MODULE_OUTPUT;
  return TROV_OK;
}

// Converts image lines to printer lines and feeds the whole blocks between them. Both ends are
// rounded down before subtracting, so the result stays on the block grid: from 100 to 300 at 360
// image and 720 printer resolution with c = 48 gives (12 - 4) * 48 = 384.
TrovResult MicroweaveStage::FeedLines(int32_t from, int32_t to) {
  const int32_t c = linesPerCall_;
  if (instanceCount_ < 2 || c == 0) return TROV_OK;
  int32_t resY = 0;
  if (ReadStageInt(store_, kPrinterResY, &resY) != TROV_OK) return TROV_ERR_INTERNAL;
  if (records_ == nullptr || records_->images.empty() || records_->images[0].image_res_y <= 0) return TROV_ERR_PARAM;
  const int64_t r = records_->images[0].image_res_y;
  const int64_t n = (static_cast<int64_t>(to) * resY / r / c - static_cast<int64_t>(from) * resY / r / c) * c;
  if (n <= c || n > INT32_MAX) return TROV_OK;
  // Flushed output and kept chunks belong above the gap, so they have to reach the spooler before
  // the feed command.
  if (TrovResult f = Flush(); f != TROV_OK) return f;
  if (TrovResult s = SendKeptChunks(); s != TROV_OK) return s;
  std::vector<uint8_t> feed;
  AppendFeed(feed, static_cast<int32_t>(n));
  return spooler_->Output(feed.data(), static_cast<uint32_t>(feed.size())) != 0 ? TROV_OK : TROV_ERR_SPOOL;
}

} // namespace pipeline

namespace pipeline {

// Wraps bitmaps in a halftone result so that they take the same path as halftoned bands. No pixels
// are copied: directBand_ points into the caller's bitmaps and is meaningful only during this
// call. Each bitmap becomes one output set with a single group.
TrovResult MicroweaveStage::OutputDirectBand(int32_t valid, const AreaInfo* areas, int32_t, BandBmpInfo2* bitmaps,
                                             int32_t count, const IMAGE_INFO* image, int32_t last) {
  if (valid == 0 || areas == nullptr || bitmaps == nullptr || count <= 0 || image == nullptr) return TROV_ERR_PARAM;
  const int32_t channels = image->data_ch_num;
  if (channels < 1 || channels > kHtifMaxInks || image->p_data_ch_code == nullptr) return TROV_ERR_PARAM_OUTRANGE;
  // Counts image_size_x bytes for each channel: 5000 wide with 4 channels gives 20000.
  const int64_t lineSize = static_cast<int64_t>(image->image_size_x) * channels;
  if (lineSize > INT32_MAX || lineSize < 0) return TROV_ERR_PARAM_OUTRANGE;
  if (!directBand_.Resize(1, 1, count)) return TROV_ERR_MEMORY;
  const TROV_RECT& band = areas[0].band_rect;
  directBand_.vPos = band.top;
  directBand_.lineNum = band.bottom - band.top;
  for (int32_t i = 0; i < count; ++i) {
    const BandBmpInfo2& bitmap = bitmaps[i];
    if (bitmap.pp_bits == nullptr) return TROV_ERR_PARAM;
    HTIF_DO_OUTPUT& o = directBand_.sets[static_cast<size_t>(i)].groupOutputs[0];
    o = HTIF_DO_OUTPUT{};
    o.outputLineNum = band.bottom - band.top;
    o.outputHeadNum = 1;
    o.outputLineSize = static_cast<int32_t>(lineSize);
    o.vPos = band.top;
    o.inkNum = channels;
    for (int32_t k = 0; k < channels; ++k) o.inkCode[k] = image->p_data_ch_code[k];
    o.outputData = bitmap.pp_bits[0];
    if (channels > 1) {
      // Only the first two channel pointers are compared, so all further planes have to follow at
      // the same distance. The distance may be negative.
      const ptrdiff_t offset = bitmap.pp_bits[1] - bitmap.pp_bits[0];
      if (offset > INT32_MAX || offset < INT32_MIN) return TROV_ERR_PARAM_OUTRANGE;
      o.inkOffset = static_cast<int32_t>(offset);
    }
  }
  return OutputBand(directBand_, channels, image->p_data_ch_code, last);
}

} // namespace pipeline
