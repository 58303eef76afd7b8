#include "PacketSender.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "PacketFormat.h"

namespace htm2 {

namespace {

int32_t ClampToI32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

int64_t LineBytes(const ImageSlice& slice) { return int64_t{slice.width} * slice.elementSize; }

} // namespace

PacketSender::PacketSender(pipeline::SpoolSink& spooler) : builder_(std::make_unique<PacketBuilder>(spooler)) {}

std::unique_ptr<PacketSender> PacketSender::Create(pipeline::SpoolSink& spooler) {
  try {
    return std::make_unique<PacketSender>(spooler);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PacketSender::~PacketSender() {
  try {
    Flush();
  } catch (...) {
    // A destructor has nobody to report to.
  }
}

TrovResult PacketSender::Send(const PacketBand& band) {
  const int32_t elementSize = ElementSizeOf(band.format);
  if (band.lines < 0 || band.width < 0 || band.elementSize != elementSize) return TROV_ERR_PARAM;
  if (band.lines == 0 || band.width == 0) return TROV_OK;
  if (band.data == nullptr || band.stride < LineBytes(band)) return TROV_ERR_PARAM;

  // 1. Held lines go out first when the band does not continue them: a gap, a new page, or
  //    lines of another width or format that the held buffer cannot take.
  const bool continues = int64_t{pending_.j} + pending_.height == band.j;
  const bool sameLines = pending_.width == band.width && pending_.format == band.format;
  if (!continues || !sameLines) {
    const TrovResult flushed = Flush();
    if (flushed != TROV_OK) return flushed;
  }
  // 2. The held buffer: 64 lines of this band's width.
  if (const TrovResult made = EnsureBuffer(band); made != TROV_OK) return made;

  // 3. A short band, or one that continues held lines, fills the held chunk first.
  int32_t appended = 0;
  if (pending_.lines > 0 || band.lines < kChunkLines) {
    appended = std::min(kChunkLines - pending_.lines, band.lines);
    Append(band, appended);
  }
  // 4. Complete chunks: the held one, then the rest of the band straight from its memory.
  if (const TrovResult sent = SendChunks(pending_, false); sent != TROV_OK) return sent;
  PacketBand rest = band;
  rest.Advance(appended);
  if (const TrovResult sent = SendChunks(rest, false); sent != TROV_OK) return sent;
  if (pending_.lines == 0) {
    // Nothing held: the next band continues where this one ends.
    pending_.j = rest.j;
    pending_.height = 0;
  }

  // 5. What is left (under 64 lines) is held for the next band.
  if (rest.lines > 0 && (pending_.lines == 0 || appended == 0)) Append(rest, rest.lines);
  return TROV_OK;
}

TrovResult PacketSender::Flush() {
  if (const TrovResult sent = SendChunks(pending_, true); sent != TROV_OK) return sent;
  ReleaseBuffer();
  return TROV_OK;
}

TrovResult PacketSender::SendChunks(PacketBand& band, bool flushing) {
  while (band.lines >= kChunkLines || (flushing && band.lines > 0 && band.bytes > 0)) {
    const int32_t n = std::min(band.lines, kChunkLines);
    if (const TrovResult sent = builder_->SendChunk(band, n); sent != TROV_OK) return sent;
    band.Advance(n);
  }
  // The held buffer is refilled from its start.
  if (&band == &pending_ && pending_.lines == 0) pending_.data = buffer_.get();
  return TROV_OK;
}

TrovResult PacketSender::EnsureBuffer(const PacketBand& like) {
  if (buffer_ && bufferLineBytes_ == LineBytes(like)) return TROV_OK;
  ReleaseBuffer();
  const int64_t size = LineBytes(like) * kChunkLines;
  if (size > std::numeric_limits<int32_t>::max()) return TROV_ERR_MEMORY;
  buffer_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!buffer_) return TROV_ERR_MEMORY;
  bufferLineBytes_ = LineBytes(like);
  pending_.data = buffer_.get();
  pending_.lines = 0;
  pending_.width = like.width;
  pending_.format = like.format;
  pending_.elementSize = like.elementSize;
  pending_.stride = static_cast<int32_t>(LineBytes(like));
  return TROV_OK;
}

void PacketSender::Append(const PacketBand& band, int32_t count) {
  if (count <= 0) return;
  if (pending_.lines == 0) {
    // An empty held band takes the band's position and its pixel layout.
    pending_.y = band.y;
    pending_.j = band.j;
    pending_.height = 0;
    pending_.bytes = 0;
    pending_.width = band.width;
    pending_.format = band.format;
    pending_.elementSize = band.elementSize;
    pending_.stride = static_cast<int32_t>(LineBytes(band));
    pending_.data = buffer_.get();
  }
  pending_.packetId = band.packetId;
  pending_.d = band.d;
  pending_.x = band.x;
  pending_.w = band.w;
  pending_.l = band.l;
  pending_.i = band.i;
  const size_t lineBytes = static_cast<size_t>(pending_.stride);
  uint8_t* to = buffer_.get() + static_cast<size_t>(pending_.lines) * lineBytes;
  for (int32_t line = 0; line < count; ++line)
    std::memcpy(to + static_cast<size_t>(line) * lineBytes, band.data + int64_t{line} * band.stride, lineBytes);
  pending_.lines += count;
  pending_.height += count;
  pending_.bytes = ClampToI32(int64_t{pending_.bytes} + int64_t{count} * LineBytes(band));
  pending_.packedBytes = ClampToI32(pending_.ComputePackedBytes());
}

void PacketSender::ReleaseBuffer() {
  buffer_.reset();
  bufferLineBytes_ = 0;
  pending_.data = nullptr;
  pending_.lines = 0;
  pending_.bytes = 0;
  pending_.height = 0;
  pending_.packedBytes = 0;
}

} // namespace htm2
