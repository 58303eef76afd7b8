// Stream decoding: one 12-bit table look-up per symbol, the code rebuilt at the model's fixed
// intervals.
#include <cstring>

#include "common/BlockCodec.h"

namespace blockcodec {
namespace {

constexpr int kLengthShift = 9;
constexpr uint16_t kSymbolMask = (1u << kLengthShift) - 1;

// Bits are taken most significant first through a 64-bit window; bytes past the end read as
// zero. A refill leaves at least 56 bits, enough for the longest code and both extra values.
class BitReader {
public:
  BitReader(const uint8_t* in, size_t size) : in_(in), size_(in ? size : 0) {}

  void Refill() {
    if (bits_ >= 32) return;
    if (size_ - pos_ >= 8) {
      // Bytes beyond the ones counted are loaded again by the next refill at the same place.
      uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = word << 8 | in_[pos_ + i];
      window_ |= word >> bits_;
      pos_ += (63 - bits_) >> 3;
      bits_ |= 56;
      return;
    }
    while (bits_ <= 56) {
      const uint64_t byte = pos_ < size_ ? in_[pos_++] : 0;
      window_ |= byte << (56 - bits_);
      bits_ += 8;
    }
  }

  unsigned Peek12() const { return static_cast<unsigned>(window_ >> (64 - kLookupBits)); }

  void Drop(unsigned count) {
    window_ <<= count;
    bits_ -= count;
    consumed_ += count;
  }

  // More bits taken than the stream holds: the rest was read as zeros.
  bool PastEnd() const { return consumed_ > uint64_t{size_} * 8; }

  uint32_t Take(unsigned count) {
    if (count == 0) return 0;
    const auto value = static_cast<uint32_t>(window_ >> (64 - count));
    Drop(count);
    return value;
  }

private:
  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
  uint64_t window_ = 0;
  unsigned bits_ = 0;
  uint64_t consumed_ = 0;
};

StreamStatus BuildLookup(BlockDecoderState& s) {
  switch (BuildCode(s.count, s.scratch, s.codeLength, s.codeValue)) {
    case CodeStatus::kBuilt: break;
    case CodeStatus::kBadNode: return StreamStatus::kBadTree;
    case CodeStatus::kBadChild: return StreamStatus::kBadChild;
  }
  for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
    const unsigned length = s.codeLength[symbol];
    const unsigned span = 1u << (kLookupBits - length);
    const auto entry = static_cast<uint16_t>(symbol | length << kLengthShift);
    uint16_t* first = s.lookup + (size_t{s.codeValue[symbol]} << (kLookupBits - length));
    for (unsigned i = 0; i < span; ++i) first[i] = entry;
  }
  return StreamStatus::kOk;
}

void ResetCounts(BlockDecoderState& s) {
  for (uint16_t& c : s.count) c = 1;
}

// Copies `length` bytes from `distance` back. The output is the history: positions before its
// start stand for the ring's initial zeros, and every distance (at most 16383) lies within the
// ring's reach of 16384 bytes.
void CopyBack(uint8_t* out, size_t& pos, size_t distance, size_t length) {
  while (length > 0 && distance > pos) {
    out[pos++] = 0;
    --length;
  }
  if (distance >= length) {
    std::memcpy(out + pos, out + pos - distance, length);
    pos += length;
    return;
  }
  for (; length > 0; --length, ++pos) out[pos] = out[pos - distance];
}

// Every decode starts from the same state: counts of 1 and their code. Built once and shared,
// it spares each stream the code construction that costs more than a short stream's symbols.
const BlockDecoderState& StartState() {
  static const BlockDecoderState start = [] {
    BlockDecoderState s;
    std::memset(&s, 0, sizeof s);
    ResetCounts(s);
    [[maybe_unused]] const StreamStatus built = BuildLookup(s); // counts of 1 always build
    s.symbolCounter = kFirstSymbolCounter;
    return s;
  }();
  return start;
}

// With `withinStream` given, the decode ends (setting it to false) as soon as a symbol has taken
// bits beyond the stream: an encoder's stream holds every bit its symbols use.
StreamStatus DecodeSymbols(BlockDecoderState& state, const uint8_t* in, size_t inSize, uint8_t* out,
                           size_t outSize, size_t& produced, bool* withinStream) {
  produced = 0;
  std::memset(&state, 0, sizeof state);
  if (outSize == 0) return StreamStatus::kNothingProduced;
  if (out == nullptr) return StreamStatus::kOutputOverrun;
  state = StartState();

  BitReader reader(in, inSize);
  uint32_t previousDistance = 1;
  uint32_t previousLength = 1;
  size_t pos = 0;
  StreamStatus status = StreamStatus::kOk;
  while (pos < outSize) {
    reader.Refill();
    const uint16_t entry = state.lookup[reader.Peek12()];
    const unsigned symbol = entry & kSymbolMask;
    reader.Drop(entry >> kLengthShift);

    if (withinStream != nullptr && reader.PastEnd()) {
      *withinStream = false;
      break;
    }
    ++state.count[symbol];
    if (++state.symbolCounter == kRebuildSymbolCounter) {
      if (StreamStatus built = BuildLookup(state); built != StreamStatus::kOk) {
        status = built;
        break;
      }
      ResetCounts(state);
      state.symbolCounter = kSymbolCounterAfterRebuild;
    }

    if (symbol < kEndSymbol) {
      out[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == kEndSymbol) {
      status = StreamStatus::kEndSymbol;
      break;
    }
    const unsigned copyClass = symbol - kFirstCopySymbol;
    const unsigned distanceClass = copyClass / kLengthClasses;
    const unsigned lengthClass = copyClass % kLengthClasses;
    if (distanceClass > 0)
      previousDistance = (1u << (distanceClass - 1)) + reader.Take(distanceClass - 1);
    if (lengthClass > 0) previousLength = (1u << (lengthClass - 1)) + reader.Take(lengthClass - 1);
    const size_t wanted = previousLength + 2;
    const size_t length = wanted < outSize - pos ? wanted : outSize - pos;
    CopyBack(out, pos, previousDistance, length);
  }
  if (withinStream != nullptr && reader.PastEnd()) *withinStream = false;
  produced = pos;
  return status;
}

} // namespace

StreamStatus DecodeStream(BlockDecoderState& state, const uint8_t* in, size_t inSize, uint8_t* out,
                          size_t outSize, size_t& produced) {
  return DecodeSymbols(state, in, inSize, out, outSize, produced, nullptr);
}

size_t BlockDecodeWith(BlockDecoderState& state, const uint8_t* stream, size_t streamLength, uint8_t* output,
                       size_t capacity) {
  if (stream == nullptr || output == nullptr) return 0;
  if (streamLength < kStreamPrefixSize) return 0;
  const uint32_t unpackedLength = ReadLengthWord(stream);
  if (unpackedLength == 0) return streamLength;
  // Too small an output can only end in failure; refusing at once writes nothing.
  if (unpackedLength > capacity) return 0;
  // A block's stream is stored whole: a decode that runs past its end is damaged data, refused
  // before it spends a symbol per zero bit on the rest of a large claimed length.
  size_t produced = 0;
  bool withinStream = true;
  const StreamStatus status = DecodeSymbols(state, stream + kStreamPrefixSize, streamLength - kStreamPrefixSize,
                                            output, unpackedLength, produced, &withinStream);
  return status == StreamStatus::kOk && withinStream ? produced : 0;
}

size_t BlockDecode(const uint8_t* stream, size_t streamLength, uint8_t* output, size_t capacity,
                   BlockUnpackWork* work) {
  if (work == nullptr) return 0;
  return BlockDecodeWith(work->decoder, stream, streamLength, output, capacity);
}

} // namespace blockcodec
