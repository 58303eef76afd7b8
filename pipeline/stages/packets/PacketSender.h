#pragma once
// The packet sender of the spool-type-5 stage: takes the page's bands in line order, cuts them
// into chunks of 64 lines (holding back a short rest until the next band or the flush) and hands
// every chunk to its PacketBuilder, which writes the packets to the spool channel.
//
// The stage creates it on its spool channel at initialisation (Create: null when memory runs
// out), sets the builder's thread count (HT_ThreadNum) and ink flag, sends every band image with
// Send, and calls Flush at page end and at termination. Send and Flush throw the htm2 exceptions
// of ImageSlice (a format code of 6-100 in a band); the stage runs them through
// htm2::CatchPacketErrors so that they end as result codes.
#include <cstdint>
#include <memory>

#include "PacketBand.h"
#include "PacketBuilder.h"
#include "SpoolSink.h"
#include "TrovErrors.h"

namespace htm2 {

class PacketSender {
public:
  // Throws std::bad_alloc when the builder cannot be made.
  explicit PacketSender(pipeline::SpoolSink& spooler);
  // Null when memory runs out.
  static std::unique_ptr<PacketSender> Create(pipeline::SpoolSink& spooler);
  // Flushes first; its failures are dropped.
  ~PacketSender();
  PacketSender(const PacketSender&) = delete;
  PacketSender& operator=(const PacketSender&) = delete;

  // 0, or the first failure of a piece (TROV_ERR_MEMORY, TROV_ERR_PARAM, TROV_ERR_INTERNAL, a
  // thread kit code); TROV_ERR_PARAM for a band with negative sizes, no data or lines shorter than
  // its width. A band that does not continue the held lines (another line position, width or
  // format) sends the held lines first.
  TrovResult Send(const PacketBand& band);
  // Sends the held lines as a final, possibly short, chunk and releases the held buffer (kept,
  // with its lines, when the send fails).
  TrovResult Flush();

  PacketBuilder& Builder() { return *builder_; }
  // The lines held back for the next chunk.
  int32_t PendingLines() const { return pending_.lines; }

private:
  TrovResult SendChunks(PacketBand& band, bool flushing);
  TrovResult EnsureBuffer(const PacketBand& like);
  void Append(const PacketBand& band, int32_t count);
  void ReleaseBuffer();

  std::unique_ptr<PacketBuilder> builder_;
  PacketBand pending_;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t bufferLineBytes_ = 0;
};

} // namespace htm2
