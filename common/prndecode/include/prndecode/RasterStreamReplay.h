#pragma once
// Lays the dots of decoded commands down on per-ink planes, as the printer would:
// - Rows are raster lines. The head starts at `startRow` and every ESC ( v moves it by its
//   distance. Line k of a raster block prints at head + rowOffset + k x pitch of the block's
//   route: rowOffset is where the ink's nozzle row sits from the head position, pitch the
//   spacing of its nozzles in raster lines.
// - Columns: ESC ( D's r makes the raster unit 1/r; ESC ( $ counts `positionUnit` raster units
//   each (the printer's position unit is not in the stream). A block's first dot lies at its
//   ESC ( $ position (0 when no ESC ( $ came since the last CR, which returns to the edge) and
//   dot i h raster units further (h of the last ESC ( D). A plane column is `columnUnit` raster
//   units wide. A pass's column phase is thus where its ESC ( $ falls within one dot: with dots
//   two columns apart, ESC ( $ 0 prints the even columns and ESC ( $ of one column the odd ones.
// - Dot packing: the bits code gives the bits per dot (`dotBits`); dots fill each byte from its
//   most significant bits, and a dot's value is its bits (0 prints nothing).
// - Ink selection: the block's ink code c and, in the long form, its head byte h pick the first
//   route naming them (head -1 takes any head and the short form).
// ESC ( m, ESC ( e, ESC ( d and named strings move nothing. The replay stops at the first
// block it cannot place, or at a dot on a position that holds one already (unless
// `addOverprints`: then the dot adds its value there, up to 255, as ink on ink).
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "prndecode/RasterStreamDecoder.h"

namespace prndecode {

struct InkRoute {
  uint8_t ink = 0;
  int16_t head = -1;    // long-form head byte, -1 any
  size_t plane = 0;
  int32_t rowOffset = 0;
  int32_t pitch = 1;
};

struct RasterPlane {
  size_t width = 0;
  size_t height = 0;
  std::vector<uint8_t> dots; // row by row, 0 where no dot was printed

  uint8_t At(size_t row, size_t column) const { return dots[row * width + column]; }
};

struct RasterReplaySetup {
  int32_t startRow = 0;
  uint32_t columnUnit = 1;   // raster units per plane column, at least 1
  uint32_t positionUnit = 1; // raster units per ESC ( $ unit
  uint8_t fallbackUnitH = 0; // h for blocks before any ESC ( D; 0 refuses them
  std::vector<InkRoute> routes;
  size_t planeCount = 1;
  size_t planeWidth = 0;
  size_t planeHeight = 0;
  bool addOverprints = false;
  std::vector<std::pair<uint8_t, uint8_t>> dotBits = {{1, 1}, {2, 2}, {4, 4}, {8, 8}}; // bits code, bits
};

// Where the dots of a stream fall: the rows and columns of the outermost ones.
struct RasterExtent {
  bool inked = false; // false: no dot at all, and the rest is 0
  int64_t firstRow = 0;
  int64_t lastRow = 0;
  int64_t firstColumn = 0;
  int64_t lastColumn = 0;
};

struct RasterReplayResult {
  RasterStreamError error = RasterStreamError::kNone;
  size_t errorOffset = 0;     // stream offset of the block that could not be placed
  size_t plane = 0;           // where the refused dot would go
  int64_t row = 0;
  int64_t column = 0;
  std::vector<RasterPlane> planes;
  RasterExtent extent;        // MeasureRasterStream only

  bool Ok() const { return error == RasterStreamError::kNone; }
};

RasterReplayResult ReplayRasterStream(std::span<const RasterCommand> commands, const RasterReplaySetup& setup);

// The same walk without planes (plane size and the plane check are not used): the extent of the
// dots, so that a caller can size the planes and pick startRow before it replays. It refuses
// what the replay refuses, but for dots outside or printed twice.
RasterReplayResult MeasureRasterStream(std::span<const RasterCommand> commands, const RasterReplaySetup& setup);

} // namespace prndecode
