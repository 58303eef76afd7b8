/*
 * Drives one instance of the ink meter module through its life: create, start job, set values,
 * count pages, end job, delete. SetJobParams() starts the job if the instance is only just
 * created, and AddPageDotCount() wraps each page's counts in a page start and end. Calls into the
 * module are traced, and failures go through Fail(). The state moves only when a step succeeds, so
 * Delete() can tell from it what is still open and close it in order; the destructor relies on the
 * same path.
 */
#include "InkConsumptionClient.h"

#include <algorithm>
#include <cstdarg>
#include <new>
#include <string>
#include <vector>

#include "DiagnosticLog.h"
#include "HalftoneStage.h"
#include "InkMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "common/FormatText.h"
#include "common/TraceFile.h"
#include "platform/FileSystem.h"

namespace pipeline {

using namespace paramid;

namespace {

constexpr TrovResult kInkFailed = TROV_ERR_INTERNAL | TROV_MODULE_INKMETER;

struct NamedId {
  SvParamId id;
  const char* name;
};
// Used for trace text only. An id that is not listed can still be set or read; its trace line
// shows an empty name and the number.
constexpr NamedId kTracedIds[] = {
    {0x1010001, "SVIDS32_SV_VERSION"},          {0x1010002, "SVIDS32_SV_PARAM_RESET"},
    {0x1010003, "SVIDS32_SV_INK_ORDER"},        {0x1010004, "SVIDS32_SV_INK_AMOUNT"},
    {0x1010005, "SVIDS32_SV_PRINT_UNIT"},       {0x1010006, "SVIDS32_SV_PRINT_RESOLUTION_X"},
    {0x1010007, "SVIDS32_SV_PRINT_RESOLUTION_Y"}, {0x1010008, "SVIDS32_SV_PRINT_PASS"},
    {0x1010009, "SVIDS32_SV_PRINT_VSD"},        {0x101000A, "SVIDS32_SV_SOURCE_RESOLUTION_X"},
    {0x101000B, "SVIDS32_SV_SOURCE_RESOLUTION_Y"}, {0x101000C, "SVIDS32_SV_IMAGE_SIZE_X"},
    {0x101000D, "SVIDS32_SV_IMAGE_SIZE_Y"},     {0x101000E, "SVIDS32_SV_SPECIAL_PRINT_MODE"},
    {0x101000F, "SVIDS32_SV_CRS_RATE"},         {0x1010010, "SVIDS32_SV_PRINT_BI_DIRECTION"},
    {0x1010011, "SVIDS32_SV_PRINT_EDGE_QUALITY"},
};

// The trace shows the client's address in 32 bits, as the trace format has it.
uint32_t ObjectId(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

} // namespace

const char* SvParamIdName(SvParamId id) {
  for (const NamedId& n : kTracedIds)
    if (n.id == id) return n.name;
  return "";
}

// What a failed Terminate left: the instance is closed and deleted, quietly (the log may be gone).
InkConsumptionClient::~InkConsumptionClient() {
  if (binding_ == nullptr) return;
  // With both pointers null, Tracing() is false and Fail() just returns its code, so Delete()
  // touches neither the log nor the caller's buffer.
  log_ = nullptr;
  message_ = nullptr;
  Delete();
}

bool InkConsumptionClient::Tracing() const {
  return log_ != nullptr && log_->IsOn(kDiagInkMeterApi) && tracePath_[0] != '\0';
}

// Text beyond kStageTextCapacity is cut, which is why SetValue() and AddPageDotCount() write their
// value lists straight to the trace file.
void InkConsumptionClient::Trace(const char* format, ...) const {
  if (!Tracing()) return;
  char line[kStageTextCapacity];
  va_list args;
  va_start(args, format);
  FormatTextCutV(line, sizeof line, format, args);
  va_end(args);
  WriteTraceOnce(tracePath_, line, 0);
}

void InkConsumptionClient::TraceCall(const char* name) const { Trace("[%s]\t (object=%x)\n", name, ObjectId(this)); }

// Callers pass the plain internal error, so the traced number lacks the module bits that the
// returned code carries.
void InkConsumptionClient::TraceReturn(TrovResult value) const {
  Trace("\t return = %d\n\n", static_cast<int32_t>(value));
}

// Before Create() has stored a buffer, only the code is returned. The buffer holds one message, so
// a later failure overwrites an earlier one.
TrovResult InkConsumptionClient::Fail(TrovResult code, const char* format, ...) {
  if (message_ != nullptr) {
    va_list args;
    va_start(args, format);
    FormatTextCutV(message_, kStageTextCapacity, format, args);
    va_end(args);
    if (log_ != nullptr) log_->SetErrorMessage(message_);
  }
  return code;
}

TrovResult InkConsumptionClient::Create(const char* modulePath, const char* resourcePath, DiagnosticLog* log,
                                        char* messageBuffer) {
  if (modulePath == nullptr || resourcePath == nullptr || messageBuffer == nullptr) return TROV_ERR_PARAM;
  log_ = log;
  message_ = messageBuffer;
  tracePath_[0] = '\0';
  // Without a log the path stays empty, which also keeps tracing off.
  if (log_ != nullptr) FormatTextTo(tracePath_, "%s%s.log", log_->View().trace_prefix, "SV");
  binding_.reset();
  binding_.reset(new (std::nothrow) InkConsumptionModuleBinding(modulePath));
  if (binding_ == nullptr) {
    if (log_ != nullptr) log_->SetErrorMessage(msg::kInkNew);
    return TROV_ERR_MEMORY | TROV_MODULE_INKMETER;
  }
  // A module that cannot be loaded and one that loads but does not bind give different codes.
  // After either failure the binding stays but the state does not advance, so for a new client
  // Delete() only drops the binding.
  const int32_t bound = binding_->Bind();
  if (bound == kBindLoadFailed)
    return Fail(TROV_ERR_FILE_OPEN | TROV_MODULE_INKMETER, msg::kInkModulePathWrong, modulePath);
  if (bound != kBindOk) return Fail(TROV_ERR_FILE_FORMAT | TROV_MODULE_INKMETER, msg::kInkModuleWrong, modulePath);
  // Checked before the module is called, so a wrong resource path gets its own message instead of
  // the general initialization failure.
  if (!platform::IsRegularFile(resourcePath))
    return Fail(TROV_ERR_RESOURCE | TROV_MODULE_INKMETER, msg::kInkResourceWrong, resourcePath);
  TraceCall("SvCreateInstance");
  Trace("\t resource=%s\n", resourcePath);
  const bool ok = binding_->SvCreateInstance()(binding_->InstanceSlot(), resourcePath) == SV_OK;
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  if (!ok) return Fail(kInkFailed, "%s", msg::kInkInitialize);
  binding_->SetCallState(kInkCreated);
  state_ = kInkCreated;
  return TROV_OK;
}

// A missing entry point counts as a failure here, unlike in the repeat mode calls. On failure both
// states stay where they were, so Delete() still sees the page or job as it was before the call.
TrovResult InkConsumptionClient::SimpleCall(const char* name, SvResult (*entry)(SvHandle), int32_t nextState,
                                            const char* failure) {
  TraceCall(name);
  const bool ok = binding_ != nullptr && entry != nullptr && entry(binding_->Instance()) == SV_OK;
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  if (!ok) return Fail(kInkFailed, "%s", failure);
  binding_->SetCallState(nextState);
  state_ = nextState;
  return TROV_OK;
}

// Without a binding the entry is passed as null, and SimpleCall() traces and reports that like a
// failed module call. StartPage() and EndPage() work the same way.
TrovResult InkConsumptionClient::StartJob() {
  return SimpleCall("SvStartJob", binding_ ? binding_->SvStartJob() : nullptr, kInkJobStarted, msg::kInkStartJob);
}

TrovResult InkConsumptionClient::StartPage() {
  return SimpleCall("SvStartPage", binding_ ? binding_->SvStartPage() : nullptr, kInkPageStarted, msg::kInkStartPage);
}

TrovResult InkConsumptionClient::EndPage() {
  return SimpleCall("SvEndPage", binding_ ? binding_->SvEndPage() : nullptr, kInkPageEnded, msg::kInkEndPage);
}

// The values go to the module unchecked, and null with a count of 0 is passed on as it is;
// SetJobParams() uses that for an absent ink order.
TrovResult InkConsumptionClient::SetValue(SvParamId id, const int32_t* values, int32_t num) {
  if (Tracing()) {
    std::string text;
    char item[64];
    for (int32_t i = 0; values != nullptr && i < num; ++i) {
      FormatTextCutTo(item, i == 0 ? "%d" : ", %d", values[i]);
      text += item;
    }
    TraceCall("SvSetValue");
    Trace("\t id = %s(%d)\n", SvParamIdName(id), static_cast<int32_t>(id));
    Trace("\t num = %d\n\t value = ", num);
    WriteTraceOnce(tracePath_, (text + "\n").c_str(), 0);
  }
  SvSetValueFn* set = binding_ ? binding_->SvSetValue() : nullptr;
  const bool ok = set != nullptr && set(binding_->Instance(), id, values, num) == SV_OK;
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  if (!ok) return Fail(kInkFailed, msg::kInkSet, static_cast<int32_t>(id));
  return TROV_OK;
}

TrovResult InkConsumptionClient::GetValue(SvParamId id, int32_t* buffer, int32_t* num) {
  TraceCall("SvGetValue");
  Trace("\t id = %s(%d)\n", SvParamIdName(id), static_cast<int32_t>(id));
  // Read before the call because the module overwrites *num. With a capacity of 4 and a reported
  // count of 6, the trace shows num = 6 but lists 4 values; a caller reading the buffer must keep
  // to its own capacity too.
  const int32_t capacity = num != nullptr ? *num : 0;
  SvGetValueFn* get = binding_ ? binding_->SvGetValue() : nullptr;
  const bool ok = get != nullptr && num != nullptr && get(binding_->Instance(), id, buffer, num) == SV_OK;
  if (Tracing() && num != nullptr) {
    if (buffer != nullptr) {
      // The module reports its own count, which may exceed what the buffer holds.
      const int32_t shown = std::clamp(*num, 0, std::max(capacity, 0));
      std::string text;
      char item[64];
      for (int32_t i = 0; i < shown; ++i) {
        FormatTextCutTo(item, i == 0 ? "%d" : ", %d", buffer[i]);
        text += item;
      }
      Trace("\t num = %d\n\t value = %s\n", *num, text.c_str());
    } else {
      Trace("\t num = %d\n\t value = NULL", *num);
    }
  }
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  if (!ok) return Fail(kInkFailed, msg::kInkGet, static_cast<int32_t>(id));
  return TROV_OK;
}

TrovResult InkConsumptionClient::SetJobParams(const ParamStore* store, const int32_t args[4]) {
  if (args == nullptr) return TROV_ERR_PARAM;
  // The settings below need a started job. In other states no start is attempted, so calling this
  // again within a job does not start a second one.
  if (state_ == kInkCreated)
    if (TrovResult r = StartJob(); r != TROV_OK) return r;
  imageSizeX_ = args[0];
  imageSizeY_ = args[1];
  // Back to unset, so that WidenExtent() collects the new extent from nothing.
  extent_ = InkPageExtent{};
  int32_t unit = 0;
  if (ReadStageInt(store, kPrintUnit, &unit) != TROV_OK) unit = 0;
  if (TrovResult r = SetValue(SVIDS32_SV_PRINT_UNIT, &unit, 1); r != TROV_OK) return r;
  std::vector<int32_t> order;
  // The first id that yields a non-empty list wins. Clearing after a miss keeps leftovers of a
  // failed read from being sent as the order.
  for (int32_t id : {kInkMeterChannelMap1, kInkMeterInkOrder, int32_t{786}}) {
    if (ReadStageInts(store, id, order) == TROV_OK && !order.empty()) break;
    order.clear();
  }
  // With no order found, the module gets a null pointer and a count of 0.
  if (TrovResult r = SetValue(SVIDS32_SV_INK_ORDER, order.empty() ? nullptr : order.data(),
                              static_cast<int32_t>(order.size()));
      r != TROV_OK)
    return r;
  int32_t resX = 0, resY = 0;
  // Unlike the print unit, the resolutions have no default: a missing one ends the setup with a
  // plain code and no message, and the values already sent stay set.
  if (ReadStageInt(store, KXIDS32_PRT_RES_X, &resX) != TROV_OK) return TROV_ERR_INTERNAL;
  if (TrovResult r = SetValue(SVIDS32_SV_PRINT_RESOLUTION_X, &resX, 1); r != TROV_OK) return r;
  if (ReadStageInt(store, IDS32_PRT_RES_Y, &resY) != TROV_OK) return TROV_ERR_INTERNAL;
  if (TrovResult r = SetValue(SVIDS32_SV_PRINT_RESOLUTION_Y, &resY, 1); r != TROV_OK) return r;
  if (TrovResult r = SetValue(SVIDS32_SV_SOURCE_RESOLUTION_X, &args[2], 1); r != TROV_OK) return r;
  if (TrovResult r = SetValue(SVIDS32_SV_SOURCE_RESOLUTION_Y, &args[3], 1); r != TROV_OK) return r;
  // An absent 774 is sent as 0 (one-way): no empty value reaches the module.
  int32_t bidirectional = 0;
  if (ReadStageInt(store, kBidirectional, &bidirectional) != TROV_OK) bidirectional = 0;
  if (TrovResult r = SetValue(SVIDS32_SV_PRINT_BI_DIRECTION, &bidirectional, 1); r != TROV_OK) return r;
  int32_t vsd = 1;
  if (ReadStageInt(store, kDotSizeMode, &vsd) != TROV_OK) vsd = 1;
  // A value of 0 is not sent at all, while an absent one is sent as 1.
  if (vsd == 0) return TROV_OK;
  return SetValue(SVIDS32_SV_PRINT_VSD, &vsd, 1);
}

TrovResult InkConsumptionClient::AddPageDotCount(int32_t num, const uint64_t* counts, int32_t sizeX, int32_t sizeY) {
  // Both sizes must be above 0 to count; 0 x 5000 leaves the stored pair alone. A replaced size
  // also holds for later pages that bring none.
  if (sizeX > 0 && sizeY > 0) {
    imageSizeX_ = sizeX;
    imageSizeY_ = sizeY;
  }
  // The image size goes out before the page is started.
  if (TrovResult r = SetValue(SVIDS32_SV_IMAGE_SIZE_X, &imageSizeX_, 1); r != TROV_OK) return r;
  if (TrovResult r = SetValue(SVIDS32_SV_IMAGE_SIZE_Y, &imageSizeY_, 1); r != TROV_OK) return r;
  if (TrovResult r = StartPage(); r != TROV_OK) return r;
  if (Tracing()) {
    std::string text = "\t count = ";
    char item[32];
    // Three counts per ink, so 4 inks list 12 numbers. The product is taken in 64 bits so that a
    // large num cannot overflow it.
    for (int64_t i = 0; counts != nullptr && i < static_cast<int64_t>(num) * 3; ++i) {
      FormatTextCutTo(item, i == 0 ? "%llu" : ", %llu", static_cast<unsigned long long>(counts[i]));
      text += item;
    }
    TraceCall("SvAddDotCount");
    Trace("\t num = %d\n", num);
    WriteTraceOnce(tracePath_, (text + "\n").c_str(), 0);
  }
  SvAddDotCountFn* add = binding_ ? binding_->SvAddDotCount() : nullptr;
  const bool ok = add != nullptr && add(binding_->Instance(), num, counts) == SV_OK;
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  // The page stays open after this failure; the state still says so, and Delete() will try to end
  // it.
  if (!ok) return Fail(kInkFailed, "%s", msg::kInkSetCount);
  return EndPage();
}

// The entry point is optional: a module without it still succeeds. The client's flag is then set
// alone, while the binding's flag is set only when the module was really called.
TrovResult InkConsumptionClient::StartRepeatMode() {
  TraceCall("SvStartRepeatMode");
  SvStartRepeatModeFn* start = binding_ ? binding_->SvStartRepeatMode() : nullptr;
  const bool ok = binding_ != nullptr && (start == nullptr || start(binding_->Instance()) == SV_OK);
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  if (!ok) return Fail(kInkFailed, "%s", msg::kInkStartRepeat);
  if (start != nullptr) binding_->SetRepeatFlag(1);
  repeat_ = 1;
  return TROV_OK;
}

// Mirrors StartRepeatMode(). If the module refuses, repeat_ stays 1 and EndJob() tries once more.
TrovResult InkConsumptionClient::EndRepeatMode() {
  TraceCall("SvEndRepeatMode");
  SvEndRepeatModeFn* end = binding_ ? binding_->SvEndRepeatMode() : nullptr;
  const bool ok = binding_ != nullptr && (end == nullptr || end(binding_->Instance()) == SV_OK);
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  if (!ok) return Fail(kInkFailed, "%s", msg::kInkEndRepeat);
  if (end != nullptr) binding_->SetRepeatFlag(0);
  repeat_ = 0;
  return TROV_OK;
}

// Makes no module call and sends no counts; only the state moves, to the same value as after a
// counted page.
TrovResult InkConsumptionClient::DoRepeat() {
  TraceCall("SvDoRepeat(not supported)");
  TraceReturn(TROV_OK);
  state_ = kInkPageEnded;
  return TROV_OK;
}

TrovResult InkConsumptionClient::EndJob() {
  // The result is ignored so that a failed end of repeat mode does not keep the job from being
  // closed.
  if (repeat_ != 0) EndRepeatMode();
  TraceCall("SvEndJob");
  const bool ok = binding_ != nullptr && binding_->EndJob() == TROV_OK;
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  if (!ok) return Fail(kInkFailed, "%s", msg::kInkEndJob);
  state_ = kInkJobEnded;
  return TROV_OK;
}

TrovResult InkConsumptionClient::Delete() {
  if (binding_ == nullptr) return TROV_OK;
  // Nothing was created in the module, so there is nothing to end and the binding can simply go.
  if (state_ == kInkNoInstance) {
    binding_.reset();
    return TROV_OK;
  }
  if (state_ == kInkPageStarted) EndPage();
  // A successful EndPage() has moved the state to kInkPageEnded and a failed one leaves
  // kInkPageStarted; both lead to closing the job. If EndJob() fails, the binding is asked once
  // more directly and deletion goes ahead whatever the answer.
  if (state_ == kInkPageStarted || state_ == kInkJobStarted || state_ == kInkPageEnded)
    if (EndJob() != TROV_OK) binding_->EndJob();
  TraceCall("SvDeleteInstance");
  const bool ok = binding_->DeleteInstance() == TROV_OK;
  TraceReturn(ok ? TROV_OK : TROV_ERR_INTERNAL);
  // Binding and state are kept on failure, so a later Delete() or the destructor can try again. A
  // job already ended is not ended twice, because its state is kInkJobEnded by then.
  if (!ok) return Fail(kInkFailed, "%s", msg::kInkTerminate);
  binding_.reset();
  state_ = kInkNoInstance;
  return TROV_OK;
}

void InkConsumptionClient::WidenExtent(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left < 0 || top < 0 || right < 0 || bottom < 0) return;
  // Left and top need the unset test because -1 would win every minimum; for right and bottom -1
  // loses the maximum by itself. Adding (10, 20, 100, 200) and then (5, 30, 90, 250) gives (5, 20,
  // 100, 250).
  extent_.left = extent_.left < 0 ? left : std::min(extent_.left, left);
  extent_.top = extent_.top < 0 ? top : std::min(extent_.top, top);
  extent_.right = std::max(extent_.right, right);
  extent_.bottom = std::max(extent_.bottom, bottom);
}

} // namespace pipeline
