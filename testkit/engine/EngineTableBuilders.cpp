#include <algorithm>

#include "testkit/ByteBuilder.h"
#include "testkit/EngineResources.h"

namespace testkit {

Bytes InkTableBytes(const InkTableSpec& s) {
  const int inks = static_cast<int>(s.codes.size());
  const int stride = 2;
  ByteBuilder b;
  b.U32(0).Bytes({0xFB, 0x69, 0xF7, 0xDC}).I32(5).I32(20).U16(static_cast<uint16_t>(s.levels)).U16(0);
  b.U8(4); // sections 0, 3, 1, 2
  const size_t inkEntries = b.Size() + 3;
  b.U8(0).U8(static_cast<uint8_t>(inks)).U8(5);
  for (int i = 0; i < inks; ++i) b.U8(s.codes[static_cast<size_t>(i)]).U32(0);
  size_t tables[4] = {};
  for (int section : {3, 1, 2}) {
    b.U8(static_cast<uint8_t>(section)).U8(static_cast<uint8_t>(inks)).U8(4);
    tables[section] = b.Size();
    for (int i = 0; i < inks; ++i) b.U32(0);
  }
  for (int i = 0; i < inks; ++i) {
    b.PatchU32(inkEntries + 5 * static_cast<size_t>(i) + 1, static_cast<uint32_t>(b.Size()));
    b.U8(static_cast<uint8_t>(i)).U8(255);
    b.PatchU32(tables[3] + 4 * static_cast<size_t>(i), static_cast<uint32_t>(b.Size()));
    b.U8(0).U8(0).U8(static_cast<uint8_t>(i)).U8(static_cast<uint8_t>(s.kinds)).U8(static_cast<uint8_t>(i)).U8(0);
    // Kind by kind: the total volume at level l is l x 16, filled small dots first.
    for (int k = 0; k < s.kinds; ++k)
      for (int l = 0; l < 256; ++l) {
        const int total = l * 16;
        const int share = 4080 / std::max(s.kinds, 1);
        if (k < static_cast<int>(s.amounts.size()))
          b.U16(s.amounts[static_cast<size_t>(k)][static_cast<size_t>(l)]);
        else
          b.U16(static_cast<uint16_t>(std::clamp(total - k * share, 0, share)));
      }
    b.PatchU32(tables[1] + 4 * static_cast<size_t>(i), static_cast<uint32_t>(b.Size()));
    b.U8(static_cast<uint8_t>(stride)).U16(static_cast<uint16_t>(s.fullScale)).U8(static_cast<uint8_t>(s.kinds));
    for (int k = 0; k < s.kinds; ++k)
      b.I16(k < static_cast<int>(s.sizesTenths.size()) ? s.sizesTenths[static_cast<size_t>(k)] : 0).Zeros(4);
    b.PatchU32(tables[2] + 4 * static_cast<size_t>(i), static_cast<uint32_t>(b.Size()));
    b.U8(0).U16(static_cast<uint16_t>(s.valueA)).U16(static_cast<uint16_t>(s.valueB));
  }
  return b.Take();
}

Bytes CorrectionTableBytes(int columns, const std::vector<CorrectionRow>& rows) {
  ByteBuilder b;
  b.Bytes({0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A}).I16(1).Zeros(6).I16(0);
  b.U8(static_cast<uint8_t>(rows.size())).U8(static_cast<uint8_t>(columns)).U8(1).Zeros(11);
  for (const CorrectionRow& r : rows) {
    b.I16(r.key);
    for (int c = 0; c < columns; ++c) b.I16(c < static_cast<int>(r.values.size()) ? r.values[static_cast<size_t>(c)] : 0);
  }
  return b.Take();
}

Bytes CorrectionListBytes(const std::vector<CorrectionEntrySpec>& e) {
  const uint32_t n = static_cast<uint32_t>(e.size());
  ByteBuilder b;
  b.U32(0).Bytes({0xC3, 0x7D, 0xE2, 0xA3}).I32(1).I32(16);
  const uint32_t x = 32, y = x + 4 * n, z = y + 4 * n;
  b.U32(n).U32(x).U32(y).U32(z);
  for (const auto& v : e) b.I32(v.adjustable);
  for (const auto& v : e) b.I32(v.table);
  for (const auto& v : e) b.I32(v.identification);
  for (const auto& v : e) b.I16(v.tableId);
  return b.Take();
}

Bytes DitherAssignmentBytes(int layout, int type, const std::vector<uint16_t>& ids) {
  ByteBuilder b;
  b.U32(0).Bytes({0xFC, 0xF9, 0x2E, 0xB8}).U8(static_cast<uint8_t>(layout)).U8(static_cast<uint8_t>(ids.size()));
  b.U8(static_cast<uint8_t>(type)).Zeros(5);
  if (layout == 2) b.U32(24).U32(0);
  for (uint16_t id : ids) b.U16(id);
  return b.Take();
}

Bytes PlainMatrixBytes(int width, int height, const std::vector<uint16_t>& ranks, int bits, int shift, int direction) {
  ByteBuilder b;
  b.U32(0).Bytes({0xCF, 0xF9, 0x2E, 0x47}).U8(3).U8(3).U16(28).U16(static_cast<uint16_t>(width));
  b.U16(static_cast<uint16_t>(height)).I32(4080).U16(0);
  b.U8(bits == 16 ? 2 : 1).U8(bits == 16 ? 0 : 4).U16(static_cast<uint16_t>(shift)).U8(static_cast<uint8_t>(direction)).U8(0);
  if (bits == 16) {
    for (uint16_t r : ranks) b.U16(r);
  } else {
    // Two 12-bit cells in three bytes: the even cell in the low 12 bits of the u16 at a x 3 / 2.
    Bytes cells((ranks.size() * 3 + 1) / 2 + 1, 0);
    for (size_t a = 0; a < ranks.size(); ++a) {
      const size_t at = a * 3 / 2;
      const uint32_t v = ranks[a] & 0xFFF;
      if (a & 1) {
        cells[at] = static_cast<uint8_t>((cells[at] & 0x0F) | (v << 4));
        cells[at + 1] = static_cast<uint8_t>(v >> 4);
      } else {
        cells[at] = static_cast<uint8_t>(v);
        cells[at + 1] = static_cast<uint8_t>((cells[at + 1] & 0xF0) | (v >> 8));
      }
    }
    b.Bytes(cells.data(), cells.size());
  }
  return b.Take();
}

Bytes TiledMatrixBytes(const TiledMatrixSpec& s, const std::vector<uint16_t>& ranks) {
  const int perRow = s.width / s.tileWidth;
  const int tiles = s.width * s.height / (s.tileWidth * s.tileHeight);
  ByteBuilder b;
  b.U32(0).Bytes({0xE7, 0xCB, 0x0D, 0x1E}).I32(2).I32(72).I32(s.cellsPerTile).I32(s.tileWidth).I32(s.tileHeight);
  b.I32(tiles).U32(static_cast<uint32_t>(s.width)).U32(static_cast<uint32_t>(s.height)).I32(4080).Zeros(8);
  b.U32(s.columnShift).U32(s.rowShift).I32(0).Zeros(4).I32(0);
  std::vector<uint16_t> cells(static_cast<size_t>(tiles) * static_cast<size_t>(s.cellsPerTile), 0);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const int tile = perRow * (y / s.tileHeight) + x / s.tileWidth;
      const int pos = (y % s.tileHeight) * s.tileWidth + x % s.tileWidth;
      cells[static_cast<size_t>(tile * s.cellsPerTile + pos)] =
          static_cast<uint16_t>(pos << 12 | (ranks[static_cast<size_t>(y * s.width + x)] & 0xFFF));
    }
  for (uint16_t c : cells) b.U16(c);
  return b.Take();
}

std::vector<uint16_t> Ranks64() {
  // The recursive Bayer order: each doubling of the dots puts the new ones midway between the old,
  // along the diagonals and then along the axes, so a light tint prints a grid of lone dots.
  std::vector<uint16_t> ranks(64 * 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      uint32_t r = 0;
      for (int bit = 0; bit < 6; ++bit) {
        const uint32_t xb = (x >> bit) & 1u, yb = (y >> bit) & 1u;
        r |= ((xb ^ yb) << (11 - 2 * bit)) | (yb << (10 - 2 * bit));
      }
      ranks[y * 64 + x] = static_cast<uint16_t>(r);
    }
  return ranks;
}

Bytes VinfoBytes(uint32_t type, const std::vector<VinfoEntry>& entries) {
  ByteBuilder b;
  b.U32(0).Bytes({0xE7, 0xCB, 0x0D, 0xFF}).U32(type).I32(20).I32(static_cast<int32_t>(entries.size()));
  for (const VinfoEntry& e : entries) b.U8(e.mulH).U8(e.divH).U8(e.addH).U8(e.mulV).U8(e.divV).U8(e.addV);
  return b.Take();
}

Bytes SelectionTableBytes(int16_t format, const std::vector<SelectionName>& listA, const std::vector<SelectionName>& listB,
                          const std::vector<SelectionRow>& rows) {
  ByteBuilder b;
  b.Text("HL<c").U32(0).I16(format).Zeros(6).U32(0).U32(0).U32(0);
  auto names = [&](size_t patch, const std::vector<SelectionName>& list) {
    b.PatchU32(patch, static_cast<uint32_t>(b.Size()));
    b.U8(static_cast<uint8_t>(list.size()));
    for (const SelectionName& n : list) b.U8(static_cast<uint8_t>(n.name.size())).Text(n.name).U8(n.value);
  };
  names(16, listA);
  names(20, listB);
  b.PatchU32(24, static_cast<uint32_t>(b.Size()));
  b.U8(static_cast<uint8_t>(rows.size()));
  const size_t rowTable = b.Size();
  for (const SelectionRow& r : rows) b.U8(r.key).U8(r.key2).U8(r.a).U8(r.b).U32(0);
  for (size_t i = 0; i < rows.size(); ++i) {
    b.PatchU32(rowTable + 8 * i + 4, static_cast<uint32_t>(b.Size()));
    b.Bytes(rows[i].levelBlock.data(), rows[i].levelBlock.size());
  }
  return b.Take();
}

} // namespace testkit
