#pragma once
// The output stage's link to libinkmeter: binds the module, creates one instance, hands it the
// job's print conditions and every page's dot counts, and reads the ink amounts back at job end.
// Every call is traced into "<trace prefix>SV.log" while the ink-meter trace category is on;
// every failure is formatted into the stage's message text and handed to the diagnostic log.
// Results: 0, or a code with the ink consumption nibble (0x0MC00000 / 0x7FC00000).
#include <cstdint>
#include <memory>

#include "InkConsumptionModuleBinding.h"
#include "TrovErrors.h"

namespace pipeline {

class DiagnosticLog;
class ParamStore;

// The page extent collected from the band areas; -1 = unset.
struct InkPageExtent {
  int32_t left = -1, top = -1, right = -1, bottom = -1;
};

class InkConsumptionClient {
public:
  InkConsumptionClient() = default;
  ~InkConsumptionClient();
  InkConsumptionClient(const InkConsumptionClient&) = delete;
  InkConsumptionClient& operator=(const InkConsumptionClient&) = delete;

  // messageBuffer holds kStageTextCapacity characters and outlives the client.
  TrovResult Create(const char* modulePath, const char* resourcePath, DiagnosticLog* log, char* messageBuffer);
  TrovResult StartJob();
  // args: image size x, image size y, source resolution x, source resolution y of the page.
  TrovResult SetJobParams(const ParamStore* store, const int32_t args[4]);
  TrovResult StartPage();
  TrovResult EndPage();
  // num inks of three counts each; sizes above 0 replace the stored image size.
  TrovResult AddPageDotCount(int32_t num, const uint64_t* counts, int32_t sizeX, int32_t sizeY);
  TrovResult StartRepeatMode();
  TrovResult EndRepeatMode();
  TrovResult DoRepeat();
  TrovResult EndJob();
  TrovResult SetValue(SvParamId id, const int32_t* values, int32_t num);
  // *num: capacity in, the module's count out.
  TrovResult GetValue(SvParamId id, int32_t* buffer, int32_t* num);
  // Closes an open page and job, then deletes the instance and unloads the module.
  TrovResult Delete();

  // Widens the page extent by a clip rectangle (fields below 0: no clipping, nothing widened).
  void WidenExtent(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void TraceReturn(TrovResult value) const;

  int32_t State() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  int32_t RepeatFlag() const { return repeat_; }
  const InkPageExtent& Extent() const { return extent_; }
  int32_t ImageSizeX() const { return imageSizeX_; }
  int32_t ImageSizeY() const { return imageSizeY_; }
  const char* TracePath() const { return tracePath_; }
  DiagnosticLog* Log() const { return log_; }
  const InkConsumptionModuleBinding* Binding() const { return binding_.get(); }

private:
  bool Tracing() const;
  void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void TraceCall(const char* name) const;
  // Formats the message into the buffer, hands it to the log and gives the code.
  TrovResult Fail(TrovResult code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // A module call of no arguments besides the handle, traced, moving both states on success.
  TrovResult SimpleCall(const char* name, SvResult (*entry)(SvHandle), int32_t nextState, const char* failure);

  std::unique_ptr<InkConsumptionModuleBinding> binding_;
  DiagnosticLog* log_ = nullptr;
  char* message_ = nullptr;
  int32_t imageSizeX_ = 0;
  int32_t imageSizeY_ = 0;
  int32_t state_ = kInkNoInstance;
  int32_t repeat_ = 0;
  InkPageExtent extent_;
  char tracePath_[260] = {};
};

// The trace name of a module id; empty for ids without one.
const char* SvParamIdName(SvParamId id);

} // namespace pipeline
