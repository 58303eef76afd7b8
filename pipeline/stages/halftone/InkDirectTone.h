#pragma once
// The tone tables of ink-direct band images: every pixel of an image of data type 3 or -3 is
// rewritten through the builder's tone table (value 1664), indexed by the pixel's ink sum, or by
// the ink limiter's sum, which first reduces the pixel when it is over the limit.
#include <cstdint>

#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace tone {
class ToneLutBuilder;
}

namespace pipeline {

// bits: the band's first pixel; rows at rowBytes distance, image_size_x pixels of data_ch_num
// bytes each (held to what fits in rowBytes). Other data types are left alone. TROV_ERR_PARAM,
// with the band untouched, when the tables name more than 20 planes or a byte beyond the pixel.
TrovResult ApplyInkDirectTone(tone::ToneLutBuilder& builder, uint8_t* bits, const IMAGE_INFO& image,
                              int64_t rowBytes, int32_t rows);

} // namespace pipeline
