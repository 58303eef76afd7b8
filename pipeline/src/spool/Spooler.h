#pragma once
// The spool channel to the caller's spool function: calls it in the form the spool type selects,
// marks the first command and raster bytes, can hold raster chunks back and send them later, and
// can route every send through a SpoolRing whose thread delivers while the pipeline computes.
// Used by the thread of the pipeline call (the producer).
#include <cstdint>
#include <memory>
#include <vector>

#include "SpoolRing.h"
#include "TrovErrors.h"
#include "TrovSpoolFunc.h"

namespace pipeline {

class ParamStore;
class Profiler;

// Any of the spool function forms, as the caller handed it over.
using AnySpoolFunction = void (*)();

class Spooler {
public:
  Spooler(int32_t spoolType, AnySpoolFunction function, void* userData);
  ~Spooler();
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  void SetParamStore(ParamStore* store) { store_ = store; }
  void SetProfiler(Profiler* profiler) { profiler_ = profiler; }
  void SetHold(bool hold) { hold_ = hold; }
  // A new page: its first command and first raster bytes are marked again.
  void ClearFirstMarks() { firstCommandMarked_ = firstRasterMarked_ = rasterSeen_ = false; }
  bool IsHolding() const { return hold_; }
  size_t HeldCount() const { return held_.size(); }

  // One block to the caller (or into the running ring); the function's result, 0 without one.
  int32_t Send(const void* data, uint32_t size);
  // A raster chunk: marks ESC i in value 2323, then sends it, or keeps a copy while holding.
  int32_t Output(const void* data, uint32_t size);
  // Sends the held chunks in order; a result other than 1 stops and is returned.
  int32_t SendHeld();
  // 0, or TROV_ERR_SPOOL when the wait for the empty ring failed.
  TrovResult SetDataKind(int32_t kind);
  int32_t DataKind() const { return dataKind_; }
  // Starts the ring with *sizeMiB MiB (value 300, lowered in place); 0 when it runs or nothing is
  // to be started.
  TrovResult StartRing(int32_t* sizeMiB);
  int32_t Drain() { return ring_.Drain(); }
  int32_t PutEndMark() { return ring_.IsRunning() ? ring_.PutEndMark() : 1; }
  SpoolRing& Ring() { return ring_; }

  int32_t SpoolType() const { return spoolType_; }
  // The band function of spool types 2 and 3, else null.
  TROV_BAND_FUNC BandFunction() const { return spoolType_ == 2 ? inkAmountBand_ : halftoneBand_; }
  void* UserData() const { return user_; }

private:
  int32_t spoolType_;
  TROV_SPOOL_FUNC plain_ = nullptr;
  TROV_SPOOL_FUNC_EX extended_ = nullptr;
  TROV_BAND_FUNC inkAmountBand_ = nullptr;
  TROV_BAND_FUNC halftoneBand_ = nullptr;
  void* user_;
  // The caller's, kept while the ring stands in for them.
  TROV_SPOOL_FUNC callerPlain_ = nullptr;
  TROV_SPOOL_FUNC_EX callerExtended_ = nullptr;
  void* callerUser_;
  ParamStore* store_ = nullptr;
  int32_t dataKind_ = 0;
  SpoolRing ring_;
  bool hold_ = false;
  std::vector<std::vector<uint8_t>> held_;
  Profiler* profiler_ = nullptr;
  bool firstCommandMarked_ = false;
  bool firstRasterMarked_ = false;
  bool rasterSeen_ = false;
};

// The byte-output callback given to passweave64 (its RasterOutFunc type exactly: a call through a
// pointer of another type is undefined), context the Spooler; 0 for a NULL context or a
// negative length.
int32_t RasterOutFunc(void* rasterOutParam, const uint8_t* bytes, int32_t length);

} // namespace pipeline
