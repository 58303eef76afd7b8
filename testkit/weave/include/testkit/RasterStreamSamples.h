#pragma once
// Printer byte streams assembled by hand, byte by byte, for the raster stream decoder's tests
// and its fuzzer's seeds.
#include <string>
#include <utility>
#include <vector>

#include "testkit/RasterStreamReplay.h"

namespace testkit {

// Two inks, nozzle pitch 2, two nozzles, two column phases: four passes print a 5 x 8 plane per
// ink, each dot once. Ink 1 sits at row offset 0, ink 2 one row below.
struct HandInterleave {
  std::vector<uint8_t> stream;
  RasterReplaySetup setup;
};
HandInterleave TwoPassInterleave();

// Named seeds: the interleave, every command once, a named string between commands.
std::vector<std::pair<std::string, std::vector<uint8_t>>> HandAssembledRasterStreams();

} // namespace testkit
