// Stream encoding: LZ77 with hash buckets of 30 positions over a 16 KB ring and a 256-byte
// look-ahead, symbols written with the adaptive code. The choices below (bucket contents from
// the start, the look-ahead reading ring bytes past the data, the literal-or-copy rule) decide
// the exact bytes written.
#include <cassert>
#include <cstring>

#include "common/BlockCodec.h"

namespace blockcodec {
namespace {

constexpr uint32_t kRingMask = kHistorySize - 1;
constexpr int kLookAhead = 256;
constexpr int kMaxDistance = 16127;
constexpr int kHashBuckets = 1024;
constexpr int kBucketSlots = 30;
constexpr int kMaxMatchExtension = 256;
// A copy this far back must beat the look-ahead's match outright to be taken.
constexpr int kFarDistance = 256;

class StreamEncoder {
public:
  StreamEncoder(const uint8_t* input, uint32_t inputLength, uint8_t* output, size_t capacity)
      : input_(input), inputLength_(inputLength), output_(output), capacity_(capacity) {}

  size_t Run() {
    for (int shift = 0; shift < 32; shift += 8) WriteBits((inputLength_ >> shift) & 0xFF, 8);
    Start();
    uint32_t a = 0;
    while (!full_ && held_ > 0) {
      const uint8_t b = At(a), d = At(a + 1), c = At(a + 2);
      if (held_ <= 2) {
        WriteSymbol(b);
        if (held_ == 2) WriteSymbol(d);
        break;
      }
      const int candidates = FindCandidates(a, b, d, c);
      if (candidates == 0) WriteSymbol(b);
      Insert(a);
      TakeByte(a);
      if (candidates == 0) {
        ++a;
        continue;
      }
      const int best = LookAhead(a + 1);
      int matchCount = candidates;
      const int m = ExtendMatch(a, matchCount);
      int nearest = candidate_[0];
      for (int i = 1; i < matchCount; ++i)
        if (candidate_[i] < nearest) nearest = candidate_[i];
      if (m + 1 < best || (nearest >= kFarDistance && m < best)) {
        WriteSymbol(b);
        ++a;
        continue;
      }
      WriteCopy(static_cast<uint32_t>(nearest), static_cast<uint32_t>(m - 1));
      for (uint32_t p = a + 1; p <= a + static_cast<uint32_t>(m); ++p) {
        Insert(p);
        TakeByte(p);
      }
      a += static_cast<uint32_t>(m) + 1;
    }
    if (!full_ && accBits_ > 0) WriteBits(0, 8 - accBits_);
    return written_;
  }

private:
  void Start() {
    std::memset(ring_, 0, sizeof ring_);
    std::memset(bucket_, 0, sizeof bucket_);
    std::memset(nextSlot_, 0, sizeof nextSlot_);
    const uint32_t loaded = inputLength_ < kLookAhead ? inputLength_ : kLookAhead;
    if (loaded > 0) std::memcpy(ring_, input_, loaded);
    next_ = loaded;
    held_ = static_cast<int>(loaded);
    for (uint16_t& c : count_) c = 1;
    // Every stream starts from the code of counts 1: built once and shared.
    static const StartingCode start = [] {
      StartingCode code{};
      uint16_t ones[kSymbolCount];
      for (uint16_t& c : ones) c = 1;
      CodeScratch scratch;
      [[maybe_unused]] const CodeStatus built = BuildCode(ones, scratch, code.length, code.value);
      return code;
    }();
    std::memcpy(codeLength_, start.length, sizeof codeLength_);
    std::memcpy(codeValue_, start.value, sizeof codeValue_);
    counter_ = kFirstSymbolCounter;
  }

  struct StartingCode {
    uint8_t length[kSymbolCount];
    uint16_t value[kSymbolCount];
  };

  uint8_t At(uint32_t p) const { return ring_[p & kRingMask]; }

  unsigned Hash(uint32_t p) const {
    return ((At(p + 1) * 2u) ^ (At(p) * 3u) ^ At(p + 2)) & (kHashBuckets - 1);
  }

  void Insert(uint32_t p) {
    const unsigned h = Hash(p);
    bucket_[h][nextSlot_[h]] = static_cast<uint16_t>(p & kRingMask);
    if (++nextSlot_[h] == kBucketSlots) nextSlot_[h] = 0;
  }

  // The byte 256 ahead of p enters the look-ahead; past the input, the look-ahead shrinks.
  void TakeByte(uint32_t p) {
    if (next_ < inputLength_)
      ring_[(p + kLookAhead) & kRingMask] = input_[next_++];
    else
      --held_;
  }

  static int Distance(uint32_t from, uint16_t position) { return static_cast<int>((from - position) & kRingMask); }

  // Earlier positions whose three bytes equal b, d, c, in slot order.
  int FindCandidates(uint32_t a, uint8_t b, uint8_t d, uint8_t c) {
    int n = 0;
    for (uint16_t q : bucket_[Hash(a)]) {
      const int t = Distance(a, q);
      if (t >= 1 && t <= kMaxDistance && ring_[q] == b && At(q + 1u) == d && At(q + 2u) == c) candidate_[n++] = t;
    }
    return n;
  }

  // The longest match one byte further on; a match of 2 or less counts as 1.
  int LookAhead(uint32_t from) const {
    int best = 0;
    for (uint16_t q : bucket_[Hash(from)]) {
      const int t = Distance(from, q);
      if (t < 1 || t > kMaxDistance) continue;
      int j = 0;
      while (j - t < held_ && j < kLookAhead && At(from + j) == At(from + j - t)) ++j;
      const int length = j <= 2 ? 1 : j;
      if (length > best) best = length;
      if (length >= kLookAhead) break;
    }
    return best;
  }

  // Narrows the candidates byte by byte from a + 1; answers m (the match is m + 1 bytes) and
  // leaves the surviving candidates first in the list.
  int ExtendMatch(uint32_t a, int& n) {
    int m = 0;
    for (;;) {
      int passed = 0;
      for (int i = 0; i < n; ++i) {
        const int t = candidate_[i];
        if (m - t < held_ && At(a + 1 + m - t) == At(a + 1 + m)) candidate_[passed++] = t;
      }
      if (m >= kMaxMatchExtension || passed == 0) break;
      n = passed;
      if (++m >= held_) break;
    }
    return m;
  }

  static unsigned BitLength(uint32_t v) {
    unsigned bits = 0;
    for (; v != 0; v >>= 1) ++bits;
    return bits;
  }

  void WriteCopy(uint32_t distance, uint32_t lengthValue) {
    const unsigned distanceClass = distance == previousDistance_ ? 0 : BitLength(distance);
    const unsigned lengthClass = lengthValue == previousLength_ ? 0 : BitLength(lengthValue);
    WriteSymbol(kFirstCopySymbol + kLengthClasses * distanceClass + lengthClass);
    if (distanceClass > 1) WriteBits(distance & ((1u << (distanceClass - 1)) - 1), distanceClass - 1);
    if (lengthClass > 1) WriteBits(lengthValue & ((1u << (lengthClass - 1)) - 1), lengthClass - 1);
    previousDistance_ = distance;
    previousLength_ = lengthValue;
  }

  void WriteSymbol(unsigned symbol) {
    WriteBits(codeValue_[symbol], codeLength_[symbol]);
    ++count_[symbol];
    if (++counter_ == kRebuildSymbolCounter) {
      Rebuild();
      for (uint16_t& c : count_) c = 1;
      counter_ = kSymbolCounterAfterRebuild;
    }
  }

  // The model's counts never sum past 4096, for which the construction always succeeds.
  void Rebuild() {
    [[maybe_unused]] const CodeStatus built = BuildCode(count_, scratch_, codeLength_, codeValue_);
    assert(built == CodeStatus::kBuilt);
  }

  void WriteBits(uint32_t value, unsigned count) {
    bits_ = bits_ << count | value;
    accBits_ += count;
    while (accBits_ >= 8) {
      accBits_ -= 8;
      if (written_ == capacity_) {
        full_ = true;
        return;
      }
      output_[written_++] = static_cast<uint8_t>(bits_ >> accBits_);
    }
  }

  const uint8_t* input_;
  uint32_t inputLength_;
  uint8_t* output_;
  size_t capacity_;
  size_t written_ = 0;
  uint64_t bits_ = 0;
  unsigned accBits_ = 0;
  bool full_ = false;

  uint8_t ring_[kHistorySize];
  uint16_t bucket_[kHashBuckets][kBucketSlots];
  uint8_t nextSlot_[kHashBuckets];
  uint32_t next_ = 0; // next input byte to enter the ring
  int held_ = 0;      // input bytes held from the current position on
  int candidate_[kBucketSlots];

  uint16_t count_[kSymbolCount];
  uint16_t counter_ = 0;
  uint8_t codeLength_[kSymbolCount];
  uint16_t codeValue_[kSymbolCount];
  CodeScratch scratch_;
  uint32_t previousDistance_ = 1;
  uint32_t previousLength_ = 1;
};

} // namespace

size_t BlockEncode(const uint8_t* input, uint32_t inputLength, uint8_t* output, size_t capacity) {
  if (output == nullptr || (input == nullptr && inputLength > 0)) return 0;
  StreamEncoder encoder(input, inputLength, output, capacity);
  return encoder.Run();
}

} // namespace blockcodec
