#include "halftone_reference/Separation16.h"

#include <cstdint>
#include <vector>

namespace halftone::reference {

namespace {

using Values = std::vector<uint32_t>;

struct Walk16 {
  Separation16Call& call;
  Separation16Band& band;
  int64_t position = 0; // input pixel the row table entries stand at
  uint32_t x = 0;       // generator
  uint32_t base = 0;    // held jitter base

  bool Cmyk() const { return call.input == Input16::Cmyk; }
  int Channels() const { return Cmyk() ? 4 : 3; }
  int Words() const { return (call.inkCount + 1) / 2; }

  uint32_t Read(const uint8_t* row, int64_t element) const {
    if (call.elementSize == 2) {
      const uint8_t* at = row + element * 2;
      return uint32_t{at[0]} | uint32_t{at[1]} << 8;
    }
    return row[element];
  }

  // Decoded input value 0..65535 of channel c, input row r, pixel.
  uint32_t Value(int r, int c, int64_t pixel) const {
    const uint32_t s = Read(call.rows[Channels() * r + c], pixel * call.pixelOffset);
    if (call.elementSize != 2) {
      return s * 256;
    }
    return band.imageNormalize == 1 ? s - (s >> 8) : s;
  }
  uint32_t Intent(int r, int64_t pixel) const { return Read(call.intentRows[r], pixel * call.intentOffset); }
  static bool Class1(uint32_t t) { return (t & 3) == 1; }
  static bool UserBit(uint32_t t) { return (t & 4) != 0; }

  int32_t CurvePosition(uint32_t v) const {
    const int32_t* c = reinterpret_cast<const int32_t*>(call.tables[0].curve);
    const uint32_t i = v >> 8;
    if (i == 255) {
      return c[255];
    }
    const int32_t product = (c[i + 1] - c[i]) * static_cast<int32_t>(v & 255);
    return c[i] + (product >> 8);
  }

  int64_t Node(const std::vector<int32_t>& pos, uint32_t offset) const {
    const int64_t axis = Cmyk() ? 32 : 64;
    int64_t node = 0;
    for (int32_t p : pos) {
      node = node * axis + ((static_cast<int64_t>(p) + offset) >> 16);
    }
    return node;
  }

  uint32_t Ink(const uint32_t* words, int64_t entry, int k) const {
    return (words[entry * Words() + k / 2] >> (16 * (k % 2))) & 0xFFFF;
  }

  // The mean of the nodes at the given offsets from the jitter, plus rounding, over `count`.
  Values Lookup(bool class1, const std::vector<uint32_t>& v, uint32_t jitter, std::vector<uint32_t> offsets,
                uint32_t rounding) const {
    std::vector<int32_t> pos;
    for (uint32_t value : v) {
      pos.push_back(CurvePosition(value));
    }
    const uint32_t* nodes = call.tables[class1 ? 1 : 0].nodes;
    Values out(call.inkCount, 0);
    for (uint32_t o : offsets) {
      const int64_t node = Node(pos, jitter + o);
      for (int k = 0; k < call.inkCount; ++k) {
        out[k] += Ink(nodes, node, k);
      }
    }
    for (auto& value : out) {
      value = (value + rounding) / static_cast<uint32_t>(offsets.size());
    }
    return out;
  }

  // The per-pair (SingleRow) and shared-block lookup.
  Values Smooth(bool class1, const std::vector<uint32_t>& v, uint32_t j) const {
    if (Cmyk()) {
      return Lookup(class1, v, j >> 2, {0, 0x4000, 0x8000, 0xC000}, (x >> 21) & 3);
    }
    return Lookup(class1, v, j >> 1, {0, 32768}, (x >> 22) & 1);
  }
  // The lookup of one pixel of a block that is not shared.
  Values Separate(bool class1, const std::vector<uint32_t>& v, uint32_t j) const {
    if (Cmyk()) {
      return Lookup(class1, v, j >> 1, {0, 0x8000}, (x >> 22) & 1);
    }
    return Lookup(class1, v, j, {0}, 0);
  }

  Values UserColour(uint32_t k) const {
    const uint32_t l = k >> 8;
    const uint32_t f = k & 255;
    Values out(call.inkCount, 0);
    for (int i = 0; i < call.inkCount; ++i) {
      out[i] = l == 255 ? Ink(call.auxTable, 255, i)
                        : (Ink(call.auxTable, l, i) * (256 - f) + Ink(call.auxTable, l + 1, i) * f) >> 8;
    }
    return out;
  }

  std::vector<uint32_t> Pixel(int r, int64_t pixel) const {
    std::vector<uint32_t> v;
    for (int c = 0; c < Channels(); ++c) {
      v.push_back(Value(r, c, pixel));
    }
    return v;
  }

  uint32_t Jitter(bool toggle) {
    if (toggle) {
      return base ^ 0x8000;
    }
    base = (x >> 16) & 0xFFFE;
    return base;
  }
  void Step() { x = x * 69069u + 62003u; }

  uint16_t* PlaneRow(int k, int r) const {
    const int rr = band.rowsIdentical == 1 ? 0 : r;
    return band.planes + static_cast<int64_t>(2 * k + rr) * band.stride;
  }
  uint16_t* IntentRow(int r) const {
    if (band.intents == nullptr) {
      return nullptr;
    }
    return band.intents + (band.rowsIdentical == 1 ? 0 : r) * static_cast<int64_t>(band.stride);
  }
  void Put(uint16_t* row, int64_t column, uint32_t value) const {
    if (row != nullptr && column < band.stride) {
      row[column] = static_cast<uint16_t>(value);
    }
  }

  bool RecordSpan(int64_t start, int64_t end) const {
    if (start < 0 || start > end || end > band.stride) {
      return false;
    }
    band.spanStart = static_cast<int32_t>(start);
    band.spanEnd = static_cast<int32_t>(end);
    return true;
  }

  static bool Close(uint32_t a, uint32_t b) {
    const int64_t d = int64_t{a} - int64_t{b};
    return d >= -6400 && d <= 6400;
  }

  bool Similar(const std::vector<uint32_t> v[4], const uint32_t t[4], bool aux) const {
    for (int c = 0; c < Channels(); ++c) {
      if (!Close(v[0][c], v[3][c]) || !Close(v[1][c], v[0][c]) || !Close(v[1][c], v[2][c])) {
        return false;
      }
    }
    const bool c1 = Class1(t[0]);
    for (int i = 1; i < 4; ++i) {
      if (Class1(t[i]) != c1) {
        return false;
      }
    }
    if (aux) {
      for (int i = 0; i < 4; ++i) {
        if (UserBit(t[i])) {
          return false;
        }
      }
    }
    return true;
  }

  std::vector<uint32_t> Mean(const std::vector<uint32_t> v[4]) const {
    std::vector<uint32_t> m;
    const uint32_t ri = (x >> 23) & 3;
    for (int c = 0; c < Channels(); ++c) {
      m.push_back((ri + v[2][c] + v[3][c] + v[0][c] + v[1][c]) >> 2);
    }
    return m;
  }

  void SingleRow() {
    if (!RecordSpan(int64_t{call.factor} * call.firstPixel, int64_t{call.factor} * call.endPixel)) {
      return;
    }
    for (int64_t q = call.firstPixel; q < call.endPixel && call.factor > 0; ++q) {
      const std::vector<uint32_t> v = Pixel(0, q);
      const uint32_t t = Intent(0, q);
      position = q + 1;
      for (int64_t k = 0; k < call.factor; k += 2) {
        const int64_t pos = call.factor * q + k;
        const uint32_t j = Jitter((pos & 2) != 0);
        const Values inks = Smooth(Class1(t), v, j);
        for (int i = 0; i < call.inkCount; ++i) {
          Put(PlaneRow(i, 0), pos, inks[i]);
          Put(PlaneRow(i, 0), pos + 1, inks[i]);
        }
        Put(IntentRow(0), pos, t);
        Put(IntentRow(0), pos + 1, t);
        Step();
      }
    }
  }

  void TwoRow(bool aux) {
    const int64_t start = int64_t{call.factor} * call.firstPixel;
    const int64_t end = int64_t{call.factor} * call.endPixel;
    if (!RecordSpan(start, end)) {
      return;
    }
    int64_t remaining = call.factor;
    const int64_t inputStep = call.factor == 1 ? 2 : 1;
    int64_t current = call.firstPixel;
    for (int64_t i = start; i < end; i += 2) {
      const uint32_t j = Jitter((i & 2) != 0);
      const bool onePixel = remaining >= 2 || i == end - 1;
      const int64_t right = onePixel ? current : current + 1;
      const std::vector<uint32_t> v[4] = {Pixel(0, current), Pixel(0, right), Pixel(1, current), Pixel(1, right)};
      const uint32_t t[4] = {Intent(0, current), Intent(0, right), Intent(1, current), Intent(1, right)};
      remaining -= 2;
      if (remaining <= 0) {
        current += inputStep;
        remaining += inputStep * call.factor;
      }
      if (Similar(v, t, aux)) {
        const Values inks = Smooth(Class1(t[0]), Mean(v), j);
        for (int k = 0; k < call.inkCount; ++k) {
          for (int r = 0; r < 2; ++r) {
            Put(PlaneRow(k, r), i, inks[k]);
            Put(PlaneRow(k, r), i + 1, inks[k]);
          }
        }
      } else {
        for (int n = 0; n < 4; ++n) {
          const int r = n / 2;
          const int p = n % 2;
          const Values inks = aux && UserBit(t[n]) ? UserColour(v[n][Cmyk() ? 3 : 2]) : Separate(Class1(t[n]), v[n], j);
          for (int k = 0; k < call.inkCount; ++k) {
            Put(PlaneRow(k, r), i + p, inks[k]);
          }
        }
      }
      for (int n = 0; n < 4; ++n) {
        Put(IntentRow(n / 2), i + n % 2, t[n]);
      }
      Step();
    }
    position = current;
  }

  void Scaled() {
    if (call.factor != 0x20001 || (call.firstPixel & 1) != 0 || (call.endPixel & 1) != 0) {
      return;
    }
    const int64_t start = call.firstPixel / 2;
    const int64_t end = call.endPixel / 2;
    if (!RecordSpan(start, end)) {
      return;
    }
    for (int64_t o = start; o < end; ++o) {
      const uint32_t j = Jitter((o & 1) != 0);
      const int64_t left = call.firstPixel + 2 * (o - start);
      const std::vector<uint32_t> v[4] = {Pixel(0, left), Pixel(0, left + 1), Pixel(1, left), Pixel(1, left + 1)};
      const uint32_t t[4] = {Intent(0, left), Intent(0, left + 1), Intent(1, left), Intent(1, left + 1)};
      position = left + 2;
      if (Similar(v, t, false)) {
        const Values inks = Smooth(Class1(t[0]), Mean(v), j);
        for (int k = 0; k < call.inkCount; ++k) {
          Put(PlaneRow(k, 0), o, inks[k]);
          Put(PlaneRow(k, 1), o, inks[k]);
        }
      } else {
        Values a[4];
        for (int n = 0; n < 4; ++n) {
          a[n] = Separate(Class1(t[n]), v[n], j);
        }
        for (int k = 0; k < call.inkCount; ++k) {
          Put(PlaneRow(k, 0), o, (a[0][k] + a[1][k]) >> 1);
          Put(PlaneRow(k, 1), o, (a[2][k] + a[3][k]) >> 1);
        }
      }
      Put(IntentRow(0), o, t[0]);
      Put(IntentRow(1), o, t[2]);
      Step();
    }
  }

  void Run() {
    if (call.kind == SeparationKind::Scaled &&
        (call.factor != 0x20001 || (call.firstPixel & 1) != 0 || (call.endPixel & 1) != 0)) {
      return; // refused before anything moves
    }
    x = call.seed;
    base = (call.seed >> 16) & 0xFFFE;
    position = call.firstPixel > 0 ? call.firstPixel : 0;
    switch (call.kind) {
    case SeparationKind::SingleRow:
      SingleRow();
      break;
    case SeparationKind::TwoRow:
      TwoRow(false);
      break;
    case SeparationKind::TwoRowAux:
      TwoRow(true);
      break;
    case SeparationKind::Scaled:
      Scaled();
      break;
    }
    const int rows = call.kind == SeparationKind::SingleRow ? 1 : 2;
    for (int e = 0; e < rows * Channels(); ++e) {
      call.rows[e] += position * call.pixelOffset * call.elementSize;
    }
  }
};

} // namespace

void Separate16(Separation16Call& call, Separation16Band& band) {
  Walk16 walk{call, band};
  walk.Run();
}

} // namespace halftone::reference
