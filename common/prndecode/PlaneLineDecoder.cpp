// The plane line code, read token by token: a prefix chosen by the token state, then value codes
// (a category prefix and the extra bits) and run lengths.
#include <cstring>

#include "prndecode/PacketStreamDecoder.h"

namespace prndecode {

namespace {

class BitReader {
public:
  BitReader(const uint8_t* data, size_t length) : data_(data), bits_(length * 8) {}
  bool Bit(int* bit) {
    if (pos_ >= bits_) return false;
    *bit = (data_[pos_ / 8] >> (pos_ % 8)) & 1;
    ++pos_;
    return true;
  }
  // Count ones before a zero, at most limit (then no zero is read).
  bool Ones(int limit, int* ones) {
    *ones = 0;
    int bit = 0;
    while (*ones < limit) {
      if (!Bit(&bit)) return false;
      if (bit == 0) return true;
      ++*ones;
    }
    return true;
  }
  bool Extra(int k, int* value) {
    *value = 0;
    for (int n = 0; n < k; ++n) {
      int bit = 0;
      if (!Bit(&bit)) return false;
      *value |= bit << n;
    }
    return true;
  }

private:
  const uint8_t* data_;
  size_t bits_;
  size_t pos_ = 0;
};

constexpr int kEndOfLiteral = 1000;

class LineDecoder {
public:
  LineDecoder(const uint8_t* coded, size_t length, int32_t width, uint8_t* out, std::string* error)
      : in_(coded, length), width_(width), out_(out), error_(error) {}

  bool Run() {
    while (pos_ < width_) {
      int token = 0;
      if (!ReadToken(&token)) return false;
      bool ok = false;
      switch (token) {
      case 'A': ok = RunOf(a_); break;
      case 'B': {
        const int x = b_;
        b_ = a_;
        a_ = x;
        state_ = 2;
        ok = RunOf(x);
        break;
      }
      case 'L': ok = Literal(); break;
      case 'S': ok = Single(false); break;
      case 's': ok = Single(true); break;
      default: return Fail("bad token");
      }
      if (!ok) return false;
    }
    return true;
  }

private:
  bool Fail(const char* why) {
    if (error_ != nullptr) *error_ = std::string(why) + " at pixel " + std::to_string(pos_);
    return false;
  }

  // 'A' run of A, 'B' run of B, 'L' literal run, 'S' single value, 's' single with the same repeat.
  bool ReadToken(int* token) {
    int ones = 0;
    if (!in_.Ones(6, &ones)) return Fail("stream ends in a token");
    if (state_ == 2) {
      static const int kState2[] = {0, 'B', 'A', 'S', 'L'};
      *token = ones >= 1 && ones <= 4 ? kState2[ones] : 0;
    } else if (state_ == 3) {
      static const int kState3[] = {'L', 'S', 0, 'A', 'B'};
      *token = ones <= 4 ? kState3[ones] : 0;
    } else {
      static const int kState4[] = {'s', 'S', 0, 'A', 'B', 'L'};
      *token = ones <= 5 ? kState4[ones] : 0;
    }
    return true;
  }

  // A signed difference, or kEndOfLiteral for the seven ones.
  bool ReadValue(int* v) {
    int first = 0;
    if (!in_.Bit(&first)) return Fail("stream ends in a value");
    int k = 0;
    if (first == 0) {
      int second = 0;
      if (!in_.Bit(&second)) return Fail("stream ends in a value");
      k = second == 0 ? 1 : 2;
    } else {
      int ones = 0;
      if (!in_.Ones(6, &ones)) return Fail("stream ends in a value");
      // After the first one: 0 0 -> k 3, 0 1 -> k 0, then 1..5 ones and a zero.
      if (ones == 0) {
        int next = 0;
        if (!in_.Bit(&next)) return Fail("stream ends in a value");
        k = next == 0 ? 3 : 0;
      } else if (ones <= 4) {
        k = ones + 3;
      } else if (ones == 5) {
        *v = -128;
        return true;
      } else {
        *v = kEndOfLiteral;
        return true;
      }
    }
    int extra = 0;
    if (!in_.Extra(k, &extra)) return Fail("stream ends in extra bits");
    *v = k == 0 ? 0 : (extra >> (k - 1)) != 0 ? extra : extra - ((1 << k) - 1);
    return true;
  }

  // A run length; 0 written first means the rest of the line.
  bool ReadRun(int32_t* n) {
    *n = 0;
    for (bool first = true;; first = false) {
      int v = 0;
      if (!ReadValue(&v)) return false;
      if (v == kEndOfLiteral) return Fail("end of literal run in a run length");
      if (v == -128) {
        if (first) *n = width_ - pos_;
        break;
      }
      const int32_t r = v == 0 ? 1 : v < 0 ? -2 * v : 2 * v + 1;
      *n += r;
      if (r != 255) break;
    }
    if (*n == r1_)
      r2_ = *n;
    else
      r1_ = *n;
    return true;
  }

  bool Fill(int value, int32_t n) {
    if (n < 0 || n > width_ - pos_) return Fail("run past the end of the line");
    std::memset(out_ + pos_, value, static_cast<size_t>(n));
    pos_ += n;
    return true;
  }

  int Left() const { return pos_ == 0 ? 0 : out_[pos_ - 1]; }

  bool RunOf(int value) {
    int32_t n = 0;
    return ReadRun(&n) && Fill(value, n);
  }

  bool Literal() {
    state_ = 3;
    while (pos_ < width_) {
      int v = 0;
      if (!ReadValue(&v)) return false;
      if (v == kEndOfLiteral) return RunOf(Left());
      const int pixel = (Left() + v) & 0xFF;
      if (pixel != a_) {
        b_ = a_;
        a_ = pixel;
      }
      out_[pos_++] = static_cast<uint8_t>(pixel);
    }
    return true;
  }

  bool Single(bool sameRepeat) {
    b_ = a_;
    state_ = 4;
    int v = 0;
    if (!ReadValue(&v)) return false;
    if (v == kEndOfLiteral) return Fail("end of literal run outside a literal run");
    const int x = (Left() + v) & 0xFF;
    a_ = x;
    out_[pos_++] = static_cast<uint8_t>(x);
    if (sameRepeat) {
      r1_ = r2_;
      return Fill(x, r2_);
    }
    if (pos_ == width_) return true;
    return RunOf(x);
  }

  BitReader in_;
  int32_t width_;
  uint8_t* out_;
  std::string* error_;
  int32_t pos_ = 0;
  int a_ = 255;
  int b_ = 0;
  int32_t r1_ = 1;
  int32_t r2_ = 1;
  int state_ = 2;
};

} // namespace

bool DecodePlaneLine(const uint8_t* coded, size_t length, int32_t width, uint8_t* out, std::string* error) {
  if (width < 0) return false;
  if (length == static_cast<size_t>(width) + 1 && coded[0] == 0x7F) {
    std::memcpy(out, coded + 1, static_cast<size_t>(width));
    return true;
  }
  if (length > static_cast<size_t>(width)) {
    if (error != nullptr) *error = "coded line longer than the line";
    return false;
  }
  return LineDecoder(coded, length, width, out, error).Run();
}

} // namespace prndecode
