// The stacked stage's page, job and query operations; the band path is in
// StackedHalftoneStageBand.cpp, the tone tables in StackedHalftoneStageTones.cpp.
#include "StackedHalftoneStage.h"

#include <algorithm>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "ParamStore.h"
#include "StackedMessages.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "common/ToneLutBuilder.h"

namespace pipeline {

namespace {
constexpr int32_t kInkDirectType = 3;

// Null may be passed, and the pointer ends null, so freeing the same field twice does nothing the
// second time.
void FreeBuffer(uint8_t*& p) {
  delete[] p;
  p = nullptr;
}

// size x factor bytes, or null (an oversized or failed allocation).
uint8_t* NewBuffer(uint64_t size, uint64_t factor) {
  const uint64_t bytes = size * factor;
  // Dividing back reveals a product that wrapped around 64 bits; a zero factor is left out to
  // avoid dividing by it.
  if (factor != 0 && bytes / factor != size) return nullptr;
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return nullptr;
  // A zero size still yields one byte, so null means failure and nothing else. The parentheses
  // zero the memory.
  return new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]();
}
} // namespace

StackedHalftoneStage::StackedHalftoneStage(uint8_t engine1Pass, uint8_t engine2Pass)
    : engine1_(engine1Pass), engine2_(engine2Pass) {
  stackCount_ = 1;
}

StackedHalftoneStage::~StackedHalftoneStage() { ReleaseAll(); }

// Slot and Rec check no index: slots_ must already cover c. Handle, Record and InitRecord are the
// checked forms for callers that may ask outside the table.
void*& StackedHalftoneStage::Slot(int32_t c, int32_t w, int32_t k) {
  return slots_[static_cast<size_t>(c)].handles[static_cast<size_t>(w)][static_cast<size_t>(k)];
}

HTIF_DO_PARAM& StackedHalftoneStage::Rec(int32_t c, int32_t w, int32_t k) {
  return slots_[static_cast<size_t>(c)].records[static_cast<size_t>(w)][static_cast<size_t>(k)];
}

void* StackedHalftoneStage::Handle(int32_t c, int32_t w, int32_t k) const {
  if (c < 0 || w < 0 || k < 0 || w >= kMaxHalftoneWorkers || k >= kStackSlots || static_cast<size_t>(c) >= slots_.size())
    return nullptr;
  return slots_[static_cast<size_t>(c)].handles[static_cast<size_t>(w)][static_cast<size_t>(k)];
}

const HTIF_DO_PARAM* StackedHalftoneStage::Record(int32_t c, int32_t w, int32_t k) const {
  if (c < 0 || w < 0 || k < 0 || w >= kMaxHalftoneWorkers || k >= kStackSlots || static_cast<size_t>(c) >= slots_.size())
    return nullptr;
  return &slots_[static_cast<size_t>(c)].records[static_cast<size_t>(w)][static_cast<size_t>(k)];
}

const HTIF_INIT_PARAM* StackedHalftoneStage::InitRecord(int32_t c, int32_t w, int32_t k) const {
  if (c < 0 || w < 0 || k < 0 || w >= kMaxHalftoneWorkers || k >= kStackSlots || static_cast<size_t>(c) >= slots_.size())
    return nullptr;
  return &slots_[static_cast<size_t>(c)].inits[static_cast<size_t>(w)][static_cast<size_t>(k)];
}

void* StackedHalftoneStage::GetInstance(int32_t c, int32_t w) const {
  // slots_ grows but is not shrunk by a page with fewer conversions, so the page's own count has
  // to bound c here.
  if (c >= PageConvCount()) return nullptr;
  return Handle(c, w, 0);
}

// The slot after the layers holds the base: with 4 layers, slots 0 to 3 are layers and slot 4 is
// the instance initialised to convert only.
void* StackedHalftoneStage::ConvertingInstance(int32_t c) const { return Handle(c, 0, stackCount_); }

void* StackedHalftoneStage::HoldingInstance(int32_t w) const { return Handle(0, w, stackCount_); }

TrovResult StackedHalftoneStage::StartJob() {
  // The dumps are opened at each page start; no image rows go into them.
  dumpsOn_ = ImageDumpsWanted(store_, log_);
  dumps_.clear();
  return TROV_OK;
}

// Prepares a page in a fixed order: free the last page's buffers, check the layer count, size the
// tables, run the engine-2 pass, then initialise and start the engine-1 instances. The tone tables
// and the process line come after that because they follow the instances. A failure returns at
// once and leaves the handles made so far in slots_ for a later release.
TrovResult StackedHalftoneStage::StartPage(CPRTInfoSet* records, int32_t continuation) {
  if (store_ == nullptr || records == nullptr) return TROV_ERR_PARAM;
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  records_ = records;
  // Has to run before stackCount_ changes, because the old count tells which record owns the
  // base's buffers.
  ReleasePageBuffers();
  const IMAGE_INFO* pageImages = records->images.data();
  if (TrovResult r = SetupColorEdge(records->imageNum, &pageImages); r != TROV_OK) return r;
  if (ReadStageInt(store_, paramid::kDefSpoolType, &spoolType_) != TROV_OK) spoolType_ = records->SpoolType();
  if (engine2_ != 0) {
    int32_t both = 0;
    // With engine 2 on, the engine-1 flag is read anew for each page and a missing value turns it
    // off. Without engine 2 the constructor's flag stays.
    engine1_ = ReadStageInt(store_, paramid::kInkAmountModeCopy, &both) == TROV_OK && both != 0 ? 1 : 0;
  }
  int32_t n = -1;
  // A failed read counts as no layer count, whatever it left in n, and is refused by the next
  // test.
  if (ReadStageInt(store_, paramid::kStackedSubInstances, &n) != TROV_OK) n = -1;
  if (n < 1) return TROV_ERR_PARAM_NOT_SUPPORT;
  // The layers and the bases of one conversion and worker share 18 slots.
  int32_t bases = 1;
  // Uses the same conditions as InitializeHandles does for engine2Bases_. The two must agree, or
  // the slot check below would not cover the second base.
  if (engine2_ != 0) {
    int32_t special = 0;
    bool colour = false, other = false;
    if (ReadStageInt(store_, kSpecialBaseValue, &special) == TROV_OK && special != 0 &&
        ClassifyImages(&colour, &other, records->imageNum, records->images.data()) == 2)
      bases = 2;
  }
  // With 18 slots, 17 layers and one base fit, but 17 layers and two bases need 19 and are
  // refused.
  if (n + bases > kStackSlots) {
    Report(msg::kStackCountSlots, n, bases, kStackSlots);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  stackCount_ = n;
  workerCount_ = GetThreadCount();
  pageWorkers_ = workerCount_;
  const int32_t imageNum = records->imageNum;
  const int32_t convNum = records->convNum;
  try {
    // The tables only grow, so slots of earlier pages keep their handles until these are ended.
    if (slots_.size() < static_cast<size_t>(convNum)) slots_.resize(static_cast<size_t>(convNum));
    if (buffers_.size() < static_cast<size_t>(convNum)) buffers_.resize(static_cast<size_t>(convNum));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (TrovResult r = SetupInkSets(pageImages, imageNum, records->convs.data(), convNum); r != TROV_OK) return r;
  if (TrovResult r = CopyImageInfo(imageNum, pageImages); r != TROV_OK) return r;
  // An active repeat overrides the caller's continuation with 0.
  pageContinuation_ = repeatActive_ != 0 ? 0 : continuation;
  newPageFlag_ = 1;
  BASE_INFO* base = &records->base;
  if (engine2_ != 0) {
    // A failed pass has left its message; the page goes on with what it made.
    (void)RunEngine2Pass(base, imageCopies_.data(), imageNum, records->convs.data(), convNum);
    // The engine-2 handles occupy the same slots that engine 1 initialises next, so they must be
    // ended before they are overwritten.
    if (engine1_ != 0)
      if (TrovResult r = TerminateInstances(); r != TROV_OK) return r;
  }
  if (engine1_ != 0) {
    if (TrovResult r = InitializeEngine1Handles(base, imageCopies_.data(), imageNum, records->convs.data(), convNum);
        r != TROV_OK)
      return r;
    // Starting waits until every instance is initialised, as InitializeEngine1Handles goes through
    // all conversions and workers first.
    for (int32_t c = 0; c < convNum; ++c)
      for (int32_t w = 0; w < pageWorkers_; ++w)
        if (TrovResult r = StartInstances(c, w); r != TROV_OK) return r;
  }
  // AllocSubBuffers frees the buffers of the slot this names, so it has to follow the count used
  // for the latest start.
  previousStackCount_ = stackCount_;
  if (TrovResult r = BuildToneTables(); r != TROV_OK) return r;
  if (TrovResult r = TakeProcessLine(Handle(0, 0, 0), convNum); r != TROV_OK) return r;
  int32_t bits = 0;
  if (ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK) return TROV_ERR_INTERNAL;
  if (records->images.empty()) return TROV_ERR_PARAM;
  if (TrovResult r = PreparePageTables(bits, pageWorkers_); r != TROV_OK) return r;
  // Per-page band state starts over; -1 marks a first row not yet known, since 0 is a valid row.
  firstRows_.fill(-1);
  producedLines_.fill(0);
  // Cleared only now, because the engine-2 pass above sets the flag while initialising and reads
  // it when merging.
  stackFlagUsed_ = false;
  firstInstanceIndex_ = 0;
  unprocessedLines_ = 0;
  return OpenDumps(records->images.data(), convNum, records->convs.data());
}

// Starts the base, then layer 0, then the other layers, since each borrows from the one before.
// The base's record owns its input, intent and CCC buffers and layer 0 owns its input buffer; all
// other pointers in the row are shared. ReleasePageBuffers relies on exactly this ownership, so a
// new allocation here needs a matching free there.
TrovResult StackedHalftoneStage::StartInstances(int32_t c, int32_t w) {
  const int32_t n = stackCount_;
  if (TrovResult r = Ht().HTIF_StartPage()(Slot(c, w, n), nullptr); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  if (TrovResult r = AllocSubBuffers(Slot(c, w, n), Rec(c, w, n), Rec(c, w, previousStackCount_)); r != TROV_OK)
    return r;
  if (TrovResult r = Ht().HTIF_StartPage()(Slot(c, w, 0), nullptr); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  HTIF_DO_PARAM& first = Rec(c, w, 0);
  // After an engine-2 pass, conversion 0 and worker 0 come here a second time on the same page,
  // with the earlier buffer still in place.
  FreeBuffer(first.inputBuffer);
  first.inputBufferSize = 0;
  uint32_t size = 0, expansion = 0;
  if (TrovResult r = Ht().HTIF_GetInputBufferSize()(Slot(c, w, 0), &size, 2); r != TROV_OK)
    return r | TROV_MODULE_HALFTONE;
  if (TrovResult r = Ht().HTIF_GetInputBufferExpansion()(Slot(c, w, 0), &expansion); r != TROV_OK)
    return r | TROV_MODULE_HALFTONE;
  // The allocation is size times expansion, while the record keeps the plain size: 4096 with an
  // expansion of 4 allocates 16384 bytes and records 4096.
  first.inputBuffer = NewBuffer(size, expansion);
  if (first.inputBuffer == nullptr) {
    Report(msg::kStackedInputAlloc);
    return TROV_ERR_MEMORY;
  }
  first.inputBufferSize = static_cast<int32_t>(size);
  // Layer 0 takes the base's intent and CCC buffers by pointer, which is why AllocSubBuffers has
  // to come first.
  const HTIF_DO_PARAM& base = Rec(c, w, n);
  first.intentBuffer = base.intentBuffer;
  first.intentBufferSize = base.intentBufferSize;
  first.cccBuffer = base.cccBuffer;
  first.cccBufferSize = base.cccBufferSize;
  for (int32_t k = 1; k < n; ++k) {
    // Copies the whole record, pointers included, so layer 0 must be complete by now. Layers 1 to
    // n - 1 thus share its input buffer and free nothing themselves.
    Rec(c, w, k) = first;
    if (TrovResult r = Ht().HTIF_StartPage()(Slot(c, w, k), nullptr); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  }
  return TROV_OK;
}

// Allocates the three buffers that a base record owns, each sized by what its instance reports.
// `old` may be the same record as `record`: the pointers are null after the first free, so the
// frees further down do nothing then. On failure, buffers already made stay in the record for the
// next release.
TrovResult StackedHalftoneStage::AllocSubBuffers(void* handle, HTIF_DO_PARAM& record, HTIF_DO_PARAM& old) {
  FreeBuffer(old.inputBuffer);
  FreeBuffer(old.cccBuffer);
  FreeBuffer(old.intentBuffer);
  uint32_t size = 0, expansion = 0;
  auto getFailed = [&](TrovResult r) {
    Report(msg::kStackedGetFunc);
    return r | TROV_MODULE_HALFTONE;
  };
  if (TrovResult r = Ht().HTIF_GetInputBufferSize()(handle, &size, 2); r != TROV_OK) return getFailed(r);
  if (TrovResult r = Ht().HTIF_GetInputBufferExpansion()(handle, &expansion); r != TROV_OK) return getFailed(r);
  FreeBuffer(record.inputBuffer);
  record.inputBuffer = NewBuffer(size, expansion);
  if (record.inputBuffer == nullptr) {
    Report(msg::kStackedInputAlloc);
    return TROV_ERR_MEMORY;
  }
  record.inputBufferSize = static_cast<int32_t>(size);
  if (TrovResult r = Ht().HTIF_GetIntentBufferSize()(handle, &size, 2); r != TROV_OK) return getFailed(r);
  FreeBuffer(record.intentBuffer);
  // The intent buffer reuses the expansion asked for the input buffer.
  record.intentBuffer = NewBuffer(size, expansion);
  if (record.intentBuffer == nullptr) {
    Report(msg::kStackedIntentAlloc);
    return TROV_ERR_MEMORY;
  }
  record.intentBufferSize = static_cast<int32_t>(size);
  if (TrovResult r = Ht().HTIF_GetCCCBufferSize()(handle, &size, 2); r != TROV_OK) return getFailed(r);
  // Without records, or with a negative count, the factor is 0 and NewBuffer gives a one-byte
  // buffer, so the pointer is still not null.
  const int32_t ccc = records_ != nullptr ? std::max(records_->base.color_conv_ch_info_num, 0) : 0;
  FreeBuffer(record.cccBuffer);
  record.cccBuffer = NewBuffer(size, static_cast<uint64_t>(ccc));
  if (record.cccBuffer == nullptr) {
    Report(msg::kStackedCccAlloc);
    return TROV_ERR_MEMORY;
  }
  record.cccBufferSize = static_cast<int32_t>(size);
  return TROV_OK;
}

// Frees the owned buffers of each conversion and worker, then blanks the records. It runs at page
// start and from ReleaseAll, in both cases with stackCount_ still that of the buffers.
void StackedHalftoneStage::ReleasePageBuffers() {
  if (stackCount_ != 0) {
    // Keeps the index inside a row of 18 slots: the base can be at most slot 17.
    const int32_t n = std::clamp(stackCount_, 0, kStackSlots - 1);
    for (ConvSlots& conv : slots_)
      for (auto& row : conv.records) {
        // Only the base's three buffers and layer 0's input are freed. The other records hold
        // copies of these pointers, and freeing through them would free the same memory twice.
        FreeBuffer(row[static_cast<size_t>(n)].inputBuffer);
        FreeBuffer(row[static_cast<size_t>(n)].intentBuffer);
        FreeBuffer(row[static_cast<size_t>(n)].cccBuffer);
        FreeBuffer(row[0].inputBuffer);
      }
  }
  // Clears the shared pointers as well, which would otherwise refer to memory just freed.
  for (ConvSlots& conv : slots_)
    for (auto& row : conv.records) row.fill(HTIF_DO_PARAM{});
}

// Produces the merged package from conversion 0 and worker 0 alone. All conversions are
// initialised first, but only this one row is started and asked for its packages. The merge
// happens before StartPage ends these instances, as the packages stay in the module's memory.
TrovResult StackedHalftoneStage::RunEngine2Pass(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                                TROV_CONVERT_INFO* convs, int32_t convNum) {
  if (TrovResult r = InitializeEngine2Handles(base, images, imageNum, convs, convNum); r != TROV_OK) return r;
  if (TrovResult r = StartInstances(0, 0); r != TROV_OK) return r;
  // Set here as well as in StartPage, so that an engine-1 start on the same page frees the slot
  // this pass filled.
  previousStackCount_ = stackCount_;
  // Entries past this page's count must not keep pointers from an earlier pass.
  sluts_.fill(SlutPackage{});
  for (int32_t k = 0; k < stackCount_ + engine2Bases_; ++k) {
    uint32_t size = 0;
    void* package = nullptr;
    if (TrovResult r = Ht().HTIF_GetSlut()(Slot(0, 0, k), &size, &package); r != TROV_OK)
      return r | TROV_MODULE_HALFTONE;
    // The slot number becomes the package number, which gives the layout the merge expects: layers
    // first, then the base, then a second base.
    sluts_[static_cast<size_t>(k)] = {static_cast<const uint8_t*>(package), static_cast<int64_t>(size)};
  }
  return MergeAndStoreSlut(store_, records_->images.data(), PageImageCount(), sluts_, stackCount_, stackFlagUsed_);
}

TrovResult StackedHalftoneStage::InitializeEngine2Handles(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                                          TROV_CONVERT_INFO* convs, int32_t convNum) {
  return InitializeHandles(true, base, images, imageNum, convs, convNum);
}

TrovResult StackedHalftoneStage::InitializeEngine1Handles(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                                          TROV_CONVERT_INFO* convs, int32_t convNum) {
  return InitializeHandles(false, base, images, imageNum, convs, convNum);
}

// Fills an init record for every conversion, worker and slot, then initialises the instances in a
// second round. Layers get an ink-direct version of the images and halftone unless the spool type
// is 2; bases get their own version and only convert. The engine-2 pass uses one worker and may
// add a second base, while engine 1 uses all page workers and one base.
TrovResult StackedHalftoneStage::InitializeHandles(bool engine2, BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                                   TROV_CONVERT_INFO* convs, int32_t convNum) {
  if (base == nullptr || images == nullptr || convs == nullptr) return TROV_ERR_PARAM;
  if (imageNum == 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  const int32_t n = stackCount_;
  std::vector<int32_t> values;
  if (AssignConvProperValues(values, convNum, base->p_out_group_info, base->out_group_info_num) != TROV_OK)
    return TROV_ERR_PARAM_OUTRANGE;
  int32_t special = 0;
  const bool f = ReadStageInt(store_, kSpecialBaseValue, &special) == TROV_OK && special != 0;
  if (engine2) {
    bool colour = false, other = false;
    engine2Bases_ = f && ClassifyImages(&colour, &other, PageImageCount(), records_->images.data()) == 2 ? 2 : 1;
  }
  const int32_t bases = engine2 ? engine2Bases_ : 1;
  const int32_t workers = engine2 ? 1 : pageWorkers_;
  std::vector<int32_t> specialProper;
  ReadStageInts(store_, stackid::kSpecialBaseProper, specialProper);
  try {
    ReadStageInts(store_, paramid::kInksetAllSrc, srcInks_);
    if (srcInks_.size() > static_cast<size_t>(kStageInkMax)) srcInks_.resize(kStageInkMax);
    // The image versions are members, not locals, because the init records keep pointers into
    // them. The vectors must not be resized while those records are in use.
    baseCopy_.assign(images, images + imageNum);
    layerCopy_.assign(images, images + imageNum);
    baseCodes_.assign(static_cast<size_t>(imageNum), {});
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // When engine 1 runs beside engine 2, ink-direct images with as many channels as the ink set get
  // that set as their codes. The codes are stored per image in baseCodes_, since the image record
  // holds only a pointer.
  if (!engine2 && engine2_ != 0)
    for (int32_t i = 0; i < imageNum; ++i) {
      IMAGE_INFO& image = baseCopy_[static_cast<size_t>(i)];
      image.bytes_for_next_pixel = image.data_ch_num;
      if (image.data_type == kInkDirectType && image.data_ch_num == inkSetCount_) {
        std::copy(inkSet_.begin(), inkSet_.begin() + inkSetCount_, baseCodes_[static_cast<size_t>(i)].begin());
        image.p_data_ch_code = baseCodes_[static_cast<size_t>(i)].data();
      }
    }
  for (int32_t c = 0; c < convNum; ++c) {
    HTIF_INIT_PARAM conv;
    if (TrovResult r = FillConvInitParam(c, values, base, images, imageNum, convs, convNum, &conv); r != TROV_OK)
      return r;
    // Each pass enables just its own engine, even when the page uses both.
    conv.ht_dual_engine = 1;
    conv.ht_engine2_enable = engine2 ? engine2_ : 0;
    conv.ht_engine1_enable = engine2 ? 0 : engine1_;
    const int32_t imageIndex = convs[c].image_index;
    const bool hasImage = imageIndex >= 0 && imageIndex < imageNum;
    if (hasImage) {
      // Layers read every used image as ink-direct data in the source inks. Two conversions of one
      // image write the same values here, so the repetition does no harm.
      IMAGE_INFO& layerImage = layerCopy_[static_cast<size_t>(imageIndex)];
      layerImage.data_type = kInkDirectType;
      layerImage.data_ch_num = static_cast<int32_t>(srcInks_.size());
      layerImage.p_data_ch_code = srcInks_.data();
      layerImage.bytes_for_next_pixel = 1;
    }
    // With 4 layers and 2 bases the slots are 0 to 3 and 4 to 5, so the last base is slot 5; with
    // one base it is slot 4.
    const int32_t lastBase = n + bases - 1;
    bool specialBase = false;
    if (engine2 && hasImage) {
      const int32_t type = images[imageIndex].data_type;
      // With two bases, each conversion that has an image gets a special base. With one base it
      // takes value 837 and an image of type 3 or -3, and then the sole base is the special one.
      specialBase = engine2Bases_ == 2 || (f && (type == 3 || type == -3));
      if (specialBase) {
        // Changes the copy used by the bases only. The engine-1 pass assigns baseCopy_ anew, so
        // this does not carry over.
        IMAGE_INFO& baseImage = baseCopy_[static_cast<size_t>(imageIndex)];
        baseImage.data_type = 2;
        baseImage.data_ch_num = 4;
        stackFlagUsed_ = true;
      }
    }
    for (int32_t w = 0; w < workers; ++w)
      for (int32_t k = 0; k <= lastBase; ++k) {
        HTIF_INIT_PARAM& record = slots_[static_cast<size_t>(c)].inits[static_cast<size_t>(w)][static_cast<size_t>(k)];
        // Starts from the conversion's common record; the lines after it set what differs by
        // worker and slot.
        record = conv;
        record.err_text = workerTexts_[static_cast<size_t>(w)].data();
        record.ht_stack_base = n;
        if (k < n) {
          record.ht_mode = spoolType_ == 2 ? kModeConvertOnly : kModeHalftone;
          record.ht_stack_index = k;
          record.p_image_info = layerCopy_.data();
          // Each layer takes the next value: from 10, layers 0, 1 and 2 get 10, 11 and 12. A base
          // keeps what FillConvInitParam gave, unless it is the special one.
          record.cmm_subtype_proper = values[static_cast<size_t>(c)] + k;
        } else {
          record.ht_mode = kModeConvertOnly;
          record.ht_stack_index = k;
          record.p_image_info = baseCopy_.data();
          if (specialBase && k == lastBase) {
            // With an empty list the common value stays, but the stack flag is set regardless.
            if (!specialProper.empty()) record.cmm_subtype_proper = specialProper[0];
            record.ht_stack_flag = 1;
          }
        }
      }
  }
  // A separate round, because the loop above may still alter an image that an earlier conversion's
  // records point to. After a failure the instances already made stay in slots_, where
  // TerminateInstances, EndJob or ReleaseAll finds them.
  for (int32_t c = 0; c < convNum; ++c)
    for (int32_t w = 0; w < workers; ++w)
      for (int32_t k = 0; k < n + bases; ++k)
        if (TrovResult r = Ht().HTIF_Initialize()(
                &Slot(c, w, k), &slots_[static_cast<size_t>(c)].inits[static_cast<size_t>(w)][static_cast<size_t>(k)]);
            r != TROV_OK)
          return r;
  return TROV_OK;
}

// Ends all instances in the table, including those of conversions this page does not use. A first
// failure stops the walk, and the handles not yet reached stay in their slots. An unloaded module
// gives success with nothing done.
TrovResult StackedHalftoneStage::TerminateInstances() {
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_OK;
  TrovResult remembered = TROV_OK;
  for (ConvSlots& conv : slots_)
    for (SlotRow& row : conv.handles)
      for (void*& h : row) {
        if (h == nullptr) continue;
        const TrovResult r = EndInstance(h, remembered);
        // Cleared before the result is looked at, so a handle whose end failed is not ended again.
        h = nullptr;
        if (r != TROV_OK && remembered == TROV_OK) return r | TROV_MODULE_HALFTONE;
      }
  return remembered;
}

// Unlike TerminateInstances, a failure does not return at once: the remaining handles are skipped
// and kept, but the job's counters are still reset.
TrovResult StackedHalftoneStage::EndJob() {
  TrovResult result = TROV_OK;
  bool terminateFailed = false;
  if (binding_ != nullptr && binding_->IsLoaded())
    for (ConvSlots& conv : slots_)
      for (SlotRow& row : conv.handles)
        for (void*& h : row) {
          if (h == nullptr || terminateFailed) continue;
          const TrovResult r = EndInstance(h, result);
          h = nullptr;
          if (r != TROV_OK && result == TROV_OK) {
            result = r | TROV_MODULE_HALFTONE;
            terminateFailed = true;
          }
        }
  runningOffset_ = 0;
  largestBandBottom_ = 0;
  // After a failed end the repeat state is kept, and a following StartPage would still see it.
  if (!terminateFailed) repeatActive_ = 0;
  return result;
}

TrovResult StackedHalftoneStage::EndPage() { return TROV_OK; }

// Goes through the layers and the base, hence k up to and including stackCount_. All possible
// workers are visited, not just the page's; slots without an instance are skipped through the null
// from Handle.
TrovResult StackedHalftoneStage::ResetVPositions(int32_t convNum) {
  for (int32_t c = 0; c < convNum; ++c)
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w)
      for (int32_t k = 0; k <= stackCount_ && k < kStackSlots; ++k)
        if (void* h = Handle(c, w, k); h != nullptr)
          if (TrovResult r = Ht().HTIF_SetVPosition()(h, 0); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return TROV_OK;
}

// Final release, also run by the destructor. Instances are ended while the module is still bound,
// so this loop must stay ahead of the reset of binding_. Results are ignored, so one failing
// instance does not keep the others from being ended.
void StackedHalftoneStage::ReleaseAll() {
  if (binding_ != nullptr && binding_->IsLoaded() && binding_->HTIF_Terminate() != nullptr)
    for (ConvSlots& conv : slots_)
      for (SlotRow& row : conv.handles)
        for (void*& h : row)
          if (h != nullptr) {
            binding_->HTIF_Terminate()(h);
            h = nullptr;
          }
  buffers_.clear();
  binding_.reset();
  groupAreas_.reset();
  groupAreaHeld_ = 0;
  for (HalftoneOutputSet& set : bandResult_.sets) {
    set.extraValues.clear();
    // The output records outlive the group areas released above, so their data pointers are
    // cleared.
    for (HTIF_DO_OUTPUT& out : set.groupOutputs) out.outputData = nullptr;
  }
  // A count of 0 marks the page buffers as released, and a second call then skips them.
  if (stackCount_ != 0) {
    ReleasePageBuffers();
    stackCount_ = 0;
  }
}

TrovResult StackedHalftoneStage::GetInkOrder(int32_t* outCount, int32_t* outCodes, uint8_t* outBytes, int32_t count,
                                             const int32_t* codes) {
  // Without an output ink set the printer's is taken; codes found in neither keep the caller's byte.
  return LookUpInkOrder(Handle(0, 0, 0), InkOrderRules{true, true}, outCount, outCodes, outBytes, count, codes);
}

bool StackedHalftoneStage::IsHalftoneDirect(int32_t c) const {
  // The index is checked against the page's images, not its conversions; one outside them gives
  // false.
  return c >= 0 && c < PageImageCount() && records_->images[static_cast<size_t>(c)].data_type == TROV_HALFTONE_DIRECT;
}

} // namespace pipeline
