/*
 * Passes output blocks to the caller's spool function, either directly or through a ring with its
 * own delivery thread. Raster chunks enter at RasterOutFunc and Output, which either sends them on
 * or holds copies until SendHeld. Send calls whatever function and user data are current, so
 * StartRing reroutes all sends by swapping these for the ring's put functions. The caller's
 * originals are kept aside to undo the swap.
 */
#include "Spooler.h"

#include <new>

#include "ParamStore.h"
#include "Profiler.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kRasterCommand = 0x69; // ESC i
constexpr char kFirstCommandMark[] = "Send 1st Command \t";
constexpr char kFirstRasterMark[] = "Send 1st Ht Data \t";

} // namespace

Spooler::Spooler(int32_t spoolType, AnySpoolFunction function, void* userData)
    : spoolType_(spoolType), user_(userData), callerUser_(userData) {
  switch (spoolType) {
    case TROV_SPOOL_TYPE_EX: extended_ = reinterpret_cast<TROV_SPOOL_FUNC_EX>(function); break;
    case TROV_SPOOL_TYPE_INK_AMOUNT_BAND: inkAmountBand_ = reinterpret_cast<TROV_BAND_FUNC>(function); break;
    case TROV_SPOOL_TYPE_HALFTONE_BAND: halftoneBand_ = reinterpret_cast<TROV_BAND_FUNC>(function); break;
    default: plain_ = reinterpret_cast<TROV_SPOOL_FUNC>(function); break;
  }
  callerPlain_ = plain_;
  callerExtended_ = extended_;
  // The ring gets the caller's own functions before any swap, so its deliveries do not come back
  // into the ring.
  if (spoolType != TROV_SPOOL_TYPE_INK_AMOUNT_BAND && spoolType != TROV_SPOOL_TYPE_HALFTONE_BAND)
    ring_.SetCaller(spoolType, plain_, extended_, userData);
}

// Held chunks are dropped unsent, while Stop still waits for the ring's records to be delivered.
Spooler::~Spooler() {
  held_.clear();
  ring_.Stop();
}

int32_t Spooler::Send(const void* data, uint32_t size) {
  if (profiler_ != nullptr) {
    if (!firstCommandMarked_) {
      firstCommandMarked_ = true;
      profiler_->Mark(kFirstCommandMark);
    }
    // Output sets rasterSeen_ before sending, so the chunk with the raster command is itself
    // marked; while holding, the mark waits for the next Send.
    if (rasterSeen_ && !firstRasterMarked_) {
      firstRasterMarked_ = true;
      profiler_->Mark(kFirstRasterMark);
    }
  }
  if (spoolType_ == TROV_SPOOL_TYPE_EX) return extended_ != nullptr ? extended_(user_, data, size, dataKind_) : 0;
  return plain_ != nullptr ? plain_(user_, data, size) : 0;
}

int32_t Spooler::Output(const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Only a chunk of two bytes or more can start with the raster command.
  if (bytes != nullptr && size >= 2 && bytes[0] == kEsc && bytes[1] == kRasterCommand) {
    const int32_t one = 1;
    if (store_ != nullptr) store_->SetValue(paramid::kEscISent, &one, 1, false);
    rasterSeen_ = true;
  }
  if (!hold_) return Send(data, size);
  try {
    // A null pointer is held as an empty chunk.
    held_.emplace_back(bytes, bytes + (bytes != nullptr ? size : 0));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int32_t Spooler::SendHeld() {
  for (size_t i = 0; i < held_.size(); ++i) {
    const int32_t result = Send(held_[i].data(), static_cast<uint32_t>(held_[i].size()));
    if (result != 1) {
      // The chunks sent before stay sent; this one and the rest stay held.
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(i));
      return result;
    }
    // Frees each chunk's memory as soon as it is sent, not after the whole list.
    std::vector<uint8_t>().swap(held_[i]);
  }
  held_.clear();
  return 1;
}

TrovResult Spooler::SetDataKind(int32_t kind) {
  dataKind_ = kind;
  // Records already in the ring belong to the old kind, so they must be delivered before the
  // ring's kind changes.
  if (ring_.IsRunning() && kind != ring_.DataKind() && ring_.WaitEmpty() == 0) return TROV_ERR_SPOOL;
  ring_.SetDataKind(kind);
  return TROV_OK;
}

TrovResult Spooler::StartRing(int32_t* sizeMiB) {
  if (spoolType_ == TROV_SPOOL_TYPE_INK_AMOUNT_BAND || spoolType_ == TROV_SPOOL_TYPE_HALFTONE_BAND ||
      sizeMiB == nullptr || *sizeMiB == 0)
    return TROV_OK;
  // A running ring is stopped before its memory goes.
  if (ring_.IsRunning()) {
    if (TrovResult stopped = ring_.Stop(); stopped != TROV_OK) return stopped;
    plain_ = callerPlain_;
    extended_ = callerExtended_;
    user_ = callerUser_;
  }
  if (TrovResult result = ring_.Allocate(sizeMiB); result != TROV_OK) return result;
  user_ = &ring_;
  plain_ = &SpoolRing::PutPlain;
  extended_ = &SpoolRing::PutExtended;
  // Without a delivery thread nothing would empty the ring, so sends go straight to the caller
  // again.
  if (TrovResult result = ring_.Start(); result != TROV_OK) {
    plain_ = callerPlain_;
    extended_ = callerExtended_;
    user_ = callerUser_;
    return result;
  }
  return TROV_OK;
}

int32_t RasterOutFunc(void* rasterOutParam, const uint8_t* bytes, int32_t length) {
  // A negative length must stop before the cast, which would turn -1 into 4294967295.
  if (rasterOutParam == nullptr || length < 0) return 0;
  return static_cast<Spooler*>(rasterOutParam)->Output(bytes, static_cast<uint32_t>(length));
}

} // namespace pipeline
