#pragma once
// Encodes one chunk of at most 64 lines in pieces of 8 lines, on up to 8 worker threads that
// share a piece counter, then writes the chunk's packets to the spool channel from the calling
// thread in piece order, so the stream does not depend on the thread count.
#include <array>
#include <cstdint>
#include <memory>

#include "PacketBand.h"
#include "PacketFormat.h"
#include "SpoolSink.h"
#include "ThreadKit.h"
#include "TrovErrors.h"

namespace htm2 {

class PacketBuilder {
public:
  explicit PacketBuilder(pipeline::SpoolSink& spooler) : spooler_(spooler) {}
  PacketBuilder(const PacketBuilder&) = delete;
  PacketBuilder& operator=(const PacketBuilder&) = delete;

  // The encoder thread count (HT_ThreadNum); below 1 counts as 1.
  void SetThreadCount(int32_t count) { threadCount_ = count < 1 ? 1 : count; }
  int32_t ThreadCount() const { return threadCount_; }
  // Set on the ink path (the merged image); nothing clears it.
  void SetInkFlag(bool on) { inkFlag_ = on; }
  bool InkFlag() const { return inkFlag_; }

  // Encodes the band's first n lines (1..64) and sends them as one chunk: header, process packet,
  // the pieces, end of data. A failing piece ends the chunk before any packet is sent; the first
  // failure in piece order is returned (TROV_ERR_MEMORY, TROV_ERR_PARAM, TROV_ERR_INTERNAL or a
  // thread kit code).
  TrovResult SendChunk(const PacketBand& band, int32_t n);

private:
  struct Piece {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t size = 0;
    TrovResult result = TROV_OK;
  };

  static uint32_t WorkerRoutine(void* self);
  void EncodePieces();
  void EncodePiece(int32_t index);
  TrovResult RunWorkers(int32_t threads);
  void ReleasePieces();
  void SendHeader(const PacketBand& band, int32_t n);
  void SendDataPacket(uint16_t status, uint32_t size);

  pipeline::SpoolSink& spooler_;
  int32_t threadCount_ = 1;
  bool inkFlag_ = false;
  // The chunk being encoded: its lines and piece count, and the next piece a worker takes.
  const PacketBand* chunk_ = nullptr;
  int32_t chunkLines_ = 0;
  int32_t pieceCount_ = 0;
  int32_t nextPiece_ = 0;
  pipeline::CriticalSection counterLock_;
  std::array<Piece, kMaxPieces> pieces_;
  std::array<uint8_t, kHeaderPacketSize> scratch_{};
};

} // namespace htm2
