#pragma once
// Byte builders for the halftone engine's resources, written from the formats' own description.
// Each builder takes a spec whose defaults make a valid resource, so a failure table can break
// one field per case. Code a result with PackBlock (testkit/BlockBuilder.h) for its coded form.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

// The mode table text.
struct ModeRowSpec {
  std::string cmm = "1", inkId = "-", correctExe = "-", cSmb = "2", mSmb = "2", smb = "-", bSmb = "-";
  std::string dither = "3", vinfo = "4", inkSet = "0", micro = "MW1";
  std::string halftone = "Dither", media = "Plain", hRes = "720", vRes = "720", docType = "Photo";
  std::string subType = "0", outBit = "2", cDbg0 = "100", cDbg255 = "100", mDbg0 = "100", mDbg255 = "100";
};
struct ModeTableSpec {
  std::vector<ModeRowSpec> rows;
  std::string listA = "Dither ED1 ED2";
  std::string listB = "Plain Glossy";
  std::string listC = "Text Photo";
  std::string listD = "Mono";
};
// Version line, a free line, the header, the rows, "//" and the four lists, CR LF each.
std::string ModeTableText(const ModeTableSpec& spec);
Bytes TextBytes(const std::string& text);

// A LUT container of the current layout ("KX", version "5100", tagged records).
struct LutContainerSpec {
  int dimension = 4;
  int grid = 17;
  std::vector<uint8_t> channelCodes = {1, 2, 3, 0};
  int width = 1; // 1: "clut"; 2: "wlut"
  bool planar = false; // colour table stored plane by plane
  int cdbg0 = 100, cdbg255 = 100, gama = 100; // -1: no record
  int egryGamma = -1;                          // -1: no "egry" record
  bool abwpOnly = false;                       // a toning-only container
  int rstp = -1;                               // -1: no "rstp" record (after the colour table)
};
// Point-major data: channel k of a point is the grid value of axis k mod dimension, so that a
// CMYK table is near the identity.
Bytes LutContainer(const LutContainerSpec& spec);
// The older fixed layout (3-D): grids at 72-74, channels at 75, grid tables from 76.
Bytes OlderLutContainer(int g1, int g2, int g3, int channels, bool planar);
// Where a container's colour table starts (current or older layout), for tests.
size_t LutTableOffset(const Bytes& container);

// Id lists: a list item per id.
Bytes LutIdListBytes(const std::vector<int16_t>& ids, const std::vector<int32_t>& positions);
Bytes InkIdListBytes(int32_t type, const std::vector<int16_t>& ids);
Bytes DitherIdListBytes(const std::vector<int16_t>& ids);
Bytes VinfoIdListBytes(const std::vector<int16_t>& ids);

// An ink table with `codes.size()` inks, `kinds` dot kinds each, 256 levels whose volume rises
// with the level.
struct InkTableSpec {
  std::vector<uint8_t> codes = {1, 2, 3, 0};
  int kinds = 3;
  std::vector<int16_t> sizesTenths = {40, 80, 160};
  int valueA = 100, valueB = 100;
  // Amounts per kind (256 values each) for every ink instead of the rising default.
  std::vector<std::vector<uint16_t>> amounts = {};
  int levels = 256, fullScale = 4080;
};
Bytes InkTableBytes(const InkTableSpec& spec);

struct CorrectionRow {
  int16_t key;
  std::vector<int16_t> values;
};
Bytes CorrectionTableBytes(int columns, const std::vector<CorrectionRow>& rows);
struct CorrectionEntrySpec {
  int32_t adjustable = 1, table = 1, identification = 1;
  int16_t tableId = 0;
};
Bytes CorrectionListBytes(const std::vector<CorrectionEntrySpec>& entries);

// Dither assignments: layout 1 (type 1, entries from byte 16) or 2 (type and offset given).
Bytes DitherAssignmentBytes(int layout, int type, const std::vector<uint16_t>& ids);
// Plain matrices of 16-bit or 12-bit cells, and the tiled form; `ranks` row-major.
Bytes PlainMatrixBytes(int width, int height, const std::vector<uint16_t>& ranks, int bits = 16, int shift = 0,
                       int direction = 0);
struct TiledMatrixSpec {
  int width = 8, height = 8, tileWidth = 4, tileHeight = 4, cellsPerTile = 16;
  uint32_t columnShift = 0, rowShift = 0;
};
// Every cell points at itself, so the threshold of (x, y) is its own low 12 bits.
Bytes TiledMatrixBytes(const TiledMatrixSpec& spec, const std::vector<uint16_t>& ranks);
// A 64 x 64 matrix of the ranks 0-4095, each once, row by row: a recursive Bayer order.
std::vector<uint16_t> Ranks64();

struct VinfoEntry {
  uint8_t mulH = 1, divH = 1, addH = 0, mulV = 1, divV = 1, addV = 0;
};
Bytes VinfoBytes(uint32_t type, const std::vector<VinfoEntry>& entries);

// The "HL<c" selection table.
struct SelectionName {
  std::string name;
  uint8_t value;
};
struct SelectionRow {
  uint8_t key, key2, a, b;
  Bytes levelBlock; // {u8 total, u8 per level, levels}
};
Bytes SelectionTableBytes(int16_t format, const std::vector<SelectionName>& listA,
                          const std::vector<SelectionName>& listB, const std::vector<SelectionRow>& rows);

} // namespace testkit
