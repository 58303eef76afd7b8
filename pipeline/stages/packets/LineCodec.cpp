#include "LineCodec.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "PacketFormat.h"

namespace htm2 {

namespace {

// A code as its bits in emission order, bit 0 first, and its length.
struct Code {
  uint32_t bits;
  uint32_t length;
};

// Category prefixes of a value by the bit count k of |v|; the extra bits follow them.
constexpr Code kCategory[8] = {{0b101, 3}, {0b00, 2}, {0b10, 2}, {0b001, 3},
                               {0b011, 3}, {0b0111, 4}, {0b01111, 5}, {0b011111, 6}};
constexpr Code kMinus128 = {0b0111111, 7};
constexpr Code kEndOfLiteral = {0b1111111, 7};

// Token prefixes by token state (index 0 state 2, 1 state 3, 2 state 4).
enum Token { kRunOfA, kRunOfB, kLiteral, kSingle };
constexpr Code kTokens[3][4] = {
    {{0b011, 3}, {0b01, 2}, {0b01111, 5}, {0b0111, 4}},
    {{0b0111, 4}, {0b01111, 5}, {0b0, 1}, {0b01, 2}},
    {{0b0111, 4}, {0b01111, 5}, {0b011111, 6}, {0b01, 2}},
};
constexpr Code kSameRepeat = {0b0, 1};

constexpr Code MakeValueCode(int v) {
  if (v == -128) return kMinus128;
  const int magnitude = v < 0 ? -v : v;
  uint32_t k = 0;
  while ((magnitude >> k) != 0) ++k;
  const uint32_t extra = static_cast<uint32_t>(v >= 0 ? v : v + (1 << k) - 1);
  return {kCategory[k].bits | extra << kCategory[k].length, kCategory[k].length + k};
}

// Every signed 8-bit value's code, indexed by its byte.
constexpr std::array<Code, 256> MakeValueTable() {
  std::array<Code, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = MakeValueCode(b < 128 ? b : b - 256);
  return table;
}
constexpr std::array<Code, 256> kValues = MakeValueTable();

// Bits packed least significant first into at most capacity bytes; past that it only notes the
// overflow, as the caller then stores the line raw.
class BitWriter {
public:
  BitWriter(uint8_t* out, int32_t capacity) : out_(out), capacity_(capacity) {}

  void Put(Code code) {
    acc_ |= uint64_t{code.bits} << count_;
    count_ += code.length;
    if (count_ >= 32) Spill();
  }
  bool Overflow() const { return overflow_; }
  // Writes the partly filled last byte; the coded length, or -1 when it did not fit.
  int32_t Finish() {
    while (count_ > 0 && !overflow_) {
      PutByte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      count_ = count_ >= 8 ? count_ - 8 : 0;
    }
    return overflow_ ? -1 : used_;
  }

private:
  void Spill() {
    while (count_ >= 8 && !overflow_) {
      PutByte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  void PutByte(uint8_t b) {
    if (used_ >= capacity_) {
      overflow_ = true;
      return;
    }
    out_[used_++] = b;
  }

  uint8_t* out_;
  int32_t capacity_;
  int32_t used_ = 0;
  uint64_t acc_ = 0;
  uint32_t count_ = 0;
  bool overflow_ = false;
};

class PlaneLineCoder {
public:
  PlaneLineCoder(const uint8_t* plane, int32_t width, uint8_t* out)
      : p_(plane), width_(width), writer_(out, width) {}

  int32_t Run() {
    int32_t pos = 0;
    while (pos < width_ && !writer_.Overflow()) {
      const int x = p_[pos];
      if (x == a_) {
        Put(kTokens[state_][kRunOfA]);
        pos = PutRunFrom(pos);
      } else if (x == b_ && std::abs(x - a_) >= 8) {
        Put(kTokens[state_][kRunOfB]);
        b_ = a_;
        a_ = x;
        state_ = 0;
        pos = PutRunFrom(pos);
      } else if (pos + 1 < width_ && p_[pos + 1] != x) {
        pos = PutLiteralRun(pos);
      } else {
        pos = PutSingle(pos);
      }
    }
    return writer_.Finish();
  }

private:
  void Put(Code code) { writer_.Put(code); }
  void PutValue(int pos) { Put(kValues[static_cast<uint8_t>(p_[pos] - Left(pos))]); }
  int Left(int32_t pos) const { return pos == 0 ? 0 : p_[pos - 1]; }
  int32_t RunLength(int32_t pos) const {
    const uint8_t value = p_[pos];
    int32_t end = pos + 1;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight pixels at a time: the first that differs is the lowest differing byte of the word.
      const uint64_t pattern = 0x0101010101010101ull * value;
      for (uint64_t word = 0; end + 8 <= width_; end += 8) {
        std::memcpy(&word, p_ + end, 8);
        if (const uint64_t differs = word ^ pattern; differs != 0) return end + std::countr_zero(differs) / 8 - pos;
      }
    }
    while (end < width_ && p_[end] == value) ++end;
    return end - pos;
  }
  // A run length n of pixels from pos; a run to the end of the line is written as 0.
  void PutRunLength(int32_t n, bool toEnd) {
    if (toEnd) {
      Put(kMinus128);
    } else {
      int32_t rest = n;
      for (; rest >= 255; rest -= 255) Put(kValues[127]);
      Put(RunCode(rest));
    }
    if (n == r1_)
      r2_ = n;
    else
      r1_ = n;
  }
  static Code RunCode(int32_t r) {
    if (r == 0) return kMinus128;
    const int m = r / 2;
    return kValues[static_cast<uint8_t>(r % 2 == 0 ? -m : m)];
  }
  int32_t PutRunFrom(int32_t pos) {
    const int32_t n = RunLength(pos);
    PutRunLength(n, pos + n == width_);
    return pos + n;
  }
  int32_t PutLiteralRun(int32_t pos) {
    Put(kTokens[state_][kLiteral]);
    state_ = 1;
    int32_t at = pos;
    for (;;) {
      const int q = p_[at];
      PutValue(at);
      if (q != a_) {
        b_ = a_;
        a_ = q;
      }
      ++at;
      if (at == width_ || writer_.Overflow()) return at;
      // A pixel equal to both neighbours starts a run: the literal run ends before it.
      if (at + 1 < width_ && p_[at] == p_[at - 1] && p_[at] == p_[at + 1]) {
        Put(kEndOfLiteral);
        return PutRunFrom(at);
      }
    }
  }
  int32_t PutSingle(int32_t pos) {
    const int x = p_[pos];
    b_ = a_;
    a_ = x;
    const int32_t m = RunLength(pos) - 1;
    const bool sameRepeat = state_ == 2 && m == r2_;
    Put(sameRepeat ? kSameRepeat : kTokens[state_][kSingle]);
    state_ = 2;
    PutValue(pos);
    if (sameRepeat)
      r1_ = m;
    else if (m > 0)
      PutRunLength(m, pos + 1 + m == width_);
    return pos + 1 + m;
  }

  const uint8_t* p_;
  int32_t width_;
  BitWriter writer_;
  int a_ = 255;
  int b_ = 0;
  int32_t r1_ = 1;
  int32_t r2_ = 1;
  int state_ = 0; // index into kTokens: token state 2
};

} // namespace

int32_t EncodePlaneLine(const uint8_t* plane, int32_t width, uint8_t* out) {
  if (width <= 0) return 0;
  const int32_t coded = PlaneLineCoder(plane, width, out).Run();
  if (coded >= 0) return coded;
  out[0] = kRawLineMarker;
  std::memcpy(out + 1, plane, static_cast<size_t>(width));
  return width + 1;
}

} // namespace htm2
