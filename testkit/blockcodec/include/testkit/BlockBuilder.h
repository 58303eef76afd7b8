#pragma once
// Block-coded test data. PackBlock wraps the codec's own encoder output in a block; StreamBits
// assembles a stream from codes and extra values chosen by hand.
#include <cstdint>
#include <vector>

namespace testkit {

// Signature (last byte as given), packedLength and the encoded stream of `data`.
std::vector<uint8_t> PackBlock(const std::vector<uint8_t>& data, uint8_t signatureEnd = 0xB9);

// A stream: the u32 LE unpacked length, then values written most significant bit first, the last
// byte filled with zero bits.
class StreamBits {
public:
  explicit StreamBits(uint32_t unpackedLength);
  StreamBits& Bits(uint32_t value, unsigned count);
  // The same code `times` times.
  StreamBits& Repeat(uint32_t value, unsigned count, unsigned times);
  std::vector<uint8_t> Take();

private:
  std::vector<uint8_t> bytes_;
  uint32_t pending_ = 0;
  unsigned pendingBits_ = 0;
};

} // namespace testkit
