#pragma once
// How an 8-bit walk hands its vector run a stretch of whole chunks and takes the rest back: the
// run record from the walk's cursor, rows and tables, and the cursor and generator after it.
// Runs start where the walk starts (at a pixel's first column), so that a chunk's steps fall
// on its pixels in one fixed pattern, its pace.
#include <cstdint>

#include "PreparedLut.h"
#include "SeparationCall.h"
#include "SeparationRuns.h"

namespace halftone::sepcmyk8 {

// The pace of a two-row walk's steps at a factor: 0 (two pixels per step) at factor 1, else the
// steps per pixel; -1 for the factors the engine never passes (their steps have no fixed pattern).
inline int32_t TwoRowPace(int32_t factor) {
  return factor == 1 ? 0 : factor == 2 || factor == 4 || factor == 8 ? factor / 2 : -1;
}

// The single-row walk's steps per pixel at a factor, or -1.
inline int32_t SingleRowPace(int32_t factor) { return factor == 2 || factor == 4 || factor == 8 ? factor / 2 : -1; }

template <int Channels, int Rows, int N, class Cursor>
seprun::Run RunFromWalk(const Cursor& in, const OutputRows<N, Rows>& out, const PreparedLut* const* luts,
                        const uint32_t* auxTable, int32_t p, uint32_t s, uint32_t drawn) {
  seprun::Run run{};
  bool packed = Channels == 4 && in.highByte == 0 && in.pixelBytes == 4;
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < Channels; ++c) {
      run.in.channel[Channels * r + c] = in.channel[Channels * r + c];
      packed = packed && in.channel[Channels * r + c] == in.channel[Channels * r] + c;
    }
    run.in.attribute[r] = in.attribute[r];
    run.out.attribute[r] = out.attribute[r];
    for (int m = 0; m < N; ++m) {
      run.out.plane[r][m] = out.plane[r][m];
    }
  }
  run.in.pixelBytes = in.pixelBytes;
  run.in.attributeBytes = in.attributeBytes;
  run.in.highByte = in.highByte;
  run.in.packed = packed ? 1 : 0;
  run.tables.curve = luts[0]->preTable;
  for (int k = 0; k < 2; ++k) {
    run.tables.nodes[k] = luts[k]->denseLut;
    run.tables.pairCurve[k] = reinterpret_cast<const uint32_t*>(luts[k]->doubleGammaCurve);
    run.tables.pairInverse[k] = reinterpret_cast<const uint32_t*>(luts[k]->inverseDoubleGammaCurve);
    // Compared unsigned, as the walks compare them.
    run.tables.limit[k][0] = static_cast<uint32_t>(luts[k]->inkThresholds[0]);
    run.tables.limit[k][1] = static_cast<uint32_t>(luts[k]->inkThresholds[2]);
  }
  run.tables.aux = auxTable;
  run.state = {s, drawn, p};
  run.blankInk = -1;
  run.specialMode = 2;
  return run;
}

// The walk's cursor where the run left it.
template <int Channels, int Rows, class Cursor>
void CursorAfterRun(Cursor& in, const seprun::Run& run) {
  for (int e = 0; e < Channels * Rows; ++e) {
    in.channel[e] = run.in.channel[e];
  }
  for (int r = 0; r < Rows; ++r) {
    in.attribute[r] = run.in.attribute[r];
  }
}

} // namespace halftone::sepcmyk8
