#pragma once
// The line codec of the image encoder: one plane line (one byte of every pixel) coded on its own
// into a bit stream of run and value tokens.
#include <cstdint>

namespace htm2 {

// Codes width bytes of plane into out and returns the coded length. When the coded form would be
// longer than the line, out gets 0x7F and the raw bytes instead (width + 1 bytes), so out must
// hold width + 1 bytes.
int32_t EncodePlaneLine(const uint8_t* plane, int32_t width, uint8_t* out);

} // namespace htm2
