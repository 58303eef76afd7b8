/*
 * Converts a block of high-resolution lines into pass images, sharing the lines among worker
 * threads. The order is SetBitDepth, BuildTables on the converter it returns, Setup, then
 * ConvertBlock for each block. ConvertBlock puts the job in a Shared record; each Worker draws
 * line numbers from it and calls ConvertLine, which copies the line to the worker's own buffer and
 * splits it into kx phases. The order_ function names the pass that receives each phase.
 */
#include "PassFormatter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ThreadKit.h"
#include "TrovErrors.h"

namespace pipeline {

// Lives on ConvertBlock's stack, so it must outlast the threads. The lock guards next; the other
// fields are set before any thread starts and are then just read.
struct PassFormatter::Shared {
  CriticalSection lock;
  int32_t next = 0;
  int32_t lines = 0;
  const uint8_t* source = nullptr;
  int32_t lineStride = 0;
  int64_t inkStride = 0;
  const PassFormatter* self = nullptr;
};

namespace {

struct WorkerArgument {
  // Untyped because Shared is a private member type of PassFormatter, which this struct cannot
  // name.
  void* shared = nullptr;
  uint8_t* buffer = nullptr;
};

} // namespace

PassFormatter::PassFormatter() = default;
PassFormatter::~PassFormatter() = default;

PassConverter* PassFormatter::SetBitDepth(int32_t bits) {
  // The old converter goes before the new one is made, so pointers to it dangle, and a failure
  // leaves none at all.
  converter_.reset();
  try {
    if (bits == 1) converter_ = std::make_unique<PassConverter1Bit>();
    else if (bits == 2) converter_ = std::make_unique<PassConverter2Bit>();
  } catch (const std::bad_alloc&) {
    converter_.reset();
  }
  factors_ = bits == 1 ? &PassFactors1Bit : &PassFactors2Bit;
  order_ = bits == 1 ? &PassOrder1Bit : &PassOrder2Bit;
  return converter_.get();
}

// Also switches factors_ and order_ to the request's depth, so it is more than a lookup. Sizes
// round up: width 1001 with kx = 4 gives 251.
int32_t PassFormatter::QueryFormat(const PassRequest* request, PassFormat* out) {
  if (request == nullptr || out == nullptr) return passcode::kNullArgument;
  if (request->width <= 0 || request->height <= 0) return passcode::kZeroExtent;
  factors_ = request->bits == 1 ? &PassFactors1Bit : &PassFactors2Bit;
  order_ = request->bits == 1 ? &PassOrder1Bit : &PassOrder2Bit;
  const int32_t index = FindResolutionIndex(request->xres, request->yres);
  if (index == 0) return passcode::kNoResolution;
  const PassFactors f = factors_(index);
  *out = {f.kx, f.ky, 300, 300, (request->width + f.kx - 1) / f.kx, (request->height + f.ky - 1) / f.ky};
  return 0;
}

int32_t PassFormatter::Setup(const PassRequest* request, int32_t pixels, int32_t outLineBytes, int32_t workers,
                             uint8_t* outBuffer, int64_t outSize) {
  if (request == nullptr || outBuffer == nullptr) return passcode::kNullArgument;
  if (outSize <= 0) return passcode::kZeroSize;
  PassFormat format;
  if (int32_t r = QueryFormat(request, &format); r != 0) return r;
  if (pixels <= 0 || outLineBytes <= 0 || request->inks < 1 || request->bits < 1) return passcode::kZeroExtent;
  // Failures above this point keep the earlier buffers; failures below it end in Reset, so IsSetUp
  // is false.
  Reset();
  outBuffer_ = outBuffer;
  outSize_ = outSize;
  pixels_ = pixels;
  bits_ = request->bits;
  inks_ = request->inks;
  index_ = FindResolutionIndex(request->xres, request->yres);
  kx_ = format.kx;
  ky_ = format.ky;
  // The smaller width limits the copy, so no bytes beyond the request's line are read: 10 pixels
  // at 2 bits need 3 bytes.
  const int64_t copy = (static_cast<int64_t>(std::min(pixels, request->width)) * bits_ + 7) / 8;
  outLineBytes_ = outLineBytes;
  bytesPerPass_ = static_cast<int64_t>(outLineBytes) * kPassBlockLines * inks_;
  // Pass lines must hold a phase, and the buffer every pass.
  if (copy > INT32_MAX - 8 || bytesPerPass_ * kx_ * ky_ > outSize ||
      (converter_ != nullptr && converter_->PhaseBytes(kx_, pixels_) > outLineBytes)) {
    Reset();
    return passcode::kZeroSize;
  }
  copyBytes_ = static_cast<int32_t>(copy);
  blockLineBytes_ = (copyBytes_ + 3) / 4 * 4;
  // One line buffer per worker. This count becomes Workers(), the ceiling for later ConvertBlock
  // calls.
  const int32_t count = std::clamp(workers, 1, kMaxPassWorkers);
  try {
    // A k-way split reads up to k - 1 bytes past the copied line; they stay zero.
    lineBuffers_.assign(static_cast<size_t>(count), std::vector<uint8_t>(static_cast<size_t>(blockLineBytes_) + 4, 0));
  } catch (const std::bad_alloc&) {
    Reset();
    return passcode::kNoMemory;
  }
  return 0;
}

void PassFormatter::Reset() {
  // Swapping with an empty vector frees the memory, which clear() need not do. The converter and
  // its tables stay, so Setup can follow directly.
  std::vector<std::vector<uint8_t>>().swap(lineBuffers_);
  outBuffer_ = nullptr;
  outSize_ = 0;
  pixels_ = inks_ = index_ = kx_ = ky_ = copyBytes_ = blockLineBytes_ = outLineBytes_ = 0;
  bytesPerPass_ = 0;
}

uint32_t PassFormatter::ConvertLine(int32_t line, uint8_t* buffer, const Shared& shared) const {
  // Lines past 16 x ky would fall outside their ink's plane in the pass image. The stride must
  // cover the bytes copied.
  if (line >= kPassBlockLines * ky_ || buffer == nullptr || shared.lineStride < copyBytes_ ||
      converter_ == nullptr)
    return TROV_ERR_INTERNAL;
  const int32_t yPhase = line % ky_;
  for (int32_t ink = 0; ink < inks_; ++ink) {
    // The copy stops at copyBytes_, so the zero padding after it survives and a split that reads
    // past the line gets blank pixels.
    std::memcpy(buffer, shared.source + static_cast<int64_t>(line) * shared.lineStride + ink * shared.inkStride,
                static_cast<size_t>(copyBytes_));
    for (int32_t x = 0; x < kx_; ++x) {
      const int32_t pass = order_(index_, x, yPhase);
      uint8_t* dst = outBuffer_ + pass * bytesPerPass_ + static_cast<int64_t>(line / ky_) * outLineBytes_ +
                     static_cast<int64_t>(ink) * outLineBytes_ * kPassBlockLines;
      converter_->Convert(kx_, x, buffer, pixels_, dst);
    }
  }
  return 0;
}

uint32_t PassFormatter::Worker(void* argument) {
  auto* arg = static_cast<WorkerArgument*>(argument);
  auto* shared = static_cast<Shared*>(arg->shared);
  for (;;) {
    shared->lock.Enter();
    // Taking a number under the lock gives each line to one worker. The counter ends above lines,
    // because each worker that finishes draws one number too many.
    const int32_t line = shared->next++;
    shared->lock.Leave();
    if (line >= shared->lines) return 0;
    if (uint32_t r = shared->self->ConvertLine(line, arg->buffer, *shared); r != 0) return r;
  }
}

uint32_t PassFormatter::ConvertBlock(const uint8_t* source, int32_t lines, int32_t lineStride, int64_t inkStride,
                                     int32_t workers) {
  // SetBitDepth may have replaced the converter since Setup, so its depth is compared with the one
  // the buffers were sized for.
  if (outBuffer_ == nullptr || source == nullptr || converter_ == nullptr || converter_->BitsPerPixel() != bits_)
    return TROV_ERR_INTERNAL;
  if (lines <= 0) return 0;
  Shared shared;
  shared.lines = lines;
  shared.source = source;
  shared.lineStride = lineStride;
  shared.inkStride = inkStride;
  shared.self = this;
  // A set-up formatter has at least one line buffer, so the upper limit is never below 1. The cap
  // keeps two workers from sharing a buffer.
  const int32_t count = std::clamp(workers, 1, Workers());
  // Sized once and not grown later, because the threads hold pointers to its elements.
  std::vector<WorkerArgument> arguments(static_cast<size_t>(count));
  if (count == 1) {
    arguments[0] = {&shared, lineBuffers_[0].data()};
    return Worker(&arguments[0]);
  }
  std::vector<ThreadDesc> descs(static_cast<size_t>(count));
  int32_t started = 0;
  TrovResult startFailure = TROV_OK;
  for (int32_t t = 0; t < count; ++t) {
    arguments[static_cast<size_t>(t)] = {&shared, lineBuffers_[static_cast<size_t>(t)].data()};
    descs[static_cast<size_t>(t)].routine = &PassFormatter::Worker;
    descs[static_cast<size_t>(t)].argument = &arguments[static_cast<size_t>(t)];
    startFailure = StartThread(&descs[static_cast<size_t>(t)]);
    // Threads already running still drain the counter. They must be joined even so, since they use
    // shared and arguments on this stack.
    if (startFailure != TROV_OK) break;
    ++started;
  }
  // A start failure takes precedence over the exit codes, which are read just while result is 0.
  uint32_t result = startFailure;
  if (started > 0) {
    JoinThreads(descs.data(), started);
    // Exit codes go with the handles, so they are read before the close.
    for (int32_t t = 0; result == 0 && t < started; ++t) result = descs[static_cast<size_t>(t)].ExitCode();
    CloseThreads(descs.data(), started);
  }
  return result;
}

} // namespace pipeline
