/*
 * Encodes a chunk's pieces in parallel, then writes them out one after another. SendChunk sets up
 * the shared piece state, RunWorkers has the workers take piece numbers until none is left, and
 * each outcome lands in that piece's own slot. The spool is written only after the workers are
 * joined and every piece of the chunk has succeeded, so a failed encode sends nothing. The state
 * lives in the object, so one chunk must finish before the next begins.
 */
#include "PacketBuilder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Htm2Exception.h"
#include "ImageEncoder.h"

namespace htm2 {

namespace {

// Writes big-endian numbers and tag texts into a packet.
class PacketWriter {
public:
  explicit PacketWriter(uint8_t* at) : at_(at) {}
  PacketWriter& Tag(const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(at_ + used_, text, n);
    used_ += n;
    return *this;
  }
  PacketWriter& U8(uint32_t v) {
    at_[used_++] = static_cast<uint8_t>(v);
    return *this;
  }
  // U8 keeps only the low byte, so nothing is masked here: 0x1234 goes out as 0x12, then 0x34.
  PacketWriter& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  PacketWriter& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  int32_t Size() const { return static_cast<int32_t>(used_); }

private:
  uint8_t* at_;
  size_t used_ = 0;
};

uint32_t Bits(int32_t v) { return static_cast<uint32_t>(v); }

// The piece buffer size: room for the worst the line codec writes (13 bits a pixel) in every
// plane, with the length tables and the piece header.
int64_t PieceBufferSize(const ImageSlice& piece) {
  const int64_t s = piece.elementSize;
  // With 8 lines of 100 pixels in format 1, s is 4, so perPixel is 16 + 4 = 20, the line factor is
  // 1313 / 8 = 164 and the buffer gets 20 * 164 * 8 + 8 = 26248 bytes.
  const int64_t perPixel = 4 * s + (piece.format <= kFormatInkBase ? s : 4 * ((s + 3) / 4));
  return perPixel * ((13 * int64_t{piece.width} + 13) / 8) * piece.lines + kPieceHeaderSize;
}

} // namespace

TrovResult PacketBuilder::SendChunk(const PacketBand& band, int32_t n) {
  if (n < 1 || n > kChunkLines || n > band.lines) return TROV_ERR_PARAM;
  chunk_ = &band;
  chunkLines_ = n;
  // Rounds up so that a short last piece counts: 20 lines make 27 / 8 = 3 pieces.
  pieceCount_ = (n + kPieceLines - 1) / kPieceLines;
  nextPiece_ = 0;
  // A piece no worker reached counts as failed.
  for (Piece& piece : pieces_) piece.result = TROV_ERR_INTERNAL;
  const int32_t threads = std::min({pieceCount_, threadCount_, kMaxPacketWorkers});
  TrovResult result = RunWorkers(threads);
  // A thread failure skips this loop and is returned in place of any piece result.
  for (int32_t e = 0; e < pieceCount_ && result == TROV_OK; ++e) result = pieces_[static_cast<size_t>(e)].result;
  chunk_ = nullptr;
  if (result != TROV_OK) {
    ReleasePieces();
    return result;
  }

  SendHeader(band, n);
  const uint8_t process[kProcessPacketSize] = {kEscape, 'p', 0, 0, 'p', 'r', 'o', 'c'};
  spooler_.Send(process, kProcessPacketSize);
  for (int32_t e = 0; e < pieceCount_; ++e) {
    Piece& piece = pieces_[static_cast<size_t>(e)];
    if (piece.size > 0) {
      SendDataPacket(0, Bits(piece.size));
      spooler_.Send(piece.buffer.get(), piece.size);
    }
    piece.buffer.reset();
    piece.size = 0;
  }
  SendDataPacket(1, 0);
  return TROV_OK;
}

TrovResult PacketBuilder::RunWorkers(int32_t threads) {
  // One worker needs no thread of its own.
  if (threads <= 1) {
    EncodePieces();
    return TROV_OK;
  }
  std::array<pipeline::ThreadDesc, kMaxPacketWorkers> workers;
  int32_t started = 0;
  TrovResult result = TROV_OK;
  for (; started < threads; ++started) {
    workers[static_cast<size_t>(started)].routine = &PacketBuilder::WorkerRoutine;
    workers[static_cast<size_t>(started)].argument = this;
    result = pipeline::StartThread(&workers[static_cast<size_t>(started)]);
    if (result != TROV_OK) break;
  }
  // After a failed start the threads already running still use this object and its pieces, so they
  // are joined before returning; the start error stays the result.
  if (started > 0) {
    const TrovResult joined = pipeline::JoinThreads(workers.data(), started);
    const TrovResult closed = pipeline::CloseThreads(workers.data(), started);
    if (result == TROV_OK) result = joined != TROV_OK ? joined : closed;
  }
  return result;
}

uint32_t PacketBuilder::WorkerRoutine(void* self) {
  static_cast<PacketBuilder*>(self)->EncodePieces();
  return 0;
}

void PacketBuilder::EncodePieces() {
  for (;;) {
    counterLock_.Enter();
    // Testing and stepping the counter under one lock gives each piece to a single worker; the
    // encoding itself runs outside the lock.
    const int32_t e = nextPiece_ < pieceCount_ ? nextPiece_++ : -1;
    counterLock_.Leave();
    if (e < 0) return;
    EncodePiece(e);
  }
}

void PacketBuilder::EncodePiece(int32_t e) {
  Piece& piece = pieces_[static_cast<size_t>(e)];
  piece.buffer.reset();
  piece.size = 0;
  // A worker must never let an exception escape its thread.
  piece.result = CatchPacketErrors([&]() -> TrovResult {
    const int32_t first = e * kPieceLines;
    const ImageSlice lines = chunk_->Slice(first, std::min(kPieceLines, chunkLines_ - first));
    if (!IsEncodableFormat(lines.format)) return TROV_ERR_PARAM;
    const int64_t size = PieceBufferSize(lines);
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return TROV_ERR_MEMORY;
    piece.buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!piece.buffer) return TROV_ERR_MEMORY;
    return ImageEncoder(inkFlag_).Encode(lines, piece.buffer.get(), static_cast<size_t>(size), 0, &piece.size);
  });
  if (piece.result != TROV_OK) {
    piece.buffer.reset();
    piece.size = 0;
  }
}

void PacketBuilder::ReleasePieces() {
  for (Piece& piece : pieces_) {
    piece.buffer.reset();
    piece.size = 0;
  }
}

void PacketBuilder::SendHeader(const PacketBand& band, int32_t n) {
  PacketWriter w(scratch_.data());
  // The length field leaves out the first 8 bytes, from the escape byte through the text mkim: 52
  // - 8 = 44.
  w.U8(kEscape).Tag("o").U16(kHeaderPacketSize - 8).Tag("mkim");
  w.Tag("#:").U16(Bits(band.packetId)).Tag("D:").U16(Bits(band.d));
  w.Tag("X:").U32(Bits(band.x)).Tag("Y:").U32(Bits(band.y)).Tag("W:").U32(Bits(band.w)).Tag("H:").U32(Bits(n));
  w.Tag("L:").U8(Bits(band.l)).Tag("I:").U8(Bits(band.i)).Tag("J:").U32(Bits(band.j));
  spooler_.Send(scratch_.data(), w.Size());
}

void PacketBuilder::SendDataPacket(uint16_t status, uint32_t size) {
  PacketWriter w(scratch_.data());
  w.U8(kEscape).Tag("d").U16(kDataPacketSize - 8).Tag("dsnd").Tag("#:").U16(0).Tag("S:").U16(status);
  w.Tag("+:").U32(size);
  spooler_.Send(scratch_.data(), w.Size());
}

} // namespace htm2
