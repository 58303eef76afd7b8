// The controller's initialisation: record copies, ink sets, resources, engines and geometry.
#include "HalftoneController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "ColorConvertData.h"
#include "EngineCallbacks.h"
#include "InkSet.h"
#include "common/TraceFile.h"

namespace halftone {
namespace {

// Every controller of the process writes the one error log: one lock for all of them.
std::mutex& ErrorLogLock() {
  // A function-local static is built on first use and, since C++11, by one thread only, so
  // controllers on different threads can ask for the lock without setting it up beforehand.
  static std::mutex lock;
  return lock;
}

constexpr int32_t kValuePrinterInks = 786, kValueSourceInks = 518, kValueHtOutputInks = 1596,
                  kValueHtInputInks = 1595, kValueRgbSet = 517, kValueCmykSet = 516, kValuePrintMode = 258,
                  kValueResourcePath = 264, kValueFolder = 1042, kValueHRes = 1566, kValueBits = 1568,
                  kValueInkOrder = 1626, kValuePlaneTuples = 1655, kValueSampleSize = 1646,
                  kValueSecondSampleSize = 837;
// FetchInkSets looks for this channel code to detect an attribute plane, and drops it from the
// input channel list when the data type is 1.
constexpr int32_t kAttributeChannel = 3;
// For this data type InitializeController stops after the geometry and gives up its engines and
// resources.
constexpr int32_t kDataTypeDirect = 8;

// The list of a value as looked up; false when it is absent.
bool ListOf(const InitValue& v, CodeList& out) {
  // An absent value leaves the caller's list untouched, so the caller must supply its own
  // fallback.
  if (!v.Present()) return false;
  // Lists hold at most 20 codes; longer values are cut at the list's end.
  out.count = v.count < kMaxListCodes ? v.count : kMaxListCodes;
  // Elements of four bytes are copied as one block; other widths go through At one by one and are
  // widened or narrowed to int32_t.
  if (v.elementSize == static_cast<int32_t>(sizeof(int32_t))) {
    std::memcpy(out.codes, v.data, static_cast<size_t>(out.count) * sizeof(int32_t));
  } else {
    for (int32_t i = 0; i < out.count; ++i) out.codes[i] = static_cast<int32_t>(v.At(i));
  }
  // The tail is zeroed so that codes of an earlier, longer list do not linger behind the new
  // count.
  std::fill(out.codes + out.count, std::end(out.codes), 0);
  return true;
}

bool ReadList(const InitRecord& record, int32_t id, CodeList& out) {
  return ListOf(FindInitValue(record, static_cast<uint32_t>(id)), out);
}

std::string ReadText(const InitRecord& record, int32_t id) {
  const InitValue v = FindInitValue(record, static_cast<uint32_t>(id));
  if (!v.Present()) return {};
  const auto* bytes = static_cast<const char*>(v.data);
  // The length is bounded by the value's byte size, so text stored without a terminator is not
  // read past its end, and text with one stops there.
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(v.ByteSize())));
}

} // namespace

// Returns the first position of the code, so a duplicate resolves to its earliest entry, and -1
// when the list does not hold it.
int32_t CodeList::Find(int32_t code) const {
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] == code) return i;
  return -1;
}

HalftoneController::~HalftoneController() {
  // The engines go first, so their jobs end and their instances are deleted while the resources
  // still exist.
  DestroyEngines();
  // Released without a trace line: HTIF_Terminate has written its return line already.
  resources_.reset();
}

void HalftoneController::ErrorLog(const char* text) {
  // The text is kept in the controller even when there is no log to write to, cut to the buffer's
  // size if it is longer.
  std::snprintf(message_, sizeof message_, "%s", text);
  if (log_ == nullptr) return;
  // The lock covers the shared last-error text as well as the file: the writer copies the text
  // before it takes a lock of its own.
  const std::lock_guard<std::mutex> guard(ErrorLogLock());
  WriteErrorLog(log_->error_log_path, log_->last_error, text, nullptr);
}

void HalftoneController::CreateEngines() {
  for (int32_t i = 0; i < 2; ++i) {
    // An engine that already exists is kept, so the call may be repeated: CreateEngineInstances
    // makes it again after the pre-pass has emptied the slots.
    if (!enabled_[i] || engines_[i]) continue;
    // A factory, when one is set, takes the place of the built-in engine class.
    engines_[i] = factory_ != nullptr ? factory_() : std::unique_ptr<EngineApi>(new (std::nothrow) VexEngineApi());
    if (!engines_[i]) continue;
    engines_[i]->SetLogger(&trace_);
    engines_[i]->SetEngineIndex(i);
  }
}

void HalftoneController::DestroyEngines() {
  // Jobs must end before their instances are deleted. The result is dropped because the teardown
  // goes on either way.
  EndEngineJobs();
  for (auto& engine : engines_) {
    if (!engine) continue;
    engine->VEX_CPR_DeleteInstance();
    engine.reset();
  }
}

void HalftoneController::DeleteResource() {
  trace_.Log("DeleteResource()");
  reductionTable_.clear();
  resources_.reset();
}

TrovResult HalftoneController::FetchInkSets() {
  if (Image() == nullptr) return kInternalError;
  // An attribute plane is present when the record announces or forces one, or when one of the
  // image's channel codes is the attribute channel.
  attributePlane_ = record_.attributeImage != 0 || record_.attrPlaneForce != 0;
  for (int32_t i = 0; i < Image()->data_ch_num && Image()->p_data_ch_code != nullptr; ++i)
    attributePlane_ = attributePlane_ || Image()->p_data_ch_code[i] == kAttributeChannel;
  printerValue_ = FindInitValue(record_, kValuePrinterInks);
  const InitValue source = FindInitValue(record_, kValueSourceInks);
  // The counts the engine traces list the band's rows by, as the initialisation found them.
  trace_.outInkCount = printerValue_.count;
  trace_.inChannelCount = source.count;
  // The printer and source lists are required and end the initialisation when absent. The two HT
  // lists below are optional and fall back to these, which is why these are read first.
  if (!ListOf(printerValue_, printerInks_)) {
    ErrorLog("HT: GetValue(INKSET_ALL(prt)) inkcode can't get\n");
    return TROV_ERR_PMI;
  }
  if (!ListOf(source, sourceInks_)) {
    ErrorLog("HT: GetValue(INKSET_ALL(src)) inkcode can't get\n");
    return TROV_ERR_PMI;
  }
  if (!ReadList(record_, kValueHtOutputInks, htOutputInks_)) htOutputInks_ = printerInks_;
  if (!ReadList(record_, kValueHtInputInks, htInputInks_)) htInputInks_ = sourceInks_;
  const int32_t type = Image()->data_type;
  // The data type picks the input channels: type 1 takes the RGB set without the attribute
  // channel, type 2 the CMYK set as it stands, and other types the HT input inks.
  if (type == 1) {
    if (!ReadList(record_, kValueRgbSet, inputChannels_)) {
      ErrorLog("HT: GetValue(RGBSET_ALL) inkcode can't get\n");
      return TROV_ERR_PMI;
    }
    CodeList kept;
    // Compacts the list in order, so the codes {0, 1, 2, 3} become {0, 1, 2} with a count of 3.
    for (int32_t i = 0; i < inputChannels_.count; ++i)
      if (inputChannels_.codes[i] != kAttributeChannel) kept.codes[kept.count++] = inputChannels_.codes[i];
    inputChannels_ = kept;
  } else if (type == 2) {
    if (!ReadList(record_, kValueCmykSet, inputChannels_)) {
      ErrorLog("HT: GetValue(CMYKSET_ALL) inkcode can't get\n");
      return TROV_ERR_PMI;
    }
  } else {
    inputChannels_ = htInputInks_;
  }
  return TROV_OK;
}

TrovResult HalftoneController::InitializeResources() {
  trace_.Log("InitializeResource()");
  const InitValue mode = FindInitValue(record_, kValuePrintMode);
  // Checked before the resources are made, so a missing print mode leaves none behind.
  if (!mode.Present()) return TROV_ERR_PARAM;
  // The folder is kept as a member because CheckReInit compares the next call's folder with it.
  folder_ = ReadText(record_, kValueFolder);
  resourcePath_ = ReadText(record_, kValueResourcePath);
  resources_.emplace();
  const TrovResult result = resources_->Init(mode.FirstInt(), resourcePath_.c_str(), folder_.c_str(), record_);
  if (result != TROV_OK) {
    ErrorLog("HT: resource initialize error\n");
    // A half-initialised object must not stay: InitializeController takes existing resources as
    // ready and would skip this step on the next call.
    resources_.reset();
    return result;
  }
  trace_.Log(resources_->UsesReplacementTable() ? "CResourceEdit was created\n" : "CResourceBase was created\n");
  return result;
}

TrovResult HalftoneController::CreateEngineInstances() {
  CreateEngines();
  for (int32_t i = 0; i < 2; ++i) {
    if (!enabled_[i] || !engines_[i]) continue;
    // A recreated engine object takes the plane sample size again.
    if (sampleSize_[i] != 0) engines_[i]->SetInkElement(sampleSize_[i]);
    // The engine is given its slot number counted from 1, while SetEngineIndex takes it counted
    // from 0.
    const int32_t e = engines_[i]->VEX_CPR_CreateInstanceEx(&image_, &halftone_, &options_[i], &callbacks_, i + 1);
    if (e != 0) {
      int32_t detail = 0;
      engines_[i]->GetDetailError(&detail);
      char text[128];
      std::snprintf(text, sizeof text, "HT: Halftone Module Initialize Error(%d:%d)\n", e, detail);
      ErrorLog(text);
      // The first failure ends the loop, so the second engine is not created after the first has
      // failed. StartEngineJobs differs here and tries both.
      return EngineFailure(e);
    }
  }
  return TROV_OK;
}

TrovResult HalftoneController::CreateEngineSequence() {
  limitOrLayers_ = HasLimitOrLayers(record_);
  // The result is also kept in the member, because InitializeController publishes the ink order
  // itself only when it is 0; otherwise the pre-pass below has done so.
  const int32_t c = dualInit_ = DualInitCheck(record_, limitOrLayers_);
  if (trace_.On()) {
    char text[64];
    std::snprintf(text, sizeof text, "VEX Dual Initialize Check : %d\n", c);
    trace_.Log(text);
  }
  // A size of 0 means that CreateEngineInstances leaves the engine's own setting alone.
  sampleSize_[0] = sampleSize_[1] = 0;
  if (enabled_[1] && engines_[1]) {
    const InitValue v837 = FindInitValue(record_, kValueSecondSampleSize);
    // The condition groups as (present and not 0) or input type below 101. A value of 0 with input
    // type 101 gives 1; input type 100 gives 2 whatever the value holds.
    sampleSize_[1] = (v837.Present() && v837.FirstInt() != 0) || image_.input_type < 101 ? 2 : 1;
  } else {
    const InitValue sample = FindInitValue(record_, kValueSampleSize);
    if (sample.Present()) sampleSize_[0] = sample.FirstInt();
  }
  if (c != 0 && resources_) {
    // The pre-pass runs the engines on the plain resources once, so that the ink order, the
    // double gammas and the shared tables exist before the converted resources are made.
    resources_->SetReadMode(0);
    trace_.Log("Pre-CreateInstance()\n");
    // Each step runs only if the one before succeeded, but the engines are destroyed and the read
    // mode is switched back in either case, so a failed pre-pass leaves no engine reading the
    // plain resources.
    TrovResult r = CreateEngineInstances();
    if (r == TROV_OK) r = StartEngineJobs();
    if (r == TROV_OK) r = PublishInkOrder();
    if (r == TROV_OK) r = EndEngineJobs();
    DestroyEngines();
    resources_->SetReadMode(kReadModeConverted);
    if (r != TROV_OK) return r;
  }
  // Needed for the case without a pre-pass, where the read mode has not been set yet.
  if (resources_) resources_->SetReadMode(kReadModeConverted);
  trace_.Log("CreateInstance()\n");
  return CreateEngineInstances();
}

// Starts a job on every existing engine and carries on after a failure. jobStarted_ records which
// ones run, so that EndEngineJobs ends just those.
TrovResult HalftoneController::StartEngineJobs() {
  TrovResult result = TROV_OK;
  for (int32_t i = 0; i < 2; ++i) {
    if (!engines_[i]) continue;
    const int32_t e = engines_[i]->VEX_CPR_StartJob();
    if (e != 0) {
      char text[128];
      int32_t detail = 0;
      engines_[i]->GetDetailError(&detail);
      std::snprintf(text, sizeof text, "HT: Halftone Module StartJob Error(%d:%d)\n", e, detail);
      ErrorLog(text);
      // The second engine's failure is the result when both fail.
      result = EngineFailure(e);
    } else {
      jobStarted_[i] = 1;
    }
  }
  return result;
}

TrovResult HalftoneController::EndEngineJobs() {
  TrovResult result = TROV_OK;
  for (int32_t i = 0; i < 2; ++i) {
    if (!engines_[i] || jobStarted_[i] == 0) continue;
    const int32_t e = engines_[i]->VEX_CPR_EndJob();
    if (e == 0) {
      // The flag is cleared on success only, so after a failed end a later call tries again for as
      // long as the engine exists.
      jobStarted_[i] = 0;
    } else {
      char text[128];
      std::snprintf(text, sizeof text, "HT: Halftone Module EndJob Error(%d:%d)\n", e, 0);
      ErrorLog(text);
      result = EngineFailure(e);
    }
  }
  return result;
}

TrovResult HalftoneController::StoreOutputOrder() {
  // With two engines both orders are stored in turn, so the second engine's order is the one that
  // remains in the members.
  for (auto& engine : engines_) {
    if (!engine) continue;
    uint8_t order[kMaxListCodes] = {};
    const int32_t count = engine->VEX_CPR_GetOutputColorOrder(order);
    // The controller keeps 16 order bytes: a longer order is cut there.
    inkOrderCount = std::clamp(count, 0, 16);
    std::memcpy(inkOrder, order, static_cast<size_t>(inkOrderCount));
    if (record_.setValue != nullptr)
      record_.setValue(record_.storeContext, kValueInkOrder, inkOrder, inkOrderCount);
  }
  return TROV_OK;
}

TrovResult HalftoneController::ComputeGeometry() {
  // The pointer is used unchecked: FetchInkSets has to run first, as it refuses a record without
  // an image.
  const IMAGE_INFO* info = Image();
  width_ = info->image_size_x;
  channelCount_ = info->data_ch_num;
  // A channel mapping that is already set is kept. InitializeController zeroes the count before it
  // makes new engines, which lets the mapping be filled again, with at most 16 channels.
  if (mappedCount_ < 1) {
    mappedCount_ = std::min(channelCount_, 16);
    for (int32_t i = 0; i < mappedCount_; ++i)
      channelCodes_[i] = info->p_data_ch_code != nullptr ? info->p_data_ch_code[i] : 0;
  }
  outputInkCount = htOutputInks_.count > 0 ? htOutputInks_.count : printerInks_.count;
  halfWidth_ = halftone_.h_expansion == kHalfExpansion;
  // Half expansion works on pairs of pixels, so an odd width is rounded up: 1001 becomes 1002.
  const int64_t w = halfWidth_ ? (width_ + 1) / 2 * 2 : width_;
  const int64_t p = info->bytes_for_next_pixel;
  // Both values must be at least 1 before the division by the channel count below.
  if (p < 1 || channelCount_ < 1) return TROV_ERR_PARAM;
  // With fewer bytes per pixel step than channels, the step is the size of one sample in a
  // separate plane; otherwise it spans all channels. For width 1000 and 4 mapped channels of 4, a
  // step of 1 gives 1000 * 4 * 1 = 4000 bytes, and a step of 4 gives 1000 * 4 * 4 / 4 = 4000 as
  // well.
  const int64_t rowBytes = p < channelCount_ ? w * mappedCount_ * p : w * mappedCount_ * p / channelCount_;
  interleaved_ = p >= channelCount_;
  gathered = 0;
  int64_t h = 0;
  // The output width is a percentage of the input width: 1000 pixels with a product of 200 give
  // 2000. The half expansion code is tested first because it is a marker, not a percentage. Any
  // other negative product leaves the width at 0.
  const int64_t product = static_cast<int64_t>(halftone_.h_expansion) * scale_;
  if (halftone_.h_expansion == kHalfExpansion || product == kHalfExpansion) {
    h = (width_ + 1) / 2;
  } else if (product >= 0) {
    h = width_ * product / 100;
  }
  // Bits are rounded up to whole bytes, and below 8 bits the row is then padded to a multiple of
  // four. For 1001 pixels of 2 bits, (2002 + 7) / 8 gives 251 bytes, padded to 252.
  int64_t perInk = (bits_ * h + 7) / 8;
  if (bits_ < 8) perInk = (perInk + 3) / 4 * 4;
  const int64_t all = perInk * outputInkCount;
  // Output bits below 0 would lay the output rows out before the caller's buffer.
  if (perInk < 0) return TROV_ERR_PARAM_OUTRANGE;
  // The sizes are computed in 64 bits and checked here, before they are narrowed to the 32-bit
  // members.
  if (rowBytes > INT32_MAX || all > INT32_MAX) return TROV_ERR_MEMORY;
  inputRowBytes_ = static_cast<int32_t>(rowBytes);
  outputRowBytesPerInk = static_cast<int32_t>(perInk);
  outputRowBytes = static_cast<int32_t>(all);
  // The controller's own horizontal maps, for scales the engine does not express; their tables
  // are had at the first gather.
  return PlanRowMaps(maps_, scale_, width_, static_cast<int32_t>(p), image_.h_size_max);
}

TrovResult HalftoneController::CopyConversion() {
  const TROV_CONVERT_INFO* conv = record_.conversion;
  if (conv == nullptr) return TROV_ERR_PARAM;
  convIndex_ = record_.convIndex;
  colorReproduction_ = conv->color_reproduction;
  imageIndex_ = conv->image_index;
  conversionInks_ = CodeList{};
  conversionInks_.count = conv->out_ink_num;
  for (int32_t i = 0; i < conv->out_ink_num; ++i)
    conversionInks_.codes[i] = conv->p_out_ink_code != nullptr ? conv->p_out_ink_code[i] : 0;
  // Finds where each conversion ink sits in the HT output and input lists. An ink missing from
  // either list rejects the whole conversion, since its rows would have no place to come from or
  // go to.
  for (int32_t j = 0; j < conversionInks_.count; ++j) {
    outputSlot_[j] = htOutputInks_.Find(conversionInks_.codes[j]);
    inputSlot_[j] = htInputInks_.Find(conversionInks_.codes[j]);
    if (outputSlot_[j] < 0 || inputSlot_[j] < 0) return TROV_ERR_PARAM;
  }
  int32_t map[kMaxListCodes] = {};
  // Maps each printer ink position to its position in the source list: printer inks {5, 7} with
  // source inks {7, 5} give {1, 0}. An ink the source lacks maps to 0.
  for (int32_t i = 0; i < printerInks_.count; ++i) {
    const int32_t k = sourceInks_.Find(printerInks_.codes[i]);
    map[i] = k < 0 ? 0 : k;
  }
  if (engines_[0]) engines_[0]->SetInkIndexMap(map, printerInks_.count);
  return TROV_OK;
}

TrovResult HalftoneController::InitializeController(const HTIF_INIT_PARAM* initParam) {
  if (initParam == nullptr) return TROV_ERR_PARAM;
  mode_ = initParam->ht_mode;
  rowsPerStep = kRowsPerStep;
  log_ = initParam->log;
  // The copies come first because every later step reads record_ and not the caller's parameters.
  if (const TrovResult copied = copies_.Copy(*initParam, record_); copied != TROV_OK) return copied;

  // Starts at 1, so the state is rebuilt unless CheckReInit finds everything unchanged. The
  // resources are asked only in that case, and can still demand a rebuild.
  uint32_t need = 1;
  CheckReInit(record_, &need);
  if (need == 0 && resources_) need = static_cast<uint32_t>(resources_->ReInitCheck(record_));
  if (need != 0) {
    // Engines are destroyed before the resources, the same order as in the destructor.
    if (engines_[0] || engines_[1]) DestroyEngines();
    if (resources_) {
      DeleteResource();
      builder_.Reset();
      maxTotal_ = nullptr;
      // On a new page the three stored values are cleared by writing a null value of length 0. The
      // caller's flag is taken back only here, when old resources were really dropped.
      if (initParam->p_new_page_flag != nullptr && *initParam->p_new_page_flag != 0 && record_.setValue != nullptr)
        for (int32_t id : {1662, 1663, 1664}) record_.setValue(record_.storeContext, id, nullptr, 0);
      if (initParam->p_new_page_flag != nullptr) *initParam->p_new_page_flag = 0;
    }
  }
  // Kept conversion data must read the page copies just made, not the ones they replaced.
  if (resources_) resources_->Repoint(record_);
  if (record_.getValue == nullptr || record_.valueContext == nullptr) return TROV_ERR_PARAM;
  // The ink sets are read on every call, even when engines and resources are kept, because the
  // record has just been replaced.
  if (const TrovResult r = FetchInkSets(); r != TROV_OK) return r;
  if (!resources_)
    if (const TrovResult r = InitializeResources(); r != TROV_OK) return r;

  // Engines kept from the last call still have their instances and running jobs, so the whole
  // block is skipped for them.
  const bool missing = (enabled_[0] && !engines_[0]) || (enabled_[1] && !engines_[1]);
  if (missing) {
    mappedCount_ = 0;
    CreateEngines();
    if (const TrovResult r = SetupEngineRecords(); r != TROV_OK) return r;
    if (const TrovResult r = CreateEngineSequence(); r != TROV_OK) return r;
    if (const TrovResult r = SetLutAdjustValues(); r != TROV_OK) return r;
    // These are the jobs that stay running for the page; those of a pre-pass have ended and their
    // engines are gone.
    if (const TrovResult r = StartEngineJobs(); r != TROV_OK) return r;
    if (dualInit_ == 0)
      if (const TrovResult r = PublishInkOrder(); r != TROV_OK) return r;
    StoreOutputOrder();
  }
  if (const TrovResult r = ComputeGeometry(); r != TROV_OK) return r;
  // With the engines gone, the next call finds none in CheckReInit and builds everything anew.
  if (record_.DataType() == kDataTypeDirect) {
    DestroyEngines();
    DeleteResource();
    return TROV_OK;
  }
  if (const TrovResult r = CopyConversion(); r != TROV_OK) return r;
  if (const TrovResult r = SetupPlaneMask(); r != TROV_OK) return r;
  return SetupColorConvChannels();
}

TrovResult HalftoneController::SetupPlaneMask() {
  // Without such images there is nothing to mask, so a mask from an earlier page is dropped.
  if (record_.code18Images.empty()) {
    planeMask_.Reset();
    return TROV_OK;
  }
  // Tuples of four i32, counted from the value's bytes.
  const InitValue tuples = FindInitValue(record_, kValuePlaneTuples);
  // A tuple is 4 * 4 = 16 bytes, and an incomplete one at the end is ignored: 40 bytes hold 2
  // tuples.
  const int64_t count = tuples.ByteSize() / 16;
  if (count < 1) return TROV_OK;
  return planeMask_.Setup(static_cast<const int32_t*>(tuples.data), static_cast<int32_t>(count), record_.code18Images,
                          record_.convIndex, FindInitValue(record_, kValueBits).FirstInt(), width_, 2,
                          FindInitValue(record_, kValueHRes).FirstInt(), Image()->image_res_x);
}

// Sets need to 1 for a rebuild and 0 for reuse. Each early return below leaves it at 1, so a new
// comparison belongs before the last test, the one place that clears it. The return value reports
// only a null pointer.
TrovResult HalftoneController::CheckReInit(const InitRecord& record, uint32_t* need) {
  if (need == nullptr) return TROV_ERR_PARAM;
  *need = 1;
  if (!engines_[0] && !engines_[1]) return TROV_OK;
  if (HalftoneRecordChanged(record) || ImageRecordChanged(record)) return TROV_OK;
  const InitValue folder = FindInitValue(record, kValueFolder);
  if (ReadText(record, kValueFolder) != folder_ || (!folder.Present() && !folder_.empty())) return TROV_OK;
  if (ColorAdjustChanged(record) || ColorControlChanged(record)) return TROV_OK;
  const InitValue user = FindInitValue(record, 1587);
  if (user.Present()) {
    // The sizes are compared before the bytes, so memcmp reads no further than either buffer
    // reaches.
    const ColorControlCopies& kept = StoredControl();
    if (!kept.userColorStored || static_cast<int64_t>(kept.userColor.size()) != user.ByteSize() ||
        std::memcmp(kept.userColor.data(), user.data, kept.userColor.size()) != 0)
      return TROV_OK;
  }
  if (WhitePrintOutputType(record) == whitePrint_) *need = 0;
  return TROV_OK;
}

TrovResult HalftoneController::GetColorConvertData(uint8_t* out, const void* colour) {
  // The second engine is preferred when it exists, here and in the two double gamma methods.
  EngineApi* engine = engines_[1] ? engines_[1].get() : engines_[0].get();
  if (engine == nullptr) return TROV_OK;
  // The engine writes one byte per ink of its ink set, which may hold more inks than a list.
  uint8_t converted[kMaxInks] = {};
  if (engine->VEX_CPR_GetColorConvertData(converted, static_cast<const uint8_t*>(colour), &image_) != 0)
    return kInternalError;
  if (out == nullptr) return TROV_ERR_PARAM;
  // The output is laid out by the source inks with negative codes left out, and only as many
  // source entries are looked at as there are HT input inks.
  CodeList compact;
  for (int32_t i = 0; i < htInputInks_.count && i < sourceInks_.count; ++i)
    if (sourceInks_.codes[i] >= 0) compact.codes[compact.count++] = sourceInks_.codes[i];
  // Moves each byte from the HT input order to the compacted source order. With source {4, -1, 9}
  // and HT input {9, 4, 6}, the compact list is {4, 9}: converted[0] goes to out[1], converted[1]
  // to out[0], and ink 6 is skipped.
  for (int32_t j = 0; j < htInputInks_.count; ++j) {
    const int32_t k = compact.Find(htInputInks_.codes[j]);
    if (k >= 0) out[k] = converted[j];
  }
  return TROV_OK;
}

namespace {

// An engine code counts only when some value of the first `count` inks is below 1.
TrovResult DoubleGammaResult(int32_t e, const int32_t* dg0, const int32_t* dg255, int32_t count) {
  // With an engine error, the values {12, 0} return the failure and {12, 3} return success. A
  // value below 1 without an engine error is no failure, and a count of 0 gives success.
  for (int32_t i = 0; i < count; ++i)
    if (dg0[i] < 1 || dg255[i] < 1) return e != 0 ? EngineFailure(e) : TROV_OK;
  return TROV_OK;
}

} // namespace

TrovResult HalftoneController::GetDoubleGammaValues(int32_t count, int32_t* dg0, int32_t* dg255) {
  if (dg0 == nullptr || dg255 == nullptr) return TROV_ERR_PARAM;
  EngineApi* engine = engines_[1] ? engines_[1].get() : engines_[0].get();
  if (engine == nullptr) return TROV_ERR_PARAM;
  // This variant does not hand out the two LUT values; they exist only because the engine call
  // takes them.
  int32_t lut0 = 0, lut255 = 0;
  // Zeroed so that an engine which fails without writing leaves values below 1, which lets
  // DoubleGammaResult report its error.
  int32_t sml0[kMaxListCodes] = {}, sml255[kMaxListCodes] = {};
  const int32_t e = engine->VEX_CPR_GetDoubleGamma(&lut0, &lut255, sml0, sml255, outputInkCount);
  // The engine is asked for outputInkCount inks, while the caller's count only limits the copy: 25
  // is cut to 20 and -3 becomes 0.
  const int32_t n = count < 0 ? 0 : (count > kMaxListCodes ? kMaxListCodes : count);
  std::memcpy(dg0, sml0, sizeof(int32_t) * n);
  std::memcpy(dg255, sml255, sizeof(int32_t) * n);
  return DoubleGammaResult(e, dg0, dg255, n);
}

TrovResult HalftoneController::GetDoubleGammaOrg(int32_t* lut0, int32_t* lut255, int32_t* dg0, int32_t* dg255,
                                                 int32_t count) {
  if (lut0 == nullptr || lut255 == nullptr || dg0 == nullptr || dg255 == nullptr) return TROV_ERR_PARAM;
  EngineApi* engine = engines_[1] ? engines_[1].get() : engines_[0].get();
  if (engine == nullptr) return TROV_ERR_PARAM;
  int32_t sml0[kMaxListCodes] = {}, sml255[kMaxListCodes] = {};
  // The caller's LUT pointers go straight to the engine, so what it writes there reaches the
  // caller even when the result is a failure. The per-ink values pass through local arrays to keep
  // the copy within count.
  const int32_t e = engine->VEX_CPR_GetDoubleGamma(lut0, lut255, sml0, sml255, outputInkCount);
  const int32_t n = count < 0 ? 0 : (count > kMaxListCodes ? kMaxListCodes : count);
  std::memcpy(dg0, sml0, sizeof(int32_t) * n);
  std::memcpy(dg255, sml255, sizeof(int32_t) * n);
  return DoubleGammaResult(e, dg0, dg255, n);
}

} // namespace halftone
