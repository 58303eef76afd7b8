#pragma once
// The sample printer's weave resource: a CMYK head of four 180-nozzle rows, a two-pass
// interleave, one always-applying block stored plainly and one compressed by the block codec.
#include <cstdint>
#include <vector>

namespace testkit {

std::vector<uint8_t> SampleWeaveResource();

} // namespace testkit
