#pragma once
// The error-diffusion spreading shapes, weights in 32nds. A pixel's error h is spread by the
// shape its amount and decision choose: a tap of weight w receives the sum of h >> 2, h >> 3,
// h >> 4, h >> 5 over the set bits 8, 4, 2, 1 of w (arithmetic shifts); what the shifts and
// the weights do not cover is dropped.
#include <cstdint>

namespace halftone {

inline constexpr int32_t kMaxCurrentTaps = 15;
inline constexpr int32_t kMaxNextTaps = 17;

struct SpreadShape {
  int32_t currentCount;
  int32_t current[kMaxCurrentTaps]; // this line, dx = +1, +2, ...
  int32_t nextFirstDx;              // dx of next[0], -15 .. 0
  int32_t nextCount;
  int32_t next[kMaxNextTaps]; // next line, dx = nextFirstDx, nextFirstDx + 1, ... (at most +1)
  int32_t sum;                // the weights' sum in 32nds
};

// Shape choice per pixel: zero amount, dense (far from 0 and from full), majority, then the
// three minority shapes from the widest spread (m1, nearest 0 or full) to m3.
enum SpreadShapeIndex : int32_t { kShapeZ, kShapeD, kShapeM, kShapeM3, kShapeM2, kShapeM1, kShapeCount };

struct SpreadShapeSet {
  SpreadShape shapes[kShapeCount];
};

// Shape sets per resolution ratio; equal resolutions have their own set under halftone type 6.
enum SpreadFamily : int32_t { kSpreadEqualT6, kSpreadEqual, kSpreadWide2, kSpreadWide4, kSpreadTall2, kSpreadFamilyCount };

inline constexpr SpreadShapeSet kSpreadShapes[kSpreadFamilyCount] = {
    // 1:1, halftone type 6 (M equals D)
    {{
        {2, {8, 3}, -2, 3, {4, 6, 8}, 29},
        {4, {8, 4, 3, 3}, -3, 5, {1, 2, 3, 6, 2}, 32},
        {4, {8, 4, 3, 3}, -3, 5, {1, 2, 3, 6, 2}, 32},
        {6, {4, 4, 2, 2, 1, 1}, -6, 8, {1, 1, 1, 1, 2, 4, 4, 4}, 32},
        {7, {4, 3, 3, 2, 2, 1, 1}, -7, 9, {1, 1, 1, 2, 2, 2, 2, 4, 1}, 32},
        {10, {2, 2, 2, 2, 2, 2, 2, 2, 1, 1}, -10, 11, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}, 31},
    }},
    // 1:1, other halftone types
    {{
        {2, {8, 3}, -2, 3, {4, 6, 8}, 29},
        {3, {8, 4, 1}, -3, 5, {1, 2, 4, 8, 4}, 32},
        {4, {8, 4, 4, 1}, -2, 3, {3, 4, 8}, 32},
        {4, {6, 5, 2, 1}, -4, 6, {1, 1, 2, 4, 6, 4}, 32},
        {6, {6, 2, 2, 2, 1, 1}, -6, 8, {1, 1, 1, 2, 2, 3, 6, 2}, 32},
        {9, {3, 2, 2, 1, 1, 1, 1, 1, 1}, -9, 11, {1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 2}, 31},
    }},
    // 2:1, horizontal resolution twice the vertical
    {{
        {4, {4, 3, 2, 2}, -4, 6, {2, 2, 3, 4, 4, 3}, 29},
        {4, {4, 3, 3, 3}, -4, 6, {3, 3, 3, 3, 4, 3}, 32},
        {4, {4, 4, 4, 2}, -4, 6, {2, 2, 4, 4, 4, 2}, 32},
        {10, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, -10, 12, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}, 32},
        {12, {2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -12, 14, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}, 32},
        {15, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -15, 16, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 31},
    }},
    // 4:1
    {{
        {4, {8, 4, 4, 4}, -2, 4, {1, 2, 4, 2}, 29},
        {4, {6, 4, 4, 2}, -4, 6, {1, 1, 1, 4, 7, 2}, 32},
        {4, {8, 4, 4, 4}, -2, 4, {2, 2, 6, 2}, 32},
        {10, {4, 2, 1, 1, 1, 1, 1, 1, 1, 1}, -10, 12, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 4, 3}, 32},
        {12, {3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -11, 13, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2}, 32},
        {15, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -15, 16, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 31},
    }},
    // 1:2, vertical resolution twice the horizontal
    {{
        {2, {5, 4}, -2, 4, {4, 4, 8, 4}, 29},
        {3, {8, 4, 1}, -3, 5, {1, 2, 4, 8, 4}, 32},
        {3, {8, 4, 1}, -2, 4, {1, 8, 8, 2}, 32},
        {4, {8, 2, 1, 1}, -3, 5, {2, 2, 4, 8, 4}, 32},
        {5, {8, 4, 2, 1, 1}, -4, 6, {1, 1, 2, 2, 8, 2}, 32},
        {8, {3, 3, 2, 1, 1, 1, 1, 1}, -8, 10, {1, 1, 1, 1, 1, 2, 2, 3, 3, 3}, 31},
    }},
};

} // namespace halftone
