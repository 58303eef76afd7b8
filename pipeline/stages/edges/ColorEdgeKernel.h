#pragma once
// The colour edge rule: a pixel of a CMYK row is an edge (its edge byte gets 0x40) when its
// black, the black of its four neighbours and its chroma give a 9-bit index whose bit is set in
// a fixed decision table.
#include <cstdint>

namespace pipeline {

inline constexpr uint8_t kColorEdgeBit = 0x40;

// The 9-bit index of a pixel from its four channel values and those of its neighbours above,
// left, right and below (outside the image: all 0).
int32_t ColorEdgeIndex(const uint8_t p[4], const uint8_t up[4], const uint8_t left[4], const uint8_t right[4],
                       const uint8_t down[4]);
bool ColorEdgeIndexIsEdge(int32_t index);

// One window row of `columns` pixels (margin pixels included: the first and last are only read).
// above/row/below hold four channel pointers each, `step` bytes from one pixel to the next; edge
// points at the edge byte of pixel 0, `edgeStep` bytes apart. Pixels 1 .. columns - 2 are
// classified. 0, or 1 for fewer than three columns, a null pointer or a step of 0.
int32_t ClassifyColorEdgeRow(const uint8_t *const above[4], const uint8_t *const row[4], const uint8_t *const below[4],
                             int32_t step, uint8_t *edge, int32_t edgeStep, int32_t columns);

} // namespace pipeline
