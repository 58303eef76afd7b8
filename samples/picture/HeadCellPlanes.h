#pragma once
// The sample printer's pass-image heads, which the stream names but does not place: a stream
// whose long-form blocks name several heads comes from the printer whose heads each print every
// other step of its grid, head by head on the places of a 2 x 2 cell in the order its pass images
// are numbered (the lowest head byte at the cell's top left, the next to its right, the third
// below that, the fourth below the first). Each head is replayed onto its own lattice and the
// lattices are laid down on their places, so the planes hold the grid's columns and rows.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "PrnInkPlanes.h"
#include "prndecode/RasterStreamDecoder.h"
#include "prndecode/RasterStreamReplay.h"

namespace prnpicture {

inline constexpr size_t kSampleHeadPlaces = 4;

// The head bytes of the stream's long-form blocks, lowest first.
std::vector<uint8_t> BlockHeads(std::span<const prndecode::RasterCommand> commands);

// `lattice` is the replay set-up for one dot a plane column and one line a plane row (its routes
// are replaced); `bits` the bits per dot of each ink; `unit` the page's ESC ( D.
PrnInkPlanes ReadHeadCellPlanes(std::span<const prndecode::RasterCommand> commands,
                                const prndecode::RasterReplaySetup& lattice, const std::vector<uint8_t>& heads,
                                const std::map<uint8_t, int>& bits, const prndecode::RasterCommand& unit);

} // namespace prnpicture
