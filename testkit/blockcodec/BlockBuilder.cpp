#include "testkit/BlockBuilder.h"

#include <stdexcept>

#include "common/BlockCodec.h"
#include "testkit/ByteBuilder.h"

namespace testkit {

std::vector<uint8_t> PackBlock(const std::vector<uint8_t>& data, uint8_t signatureEnd) {
  // No code is longer than 12 bits, so a literal never takes more than 1.5 bytes.
  std::vector<uint8_t> stream(blockcodec::kStreamPrefixSize + data.size() * 3 / 2 + 2);
  const size_t length =
      blockcodec::BlockEncode(data.data(), static_cast<uint32_t>(data.size()), stream.data(), stream.size());
  if (length >= stream.size()) throw std::logic_error("block encoder output did not fit");
  ByteBuilder block;
  block.Bytes(blockcodec::kBlockSignature, sizeof blockcodec::kBlockSignature - 1).U8(signatureEnd);
  block.U32(static_cast<uint32_t>(length)).Bytes(stream.data(), length);
  return block.Take();
}

StreamBits::StreamBits(uint32_t unpackedLength) {
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(unpackedLength >> shift));
}

StreamBits& StreamBits::Bits(uint32_t value, unsigned count) {
  for (unsigned i = count; i-- > 0;) {
    pending_ = pending_ << 1 | ((value >> i) & 1);
    if (++pendingBits_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
      pending_ = 0;
      pendingBits_ = 0;
    }
  }
  return *this;
}

StreamBits& StreamBits::Repeat(uint32_t value, unsigned count, unsigned times) {
  for (unsigned i = 0; i < times; ++i) Bits(value, count);
  return *this;
}

std::vector<uint8_t> StreamBits::Take() {
  if (pendingBits_ > 0) Bits(0, 8 - pendingBits_);
  return std::move(bytes_);
}

} // namespace testkit
