#include "halftone_reference/Separation.h"

#include "halftone_reference/ThresholdResample.h"

#include <cstdint>
#include <vector>

namespace halftone::reference {

namespace {

using Inks = std::vector<uint32_t>;

struct Walk {
  SeparationCall& call;
  SeparationBand& band;
  int64_t position = 0; // input pixel the row table entries stand at
  uint32_t s = 0;
  ResampleMemory memory;

  int Words() const { return (call.inkCount + 3) / 4; }

  uint32_t Channel(int row, int channel, int64_t pixel) const {
    const int64_t byte = pixel * call.pixelStep * call.sampleSize + (call.sampleSize == 2 ? 1 : 0);
    return call.rows[4 * row + channel][byte];
  }
  uint32_t Attribute(int row, int64_t pixel) const { return call.attributeRows[row][pixel * call.attributeStride]; }

  // The block's four pixels equal in every channel.
  static bool AllEqual(const uint32_t v[4][4]) {
    for (int i = 1; i < 4; ++i) {
      for (int c = 0; c < 4; ++c) {
        if (v[i][c] != v[0][c]) {
          return false;
        }
      }
    }
    return true;
  }

  static bool IsClass1(uint32_t attribute) { return (attribute & 3) == 1; }
  static bool Close(uint32_t y, uint32_t z) {
    const int64_t d = int64_t{y} - int64_t{z};
    return d >= -25 && d <= 25;
  }

  uint32_t NodeByte(const uint32_t* words, int64_t node, int ink) const {
    static const int kShift[4] = {0, 16, 8, 24};
    return (words[node * Words() + ink / 4] >> kShift[ink % 4]) & 0xFF;
  }

  // Average of the nodes at `samples` offsets (0, 64, 128, 192 or 0, 128) around the jittered
  // grid coordinates of the channel values v.
  Inks Lookup(int lutClass, const uint32_t v[4], uint32_t jitter, int samples, uint32_t rounding) const {
    const uint32_t* curve = call.tables[0].inputCurve;
    Inks inks(call.inkCount, 0);
    for (int k = 0; k < samples; ++k) {
      const uint32_t offset = static_cast<uint32_t>(k) * (256 / samples);
      int64_t node = 0;
      for (int c = 0; c < 4; ++c) {
        node = node * 32 + ((curve[v[c]] + jitter + offset) >> 8);
      }
      for (int m = 0; m < call.inkCount; ++m) {
        inks[m] += NodeByte(call.tables[lutClass].nodes, node, m);
      }
    }
    for (auto& ink : inks) {
      ink = (ink + rounding) >> (samples == 4 ? 2 : 1);
    }
    return inks;
  }

  // The threshold step after an evaluation's first four-sample lookup (families with the step).
  void Resample(int lutClass, const uint32_t key[4], bool uniform, Inks& inks) {
    if (!call.thresholdRule) {
      return;
    }
    const int32_t* words = call.tables[lutClass].inkThresholds;
    const int32_t thresholds[2] = {words[0], words[2]};
    ThresholdResample(
        memory, thresholds, lutClass, key, uniform,
        [&](uint32_t offset) { return Lookup(lutClass, key, offset, 4, 0); }, inks);
  }
  void ForgetBlock() {
    if (call.thresholdRule) {
      ForgetResample(memory);
    }
  }

  Inks AuxEntry(uint32_t key) const {
    Inks inks(call.inkCount);
    for (int m = 0; m < call.inkCount; ++m) {
      inks[m] = NodeByte(call.auxTable, key, m);
    }
    return inks;
  }

  void WritePlane(int ink, int row, int64_t column, uint32_t value) {
    if (column >= band.stride) {
      return;
    }
    const int effectiveRow = band.rowsIdentical == 1 ? 0 : row;
    band.planes[(2 * ink + effectiveRow) * int64_t{band.stride} + column] = static_cast<uint8_t>(value);
  }
  void WriteAttribute(int row, int64_t column, uint32_t value) {
    if (band.attributes == nullptr || column >= band.stride) {
      return;
    }
    const int64_t rowStart = row == 1 && band.rowsIdentical != 1 ? band.stride : 0;
    band.attributes[rowStart + column] = static_cast<uint8_t>(value);
  }

  int BlankInk() const {
    if (!call.blankRule || band.blankInk < 0 || band.blankInk >= call.inkCount) {
      return -1;
    }
    return band.blankInk;
  }

  bool RecordSpan(int64_t start, int64_t end) {
    if (start < 0 || start > end || end > band.stride) {
      return false;
    }
    band.spanStart = static_cast<int32_t>(start);
    band.spanEnd = static_cast<int32_t>(end);
    return true;
  }

  void Finish(int entries) {
    for (int e = 0; e < entries; ++e) {
      call.rows[e] += position * call.pixelStep * call.sampleSize;
    }
  }

  void SingleRow() {
    const bool fits = RecordSpan(int64_t{call.factor} * call.firstPixel, int64_t{call.factor} * call.endPixel);
    if (call.firstPixel > 0) {
      position = call.firstPixel;
    }
    const int blankInk = BlankInk();
    s = call.seed;
    uint32_t lastJitter = s >> 26;
    for (int64_t x = call.firstPixel; fits && x < call.endPixel; ++x) {
      uint32_t u[4] = {0, 0, 0, 0};
      uint32_t a = 0;
      for (int64_t i = 0; i < call.factor; i += 2) {
        const int64_t p = call.factor * x + i;
        uint32_t j;
        if ((p & 2) == 0) {
          j = s >> 26;
          lastJitter = j;
        } else {
          j = lastJitter ^ 32;
        }
        if (i == 0) {
          for (int c = 0; c < 4; ++c) {
            u[c] = Channel(0, c, position);
          }
          a = Attribute(0, position);
          ++position;
        }
        Inks inks = Lookup(IsClass1(a) ? 1 : 0, u, j, 4, (s >> 21) & 3);
        Resample(IsClass1(a) ? 1 : 0, u, true, inks);
        if (blankInk >= 0 && (u[0] | u[1] | u[2] | u[3]) == 0 && (a & 0x14) == 0) {
          inks[blankInk] = 0;
        }
        for (int m = 0; m < call.inkCount; ++m) {
          WritePlane(m, 0, p, inks[m]);
          WritePlane(m, 0, p + 1, inks[m]);
        }
        WriteAttribute(0, p, a);
        WriteAttribute(0, p + 1, a);
        s = s * 69069u + 62003u;
      }
    }
    Finish(4);
  }

  void TwoRow(bool aux) {
    const int64_t start = int64_t{call.factor} * call.firstPixel;
    const int64_t end = int64_t{call.factor} * call.endPixel;
    const bool fits = RecordSpan(start, end);
    if (call.firstPixel > 0) {
      position = call.firstPixel;
    }
    const int blankInk = BlankInk();
    s = call.seed;
    uint32_t lastDrawn = s >> 25;
    int64_t owed = call.factor;
    const int64_t unit = call.factor == 1 ? 2 : 1;
    for (int64_t p = start; fits && p < end; p += 2) {
      uint32_t t;
      if ((p & 2) == 0) {
        t = s >> 25;
        lastDrawn = t;
      } else {
        t = lastDrawn ^ 64;
      }
      const bool single = owed >= 2 || p == end - 1;
      const int64_t x = position;
      const int64_t x2 = single ? x : x + 1;
      // Block pixels: 0 (A, x), 1 (A, x'), 2 (B, x), 3 (B, x').
      const int rowOf[4] = {0, 0, 1, 1};
      const int64_t pixelOf[4] = {x, x2, x, x2};
      uint32_t v[4][4];
      uint32_t a[4];
      for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 4; ++c) {
          v[i][c] = Channel(rowOf[i], c, pixelOf[i]);
        }
        a[i] = Attribute(rowOf[i], pixelOf[i]);
      }
      bool shared = true;
      for (int c = 0; c < 4; ++c) {
        if (single) {
          shared = shared && Close(v[0][c], v[2][c]);
        } else {
          shared = shared && Close(v[0][c], v[3][c]) && Close(v[1][c], v[0][c]) && Close(v[1][c], v[2][c]);
        }
      }
      const int considered = single ? 2 : 4;
      const int consideredPixels[4] = {0, 2, 1, 3};
      int class1 = 0;
      bool anyAux = false;
      for (int k = 0; k < considered; ++k) {
        class1 += IsClass1(a[consideredPixels[k]]) ? 1 : 0;
        anyAux = anyAux || (a[consideredPixels[k]] & 4) != 0;
      }
      shared = shared && (class1 == 0 || class1 == considered);
      if (aux) {
        shared = shared && !anyAux;
      }
      owed -= 2;
      if (owed <= 0) {
        position += unit;
        owed += unit * call.factor;
      }
      Inks out[4];
      if (shared) {
        const uint32_t rIn = (s >> 23) & 3;
        uint32_t mean[4];
        for (int c = 0; c < 4; ++c) {
          mean[c] = (v[0][c] + v[1][c] + v[2][c] + v[3][c] + rIn) >> 2;
        }
        Inks inks = Lookup(IsClass1(a[0]) ? 1 : 0, mean, t >> 1, 4, (s >> 21) & 3);
        Resample(IsClass1(a[0]) ? 1 : 0, mean, AllEqual(v), inks);
        if (blankInk >= 0 && (mean[0] | mean[1] | mean[2] | mean[3]) == 0 && (a[0] & 0x14) == 0) {
          inks[blankInk] = 0;
        }
        out[0] = out[1] = out[2] = out[3] = inks;
      } else {
        ForgetBlock();
        for (int i = 0; i < 4; ++i) {
          if (aux && (a[i] & 4) != 0) {
            out[i] = AuxEntry(v[i][3]);
          } else {
            out[i] = Lookup(IsClass1(a[i]) ? 1 : 0, v[i], t, 2, (s >> 22) & 1);
          }
          if (blankInk >= 0 && (v[i][0] | v[i][1] | v[i][2] | v[i][3]) == 0 && (a[i] & 0x14) == 0) {
            out[i][blankInk] = 0;
          }
        }
      }
      for (int m = 0; m < call.inkCount; ++m) {
        WritePlane(m, 0, p, out[0][m]);
        WritePlane(m, 0, p + 1, out[1][m]);
        WritePlane(m, 1, p, out[2][m]);
        WritePlane(m, 1, p + 1, out[3][m]);
      }
      WriteAttribute(0, p, a[0]);
      WriteAttribute(0, p + 1, a[1]);
      WriteAttribute(1, p, a[2]);
      WriteAttribute(1, p + 1, a[3]);
      s = s * 69069u + 62003u;
    }
    Finish(8);
  }

  static uint32_t PairMean(uint32_t v, uint32_t v2, const uint32_t* curve, const uint32_t* curve2,
                           const uint32_t* inverse) {
    const uint32_t sum = curve[v] + curve2[v2];
    const uint32_t a = (sum * 128u + 64u) >> 8;
    const uint32_t i = a >> 8;
    const uint32_t f = a & 255;
    return (inverse[i] + (((inverse[i + 1] - inverse[i]) * f) >> 8) + 16) >> 5;
  }

  void Scaled() {
    if (call.factor != 0x20001 || call.firstPixel % 2 != 0 || call.endPixel % 2 != 0) {
      return;
    }
    const int64_t lo = call.factor & 0xFFFF;
    const int64_t hi = call.factor >> 16;
    const int64_t start = lo * call.firstPixel / hi;
    const int64_t end = lo * call.endPixel / hi;
    const bool fits = RecordSpan(start, end);
    if (call.firstPixel > 0) {
      position = call.firstPixel;
    }
    s = call.seed;
    uint32_t lastDrawn = s >> 25;
    for (int64_t p = start; fits && p < end; ++p) {
      uint32_t t;
      if ((p & 1) == 0) {
        t = s >> 25;
        lastDrawn = t;
      } else {
        t = lastDrawn ^ 64;
      }
      const int rowOf[4] = {0, 0, 1, 1};
      const int64_t pixelOf[4] = {position, position + 1, position, position + 1};
      uint32_t v[4][4];
      uint32_t a[4];
      for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 4; ++c) {
          v[i][c] = Channel(rowOf[i], c, pixelOf[i]);
        }
        a[i] = Attribute(rowOf[i], pixelOf[i]);
      }
      bool shared = true;
      for (int c = 0; c < 4; ++c) {
        shared = shared && Close(v[0][c], v[3][c]) && Close(v[1][c], v[0][c]) && Close(v[1][c], v[2][c]);
      }
      const int class1 = (IsClass1(a[0]) ? 1 : 0) + (IsClass1(a[1]) ? 1 : 0) + (IsClass1(a[2]) ? 1 : 0) +
                         (IsClass1(a[3]) ? 1 : 0);
      shared = shared && (class1 == 0 || class1 == 4);
      position += 2;
      Inks rowValue[2];
      if (shared) {
        const uint32_t rIn = (s >> 23) & 3;
        uint32_t mean[4];
        for (int c = 0; c < 4; ++c) {
          mean[c] = (v[0][c] + v[1][c] + v[2][c] + v[3][c] + rIn) >> 2;
        }
        rowValue[0] = rowValue[1] = Lookup(IsClass1(a[0]) ? 1 : 0, mean, t >> 1, 4, (s >> 21) & 3);
        Resample(IsClass1(a[0]) ? 1 : 0, mean, AllEqual(v), rowValue[0]);
        rowValue[1] = rowValue[0];
      } else {
        ForgetBlock();
        Inks inks[4];
        for (int i = 0; i < 4; ++i) {
          inks[i] = Lookup(IsClass1(a[i]) ? 1 : 0, v[i], t, 2, (s >> 22) & 1);
        }
        for (int r = 0; r < 2; ++r) {
          rowValue[r].assign(call.inkCount, 0);
          const int c0 = IsClass1(a[2 * r]) ? 1 : 0;
          const int c1 = IsClass1(a[2 * r + 1]) ? 1 : 0;
          for (int m = 0; m < call.inkCount; ++m) {
            const uint32_t first = inks[2 * r][m];
            const uint32_t second = inks[2 * r + 1][m];
            rowValue[r][m] = band.pairMean == 0
                                 ? (first + second) >> 1
                                 : PairMean(first, second, call.tables[c0].pairCurve, call.tables[c1].pairCurve,
                                            call.tables[c0].pairCurveInverse);
          }
        }
      }
      for (int m = 0; m < call.inkCount; ++m) {
        WritePlane(m, 0, p, rowValue[0][m]);
        WritePlane(m, 1, p, rowValue[1][m]);
      }
      WriteAttribute(0, p, a[0]);
      WriteAttribute(1, p, a[2]);
      s = s * 69069u + 62003u;
    }
    Finish(8);
  }
};

} // namespace

void Separate(SeparationCall& call, SeparationBand& band) {
  Walk walk{call, band, 0, 0, {}};
  switch (call.kind) {
  case SeparationKind::SingleRow:
    walk.SingleRow();
    break;
  case SeparationKind::TwoRow:
    walk.TwoRow(false);
    break;
  case SeparationKind::TwoRowAux:
    walk.TwoRow(true);
    break;
  case SeparationKind::Scaled:
    walk.Scaled();
    break;
  }
}

} // namespace halftone::reference
