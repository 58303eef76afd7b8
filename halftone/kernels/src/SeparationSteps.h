#pragma once
// The steps the CMYK and RGB 8-bit separation walks share: the opening of a walk, the jitter of
// a step, the frames of the single-row, two-row and scaled walks (the pixels read, each step's
// 2x2 block and whether one lookup serves it, the input's pace, the attribute stores) and the
// merge of a scaled column's values. A frame calls the walk's own lookups once per step; all is
// inline, so each walk still compiles to one body per ink count and family.
#include <cstddef>
#include <cstdint>

#include "LutPacking.h"
#include "PreparedLut.h"
#include "Sep8Inline.h"
#include "SeparationCall.h"
#include "SeparationLookup.h"

namespace halftone::sepcmyk8 {

inline constexpr int32_t kHalvingFactor = 0x20001; // one output column from two input pixels

// The 4-channel walks' cursor: Channels entries, four per input row.
template <int Channels>
struct InputCursor : RowCursor<Channels, Channels / 4> {
  using RowCursor<Channels, Channels / 4>::RowCursor;

  // The colour of row r's pixel `offset` bytes past the cursor (the high byte added here).
  SEP8_INLINE uint64_t Colour(int row, ptrdiff_t offset) const {
    return PixelLanes(this->channel + 4 * row, offset + this->highByte);
  }
};

// The output of a walk: its plane and attribute rows, and whether its span lies in the band row
// (when not, the walk writes nothing but still moves the rows on).
template <int N, int Rows>
struct WalkOutput : OutputRows<N, Rows> {
  bool fits = false;

  // Fetches the rows and records [start, end) as the band's span; false, with nothing touched,
  // when a plane row is missing.
  SEP8_INLINE bool Open(BandBuffer* band, int64_t start, int64_t end) {
    if (!this->Fetch(band)) {
      return false;
    }
    fits = RecordSpan(band, start, end);
    return true;
  }

  // The scaled walks' span [firstPixel / 2, endPixel / 2): only the engine's one ratio, on even
  // ends, keeps the pixels read in step with it; false, with nothing touched, for any other.
  SEP8_INLINE bool OpenScaled(BandBuffer* band, int32_t factor, int32_t firstPixel, int32_t endPixel) {
    if (factor != kHalvingFactor || (firstPixel & 1) != 0 || (endPixel & 1) != 0) {
      return false;
    }
    return Open(band, firstPixel / 2, endPixel / 2);
  }
};

// A walk's cursor over the call's rows, at its first pixel.
template <class Cursor>
SEP8_INLINE Cursor CursorAt(const uint8_t** rows, const uint8_t* const* attributeRows, int32_t pixelOffset,
                       int32_t elementSize, int32_t intentOffset, int32_t firstPixel) {
  Cursor in(rows, attributeRows, pixelOffset, elementSize, intentOffset);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  return in;
}

// The jitter of a step: drawn from the state's top 32 - Shift bits on the first of two pairs,
// the last draw with its top bit flipped on the second.
template <int Shift>
struct StepJitter {
  static constexpr uint32_t kFlip = 1u << (31 - Shift);
  uint32_t last;

  explicit StepJitter(uint32_t s) : last(s >> Shift) {}
  StepJitter(uint32_t, uint32_t drawn) : last(drawn) {}

  SEP8_INLINE uint32_t Draw(bool second, uint32_t s) {
    if (second) {
      return last ^ kFlip;
    }
    last = s >> Shift;
    return last;
  }

  // What the next step draws, while s is still this step's state.
  uint32_t Peek(bool second, uint32_t s) const { return second ? last ^ kFlip : NextState(s) >> Shift; }
};

// The frame of a single-row walk: pixels [firstPixel, endPixel) of input row 0, each read once
// and written as factor / 2 column pairs of band row 0, from generator state s with `drawn` the
// last draw. read(attribute) gives what the walk keeps of the pixel at the cursor; pair(pixel,
// p, s, jitter, pairFits) makes the lookup of the pair at column p and stores its planes; the
// frame stores the pair's attributes.
template <int Shift, int N, class Cursor, class Read, class Pair>
SEP8_INLINE void SingleRowSteps(Cursor& in, const OutputRows<N, 1>& out, int32_t factor, int32_t firstPixel,
                           int32_t endPixel, int32_t stride, uint32_t s, uint32_t drawn, Read&& read, Pair&& pair) {
  StepJitter<Shift> jitters(s, drawn);
  for (int32_t x = firstPixel; x < endPixel; ++x) {
    const uint8_t attribute = *in.attribute[0];
    const auto pixel = read(attribute);
    in.AdvanceBytes(in.pixelBytes, in.attributeBytes);
    for (int32_t i = 0; i < factor; i += 2) {
      const int32_t p = factor * x + i;
      const uint32_t jitter = jitters.Draw((p & 2) != 0, s);
      const bool pairFits = p + 1 < stride;
      pair(pixel, p, s, jitter, pairFits);
      if (out.attribute[0] != nullptr) {
        StorePair(out.attribute[0], p, attribute, attribute, pairFits);
      }
      s = NextState(s);
    }
  }
}

// One step of a two-row or scaled walk as its frame hands it to the walk's body: the 2x2 block in
// the order row 0 (column, next column), row 1 (column, next column).
struct BlockStep {
  int32_t p;     // the step's output column
  uint32_t s;    // the generator state of the step
  uint32_t t;    // its jitter
  bool straddle; // two-row: column p + 1 comes from the next input pixel
  bool pairFits; // two-row: column p + 1 lies inside the row
  bool shared;   // one lookup serves the block
  uint64_t pixel[4];
  uint8_t attribute[4];
};

// Reads the block `next` (and `nextAttribute`) bytes wide; 0 reads one input column twice.
template <class Cursor>
SEP8_INLINE void ReadBlock(BlockStep& step, const Cursor& in, ptrdiff_t next, ptrdiff_t nextAttribute) {
  step.pixel[0] = in.Colour(0, 0);
  step.pixel[1] = in.Colour(0, next);
  step.pixel[2] = in.Colour(1, 0);
  step.pixel[3] = in.Colour(1, next);
  step.attribute[0] = in.attribute[0][0];
  step.attribute[1] = in.attribute[0][nextAttribute];
  step.attribute[2] = in.attribute[1][0];
  step.attribute[3] = in.attribute[1][nextAttribute];
}

// One lookup serves the block: its colours are close, its pixels are of one class and (Aux) none
// takes its user colour table entry.
template <bool Aux>
SEP8_INLINE bool BlockShared(const BlockStep& step) {
  const uint8_t* a = step.attribute;
  const int class1 = ClassOf(a[0]) + ClassOf(a[1]) + ClassOf(a[2]) + ClassOf(a[3]);
  bool shared = BlockIsClose(step.pixel) && (class1 == 0 || class1 == 4);
  if constexpr (Aux) {
    shared = shared && ((a[0] | a[1] | a[2] | a[3]) & kAuxBit) == 0;
  }
  return shared;
}

// The frame of a two-row walk over output columns [start, last) in steps of two, from state s
// with `drawn` the last draw, the cursor at the first pixel of column start. Every step covers
// two columns; the cursor moves on by one input pixel (two at factor 1) once the columns owed to
// it are written. body(step, jitters) makes the step's lookups and stores its planes; the frame
// stores the block's attributes.
template <bool Aux, int N, class Cursor, class Body>
SEP8_INLINE void TwoRowSteps(Cursor& in, const OutputRows<N, 2>& out, int32_t factor, int32_t start, int32_t last,
                        int32_t stride, uint32_t s, uint32_t drawn, Body&& body) {
  const int32_t unit = factor == 1 ? 2 : 1;
  const ptrdiff_t unitBytes = unit * in.pixelBytes;
  const ptrdiff_t unitAttributeBytes = unit * in.attributeBytes;
  int32_t owed = factor;
  StepJitter<25> jitters(s, drawn);
  for (int32_t p = start; p < last; p += 2) {
    BlockStep step;
    step.p = p;
    step.s = s;
    step.t = jitters.Draw((p & 2) != 0, s);
    step.straddle = owed < 2 && p != last - 1;
    ReadBlock(step, in, step.straddle ? in.pixelBytes : 0, step.straddle ? in.attributeBytes : 0);
    step.shared = BlockShared<Aux>(step);
    owed -= 2;
    if (owed <= 0) {
      in.AdvanceBytes(unitBytes, unitAttributeBytes);
      owed += unit * factor;
    }
    step.pairFits = p + 1 < stride;
    body(static_cast<const BlockStep&>(step), static_cast<const StepJitter<25>&>(jitters));
    if (out.attribute[0] != nullptr) {
      StorePair(out.attribute[0], p, step.attribute[0], step.attribute[1], step.pairFits);
      StorePair(out.attribute[1], p, step.attribute[2], step.attribute[3], step.pairFits);
    }
    s = NextState(s);
  }
}

// The frame of a scaled walk over output columns [start, end): each column of both band rows
// from two input pixels per row. body(step, jitters) makes the column's lookups and stores its
// planes; the frame stores each row's first attribute.
template <int N, class Cursor, class Body>
SEP8_INLINE void ScaledSteps(Cursor& in, const OutputRows<N, 2>& out, int32_t start, int32_t end, uint32_t s,
                        uint32_t drawn, Body&& body) {
  StepJitter<25> jitters(s, drawn);
  for (int32_t p = start; p < end; ++p) {
    BlockStep step;
    step.p = p;
    step.s = s;
    step.t = jitters.Draw((p & 1) != 0, s);
    step.straddle = true;
    step.pairFits = true;
    ReadBlock(step, in, in.pixelBytes, in.attributeBytes);
    step.shared = BlockShared<false>(step);
    in.AdvanceBytes(2 * in.pixelBytes, 2 * in.attributeBytes);
    body(static_cast<const BlockStep&>(step), static_cast<const StepJitter<25>&>(jitters));
    if (out.attribute[0] != nullptr) {
      out.attribute[0][p] = step.attribute[0];
      out.attribute[1][p] = step.attribute[2];
    }
    s = NextState(s);
  }
}

// A step of one input column repeats lanes i - 1 in the odd lanes i; true when lanes i were so
// filled.
template <int kLanes>
SEP8_INLINE bool RepeatsColumn(uint32_t (&lanes)[4][kLanes], int i, bool straddle) {
  if ((i & 1) == 0 || straddle) {
    return false;
  }
  for (int k = 0; k < kLanes; ++k) {
    lanes[i][k] = lanes[i - 1][k];
  }
  return true;
}

// The user colour table entry of `value`, as lanes.
template <int N>
SEP8_INLINE void AuxLanes(const uint32_t* auxTable, uint32_t value, uint32_t lanes[InkLayout<N>::kLanes]) {
  EntryLanes<N>(auxTable + static_cast<size_t>(value) * InkLayout<N>::kWords, lanes);
}

// The pair curves C and V of both classes: i32 in the record, read as the u32 tables the pair
// lookup takes.
struct PairCurves {
  const uint32_t* curve[2];
  const uint32_t* inverse[2];

  explicit PairCurves(const PreparedLut* const* luts)
      : curve{reinterpret_cast<const uint32_t*>(luts[0]->doubleGammaCurve),
              reinterpret_cast<const uint32_t*>(luts[1]->doubleGammaCurve)},
        inverse{reinterpret_cast<const uint32_t*>(luts[0]->inverseDoubleGammaCurve),
                reinterpret_cast<const uint32_t*>(luts[1]->inverseDoubleGammaCurve)} {}
};

// Both rows of scaled column p take one block's lanes.
template <int N>
SEP8_INLINE void StoreColumn(const OutputRows<N, 2>& out, int32_t p, const uint32_t* lanes) {
  for (int m = 0; m < N; ++m) {
    out.plane[0][m][p] = InkOf(lanes, m);
    out.plane[1][m][p] = InkOf(lanes, m);
  }
}

// Scaled column p from its four pixels' lanes: each row's two values merged by their truncated
// mean, or through the pair curves of their classes when the band asks for the pair mean.
template <int N>
SEP8_INLINE void MergeColumn(const OutputRows<N, 2>& out, int32_t p, const uint32_t (&lanes)[4][InkLayout<N>::kLanes],
                        const uint8_t attribute[4], bool pairMean, const PairCurves& pairs) {
  for (int r = 0; r < 2; ++r) {
    const uint32_t* first = lanes[2 * r];
    const uint32_t* second = lanes[2 * r + 1];
    if (!pairMean) {
      for (int m = 0; m < N; ++m) {
        out.plane[r][m][p] = static_cast<uint8_t>((InkOf(first, m) + InkOf(second, m)) >> 1);
      }
    } else {
      const int firstClass = ClassOf(attribute[2 * r]);
      const uint32_t* const tables[2] = {pairs.curve[firstClass], pairs.curve[ClassOf(attribute[2 * r + 1])]};
      for (int m = 0; m < N; ++m) {
        const uint32_t pair[2] = {InkOf(first, m), InkOf(second, m)};
        out.plane[r][m][p] = static_cast<uint8_t>(InterpolatePairLookup(pair, tables, pairs.inverse[firstClass]));
      }
    }
  }
}

} // namespace halftone::sepcmyk8
