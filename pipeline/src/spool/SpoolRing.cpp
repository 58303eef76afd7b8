#include "SpoolRing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>

namespace pipeline {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr uint32_t kLengthBytes = 4;
constexpr int32_t kEndMark = -1;
constexpr int32_t kMiBShift = 20;
constexpr int32_t kSizeStepMiB = 50;
constexpr uint32_t kConsumeBatch = 64 * 1024;
constexpr uint64_t kCommitBatch = 64 * 1024;
constexpr uint32_t kWakeBytes = 1u << 20;

} // namespace

void SpoolRing::SetCaller(int32_t spoolType, TROV_SPOOL_FUNC plain, TROV_SPOOL_FUNC_EX extended, void* userData) {
  spoolType_ = spoolType;
  plain_ = plain;
  extended_ = extended;
  userData_ = userData;
}

TrovResult SpoolRing::Allocate(int32_t* sizeMiB) {
  memory_.reset();
  size_ = 0;
  while (*sizeMiB >= 1) {
    // In 64 bits: the product of a large size does not wrap into a small positive one.
    const int64_t bytes = int64_t{*sizeMiB} << kMiBShift;
    if (bytes > 0 && bytes <= std::numeric_limits<int32_t>::max()) {
      memory_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
      if (memory_) {
        size_ = static_cast<uint32_t>(bytes);
        break;
      }
    }
    *sizeMiB -= kSizeStepMiB;
  }
  if (!memory_) {
    *sizeMiB = 0;
    return TROV_ERR_MEMORY;
  }
  std::lock_guard<std::mutex> guard(lock_);
  filled_ = writePos_ = readPos_ = 0;
  deliveryOk_ = true;
  drainRequest_ = false;
  pending_ = producerPos_ = 0;
  knownFree_ = size_;
  return TROV_OK;
}

TrovResult SpoolRing::Start() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = false;
  }
  thread_ = ThreadDesc{};
  thread_.routine = &SpoolRing::SpoolDeliveryThread;
  thread_.argument = this;
  if (TrovResult result = StartThread(&thread_); result != TROV_OK) return result;
  running_ = true;
  return TROV_OK;
}

TrovResult SpoolRing::Stop() {
  if (!running_) return TROV_OK;
  const int32_t emptied = WaitEmpty();
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  TrovResult joined = JoinThreads(&thread_, 1);
  if (TrovResult closed = CloseThreads(&thread_, 1); closed != TROV_OK) return closed;
  memory_.reset();
  size_ = 0;
  running_ = false;
  if (emptied == 0) return TROV_ERR_SPOOL;
  return joined;
}

int32_t SpoolRing::WaitEmpty() {
  if (!memory_) return 1;
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    if (!SettleLocked()) return 0;
    if (filled_ == 0) return 1;
    WakeDeliveryLocked();
    changed_.wait_for(guard, kPollInterval);
  }
}

int32_t SpoolRing::Drain() {
  if (!memory_) return 1;
  std::unique_lock<std::mutex> guard(lock_);
  drainRequest_ = true;
  for (;;) {
    if (!SettleLocked()) return 0;
    if (filled_ == 0) return 1;
    WakeDeliveryLocked();
    changed_.wait_for(guard, kPollInterval);
  }
}

int32_t SpoolRing::PutEndMark() {
  if (!WaitFree(kLengthBytes)) return 0;
  const int32_t mark = kEndMark;
  producerPos_ = CopyIn(producerPos_, &mark, kLengthBytes);
  pending_ += kLengthBytes;
  knownFree_ -= kLengthBytes;
  // An end mark is visible at once: a drain waits for it.
  std::lock_guard<std::mutex> guard(lock_);
  CommitPendingLocked();
  return 1;
}

void SpoolRing::WakeDeliveryLocked() {
  if (!wake_) {
    wake_ = true;
    changed_.notify_all();
  }
}

void SpoolRing::SetDataKind(int32_t kind) {
  std::lock_guard<std::mutex> guard(lock_);
  dataKind_ = kind;
}

int32_t SpoolRing::DataKind() {
  std::lock_guard<std::mutex> guard(lock_);
  return dataKind_;
}

bool SpoolRing::SettleLocked() {
  const bool ok = deliveryOk_;
  deliveryOk_ = true;
  if (!ok) {
    // The failed delivery emptied the ring; what was not yet committed goes with it.
    pending_ = 0;
    producerPos_ = writePos_;
    return false;
  }
  CommitPendingLocked();
  return true;
}

void SpoolRing::CommitPendingLocked() {
  if (pending_ == 0) return;
  // Small puts do not wake the delivery thread; a ring filling up does, early enough that the
  // delivery overlaps the producing.
  const uint32_t wakeLevel = std::min(size_ / 2, kWakeBytes);
  const bool below = filled_ < wakeLevel;
  filled_ += pending_;
  writePos_ = producerPos_;
  pending_ = 0;
  if (below && filled_ >= wakeLevel) WakeDeliveryLocked();
}

bool SpoolRing::WaitFree(uint64_t bytes) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    if (!SettleLocked()) return false;
    if (uint64_t{size_} - filled_ >= bytes) {
      knownFree_ = size_ - filled_;
      return true;
    }
    WakeDeliveryLocked();
    changed_.wait_for(guard, kPollInterval);
  }
}

uint32_t SpoolRing::CopyIn(uint32_t pos, const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size < size_ - pos) {
    std::memcpy(memory_.get() + pos, bytes, size);
    return pos + size;
  }
  const uint32_t first = std::min(size, size_ - pos);
  std::memcpy(memory_.get() + pos, bytes, first);
  if (first < size) std::memcpy(memory_.get(), bytes + first, size - first);
  const uint64_t next = uint64_t{pos} + size;
  return static_cast<uint32_t>(next >= size_ ? next - size_ : next);
}

uint32_t SpoolRing::CopyOut(uint32_t pos, void* data, uint32_t size) const {
  auto* bytes = static_cast<uint8_t*>(data);
  if (size < size_ - pos) {
    std::memcpy(bytes, memory_.get() + pos, size);
    return pos + size;
  }
  const uint32_t first = std::min(size, size_ - pos);
  std::memcpy(bytes, memory_.get() + pos, first);
  if (first < size) std::memcpy(bytes + first, memory_.get(), size - first);
  const uint64_t next = uint64_t{pos} + size;
  return static_cast<uint32_t>(next >= size_ ? next - size_ : next);
}

int32_t SpoolRing::CallCaller(const uint8_t* data, uint32_t size, int32_t dataKind) {
  if (spoolType_ == TROV_SPOOL_TYPE_EX) return extended_ != nullptr ? extended_(userData_, data, size, dataKind) : 0;
  return plain_ != nullptr ? plain_(userData_, data, size) : 0;
}

int32_t SpoolRing::PutPlain(void* ring, const void* data, uint32_t size) {
  return static_cast<SpoolRing*>(ring)->Put(data, size);
}

int32_t SpoolRing::PutExtended(void* ring, const void* data, uint32_t size, int32_t) {
  return static_cast<SpoolRing*>(ring)->Put(data, size);
}

int32_t SpoolRing::Put(const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // After Stop the ring only passes blocks on.
  if (!memory_) return CallCaller(bytes, size, DataKind());
  const uint64_t needed = uint64_t{size} + kLengthBytes;
  if (needed > size_ || size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    // A block the ring can never hold goes to the caller once the ring is empty, so that the
    // caller is still called by one thread at a time and in order.
    if (WaitEmpty() == 0) return 0;
    return CallCaller(bytes, size, DataKind());
  }
  // Records are committed in batches of 64 KiB (a larger record at once) and by every wait; the
  // lock is taken for the space only when the known free space runs out, and a delivery failure
  // is still seen by the next wait.
  if (knownFree_ < needed && !WaitFree(needed)) return 0;
  const int32_t length = static_cast<int32_t>(size);
  producerPos_ = CopyIn(producerPos_, &length, kLengthBytes);
  if (size > 0) producerPos_ = CopyIn(producerPos_, bytes, size);
  pending_ += static_cast<uint32_t>(needed);
  knownFree_ -= needed;
  if (pending_ >= kCommitBatch) {
    std::lock_guard<std::mutex> guard(lock_);
    CommitPendingLocked();
  }
  return 1;
}

void SpoolRing::ResetLocked(bool ok) {
  filled_ = 0;
  drainRequest_ = false;
  readPos_ = writePos_;
  if (!ok) deliveryOk_ = false;
}

uint32_t SpoolRing::SpoolDeliveryThread(void* ring) { return static_cast<SpoolRing*>(ring)->RunDelivery(); }

uint32_t SpoolRing::RunDelivery() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    drainRequest_ = false;
  }
  for (;;) {
    uint32_t readPos = 0, filled = 0;
    int32_t kind = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stop_) return 0;
      readPos = readPos_;
      filled = filled_;
      kind = dataKind_;
    }
    // The kind changes only once the ring is empty, so one pass has one kind.
    if (filled > 0) Deliver(readPos, filled, kind);
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, kPollInterval, [this] { return stop_ || wake_; });
    wake_ = false;
  }
}

void SpoolRing::Deliver(uint32_t readPos, uint32_t filled, int32_t kind) {
  uint32_t pos = readPos;
  uint32_t n = filled;
  // Delivered records are consumed in batches, so that small blocks do not take the lock each.
  uint32_t pending = 0;
  auto consume = [&](bool* stop) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      filled_ -= pending;
      readPos_ = pos;
      *stop = stop_;
    }
    pending = 0;
    changed_.notify_all();
  };
  auto fail = [this] {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ResetLocked(false);
    }
    changed_.notify_all();
  };
  while (n > 0) {
    if (n < kLengthBytes) return fail();
    int32_t length = 0;
    pos = CopyOut(pos, &length, kLengthBytes);
    n -= kLengthBytes;
    pending += kLengthBytes;
    if (length == kEndMark || length == 0) {
      bool end = false;
      {
        std::lock_guard<std::mutex> guard(lock_);
        filled_ -= pending;
        readPos_ = pos;
        // A drain ends at the last end mark; records put after an earlier mark are still
        // delivered rather than dropped by the reset.
        if (drainRequest_ && filled_ == 0) {
          ResetLocked(true);
          end = true;
        }
        end = end || stop_;
      }
      pending = 0;
      changed_.notify_all();
      if (end) return;
      continue;
    }
    // A damaged length: beyond the ring, or beyond what was filled.
    if (length < kEndMark || static_cast<uint32_t>(length) > size_ || static_cast<uint32_t>(length) > n) return fail();
    const uint32_t size = static_cast<uint32_t>(length);
    const uint32_t first = std::min(size, size_ - pos);
    int32_t accepted = CallCaller(memory_.get() + pos, first, kind);
    if (accepted != 0 && first < size) accepted = CallCaller(memory_.get(), size - first, kind);
    if (accepted == 0) return fail();
    const uint64_t next = uint64_t{pos} + size;
    pos = static_cast<uint32_t>(next >= size_ ? next - size_ : next);
    pending += size;
    n -= size;
    if (pending >= kConsumeBatch || n == 0) {
      bool stop = false;
      consume(&stop);
      if (stop) return;
    }
  }
}

} // namespace pipeline
