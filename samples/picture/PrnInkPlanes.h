#pragma once
// A ".prn" read back into the ink planes it prints: the job's own ESC ( commands around the raster
// are passed over, the raster commands replayed dot by dot onto one plane per ink code.
//
// The stream says where each dot lies across the page and how far the paper moves, but not how
// the nozzles of a head are spaced nor where each ink's nozzle row sits: the planes are laid out
// for the sample printer's head (nozzles two raster lines apart, every ink's row at the head
// position), as the road tests replay it. Where the stream prints on a dot again (the layers of
// a stacked or white mode), the inks add up there; the pass-image printer's heads, which its
// long-form blocks name, print on places of their own (HeadCellPlanes.h). A stream
// whose dots fall off the raster unit's grid is refused with that message. The command language's
// packet stream is read by channel instead (PacketInkPlanes.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "prndecode/RasterStreamReplay.h"

namespace prnpicture {

struct InkPlane {
  uint8_t inkCode = 0;     // the ESC i colour byte
  uint8_t fullValue = 1;   // the dot value of a full dot: (1 << bits) - 1 of the ink's blocks
  prndecode::RasterPlane plane;
};

struct PrnInkPlanes {
  bool ok = false;
  std::string message;          // why not, when not ok
  std::vector<InkPlane> inks;   // by ink code, lowest first
  uint32_t columnUnits = 1;     // raster units per plane column (ESC ( D h)
  uint32_t rowUnits = 1;        // raster units per plane row (ESC ( D v)
};

// Every plane spans the rows from the first to the last printed one, and the columns from the
// page's left edge (where a carriage return brings the head) to the last printed one.
PrnInkPlanes ReadPrnInkPlanes(std::span<const uint8_t> prn);

} // namespace prnpicture
