#pragma once
// Finishing a span's first and last output byte: the pixels before the span keep what the row
// held, the pixels after it are cleared, so a row drawn span by span comes out whole.
#include <cstdint>

namespace halftone::reference {

// 2-bit rows, four pixels per byte.
void MergeEdgeBytes2(uint8_t* out, uint8_t savedFirst, int32_t x0, int32_t n);

// 1-bit rows, eight pixels per byte.
void MergeEdgeBytes1(uint8_t* out, uint8_t savedFirst, int32_t x0, int32_t n);

} // namespace halftone::reference
