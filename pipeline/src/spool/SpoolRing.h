#pragma once
// The spool ring: a ring buffer of records {i32 length, bytes} that the pipeline fills while one
// delivery thread hands the records to the caller's spool function. A record may wrap around the
// end of the memory byte by byte; a length of -1 (or 0) is an end mark.
//
// Threads: the producer (the pipeline thread) writes only into the free area and the delivery
// thread reads only the filled area, so the memory itself is used without the lock; the one lock
// guards the positions, the filled count, the flags and the data kind. The producer commits its
// records in batches of up to 64 KiB, and before every wait. While the ring runs, the
// caller's function is called by the delivery thread alone. A refused delivery empties the ring
// and fails the producer's next wait, once.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ThreadKit.h"
#include "TrovErrors.h"
#include "TrovSpoolFunc.h"

namespace pipeline {

inline constexpr size_t kCacheLine = 64;

class SpoolRing {
public:
  SpoolRing() = default;
  ~SpoolRing() { Stop(); }
  SpoolRing(const SpoolRing&) = delete;
  SpoolRing& operator=(const SpoolRing&) = delete;

  // The caller's spool type, functions and user data (types other than 2 and 3).
  void SetCaller(int32_t spoolType, TROV_SPOOL_FUNC plain, TROV_SPOOL_FUNC_EX extended, void* userData);

  // Frees earlier memory, then allocates *sizeMiB MiB, lowering *sizeMiB by 50 in place until an
  // allocation succeeds; a size of 2^31 bytes or more is not tried. TROV_ERR_MEMORY (and
  // *sizeMiB = 0) when none succeeds. Not while the ring runs.
  TrovResult Allocate(int32_t* sizeMiB);
  // Starts the delivery thread: TROV_ERR_INTERNAL when it cannot be started.
  TrovResult Start();
  // Waits until the ring is empty, stops the thread and frees the memory. 0 when the ring was not
  // running; TROV_ERR_SPOOL when the wait failed; else the join's code.
  TrovResult Stop();

  // 1 when all of the ring is free, 0 when a delivery failed meanwhile; 1 without memory.
  int32_t WaitEmpty();
  // 1 once the ring holds no filled bytes, 0 when a delivery failed; end marks reset the ring.
  int32_t Drain();
  int32_t PutEndMark();
  void SetDataKind(int32_t kind);
  int32_t DataKind();
  bool IsRunning() const { return running_; }
  bool HasMemory() const { return memory_ != nullptr; }
  uint32_t Size() const { return size_; }

  // The put functions in the spool forms, with the ring as user data: 1 when the record went in,
  // 0 when a failed delivery ended the wait. Without memory they call the caller directly. A block
  // that can never fit waits for the empty ring and goes to the caller directly.
  static int32_t PutPlain(void* ring, const void* data, uint32_t size);
  static int32_t PutExtended(void* ring, const void* data, uint32_t size, int32_t dataKind);

  // The delivery thread's routine, argument the ring.
  static uint32_t SpoolDeliveryThread(void* ring);

private:
  int32_t Put(const void* data, uint32_t size);
  // Waits until bytes are free; false when a failed delivery was seen.
  bool WaitFree(uint64_t bytes);
  // Under the lock: false (and the pending records dropped) when a delivery failed since the
  // last wait, which resets the flag; else the pending records are committed.
  bool SettleLocked();
  void CommitPendingLocked();
  // Copies into or out of the ring from pos, wrapping; returns the position after.
  uint32_t CopyIn(uint32_t pos, const void* data, uint32_t size);
  uint32_t CopyOut(uint32_t pos, void* data, uint32_t size) const;
  // Hands the filled bytes from readPos to the caller, consuming each record.
  void Deliver(uint32_t readPos, uint32_t filled, int32_t kind);
  void ResetLocked(bool ok);
  // A waiting producer wants its bytes delivered now rather than after the 20 ms sleep.
  void WakeDeliveryLocked();
  int32_t CallCaller(const uint8_t* data, uint32_t size, int32_t dataKind);
  uint32_t RunDelivery();

  int32_t spoolType_ = 0;
  TROV_SPOOL_FUNC plain_ = nullptr;
  TROV_SPOOL_FUNC_EX extended_ = nullptr;
  void* userData_ = nullptr;

  std::unique_ptr<uint8_t[]> memory_;
  uint32_t size_ = 0;
  uint32_t writePos_ = 0;
  uint32_t filled_ = 0;
  uint32_t readPos_ = 0;
  ThreadDesc thread_;
  bool stop_ = false;
  bool running_ = false;
  bool drainRequest_ = false;
  bool deliveryOk_ = true;
  int32_t dataKind_ = 0;
  bool wake_ = false;
  // The producer's own, on a cache line of their own since they change with every put: records
  // written but not yet committed, where it writes next and a lower bound of the free bytes (the
  // delivery only ever frees more).
  alignas(kCacheLine) uint32_t pending_ = 0;
  uint32_t producerPos_ = 0;
  uint64_t knownFree_ = 0;
  alignas(kCacheLine) std::mutex lock_;
  // Wakes the producer's waits when bytes are consumed, and the delivery thread's sleep when the
  // ring fills past 1 MiB (or half), a producer waits or the ring stops; every wait still polls
  // every 20 ms.
  std::condition_variable changed_;
};

} // namespace pipeline
