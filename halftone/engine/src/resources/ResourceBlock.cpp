/*
 * Turns raw resource bytes into checked headers and answers cell and scale lookups from them. A
 * coded block is first decoded into a shared table that the pool keeps alive; the header readers
 * then test offsets and sizes against the byte count before they hand out pointers. Those headers
 * borrow the resource bytes instead of copying them, so the bytes must outlive them. The lookups
 * rely on the readers' checks and test only their own arguments and the derived positions. The two
 * writers at the end return byte counts, so one code path can measure a package and then fill it.
 */
#include "ResourceBlock.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

// Bytes outside the resource count as a mismatch. Without a callback memcmp decides; the
// signatures checked here hold no zero byte, so a string comparison cannot stop early and accept a
// partial match.
bool SignatureIs(ResourceBytes b, uint32_t at, const uint8_t (&signature)[4], StrncmpFunc strncmp) {
  if (!b.Has(at, 4)) return false;
  const char* have = reinterpret_cast<const char*>(b.data + at);
  const char* want = reinterpret_cast<const char*>(signature);
  return strncmp != nullptr ? strncmp(have, want, 4) == 0 : std::memcmp(have, want, 4) == 0;
}

// Returns the 0 with which the matrix header readers report refusal, so a check can record its
// code and leave in one statement.
int32_t Refuse(int32_t code) {
  RecordResourceError(code);
  return 0;
}

// Largest block the pool hands out, less its header.
constexpr uint64_t kMaxPoolBlock = std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize;

} // namespace

int32_t DecodeResourceBlock(blockcodec::BlockDecoderState* work, ResourceBytes raw, ResourceBytes* out, EnginePool* pool) {
  if (work == nullptr || raw.data == nullptr || out == nullptr || pool == nullptr) return kDecodeFailed;
  blockcodec::BlockHead head;
  if (blockcodec::ReadBlockHead(raw.data, raw.size, head) != blockcodec::kUnpackOk) return kDecodeFailed;
  // The result aliases the caller's buffer here, without slack. GetResource recognises this by the
  // equal pointer and makes its own copy before releasing the buffer.
  if (!head.packed) {
    *out = raw;
    return 0;
  }
  // The sum is taken in 64 bits, as a 32-bit length close to its maximum would wrap and pass the
  // limit.
  const uint64_t capacity = uint64_t{head.unpackedLength} + kResourceSlack;
  if (capacity > kMaxPoolBlock) return kDecodeFailed;
  // Every instance of a page decodes the same blocks: each is decoded once, a shared table held
  // by the pools of the instances that read it.
  int32_t code = 0;
  // The label keeps decoded tables apart from other tables keyed by the same bytes, such as the
  // cache's plain copies.
  TableKey key("decoded block");
  key.AddBytes(raw.data, raw.size);
  const SharedTableCache::Table decoded =
      SharedTableCache::Process().Find(key.Bytes(), [&]() -> SharedTableCache::Table {
        // The vector starts zeroed and the decoder is given only unpackedLength to fill, which
        // leaves the slack as zero bytes. A length of 1000 allocates 1024 bytes.
        auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(capacity));
        uint8_t* to = bytes->data();
        const size_t produced = blockcodec::BlockDecodeWith(*work, raw.data + blockcodec::kBlockHeaderSize,
                                                            head.packedLength, to, head.unpackedLength);
        // An empty stream answers its own length; only a full decode of a non-empty one counts.
        if (head.unpackedLength == 0 || produced != head.unpackedLength) return (code = kDecodeFailed), nullptr;
        if (head.planar) {
          blockcodec::ClutTablePlace place;
          if (blockcodec::LocateClutTable(to, head.unpackedLength, place) != blockcodec::kUnpackOk)
            return (code = kDecodeBadContainer), nullptr;
          // The reordering happens in place with this buffer as scratch; at least one byte is
          // allocated so that data() has storage even for a size of 0.
          std::vector<uint8_t> scratch(static_cast<size_t>(place.size > 0 ? place.size : 1));
          blockcodec::InterleaveClutTable(to, place, scratch.data());
        }
        return std::shared_ptr<const std::vector<uint8_t>>(std::move(bytes));
      });
  // The builder leaves its reason in code; a null table with code still 0 is reported as lack of
  // memory.
  if (decoded == nullptr) return code != 0 ? code : kDecodeNoMemory;
  // The pool's hold keeps the bytes valid after the local pointer goes; the address in out depends
  // on it.
  if (!PoolHoldTable(pool, decoded)) return kDecodeNoMemory;
  const std::vector<uint8_t>& bytes = *static_cast<const std::vector<uint8_t>*>(decoded.get());
  SharedTableCache::Process().ShareBytes(decoded, bytes.data(), bytes.size());
  *out = ResourceBytes{bytes.data(), head.unpackedLength};
  return 0;
}

// Layout 1 has its ids at byte 16 and type 1; layout 2 reads the type from byte 10 and the
// position of the ids from the u32 at 16. Five ids in layout 1 need 26 bytes in all. The result is
// a pool block, but its entries point into b.
DitherAssignment* ReadDitherAssignmentHeader(ResourceBytes b, StrncmpFunc strncmp, EnginePool* pool, bool record) {
  auto refuse = [record](int32_t code) -> DitherAssignment* {
    if (record) RecordResourceError(code);
    return nullptr;
  };
  if (!b.Has(0, 20) || !SignatureIs(b, 4, kAssignmentSignature, strncmp)) return refuse(kAssignSignature);
  const int32_t layout = b.U8(8);
  const int32_t count = b.U8(9);
  if (count > 32) return refuse(kAssignCount);
  int32_t type = 1;
  uint32_t entries = 16;
  if (layout == 2) {
    type = b.U8(10);
    entries = b.U32(16);
  } else if (layout != 1) {
    return refuse(kAssignLayout);
  }
  if (!b.Has(entries, int64_t{count} * 2)) return refuse(kAssignSignature);
  auto* result = static_cast<DitherAssignment*>(PoolAlloc(pool, sizeof(DitherAssignment)));
  if (result == nullptr) return nullptr;
  *result = DitherAssignment{count, type, b.data + entries};
  return result;
}

// The signature bytes are not compared here; kDitherSignature reports a header or cell area that
// runs past the resource. Since r is filled while the checks run, it may be used only after a
// return of 1.
int32_t ReadDitherMatrixHeader(DitherMatrixHeader& r, ResourceBytes b) {
  if (!b.Has(0, 28)) return Refuse(kDitherSignature);
  r = DitherMatrixHeader{};
  const uint32_t cells = b.U16(10);
  r.width = b.U16(12);
  r.height = b.U16(14);
  r.fullScale = b.I32(16);
  if (r.fullScale != kDitherFullScaleValue) return Refuse(kDitherFullScale);
  if (r.width == 0 || r.height == 0) return Refuse(kDitherSize);
  const int32_t shift = b.U16(24);
  const uint8_t direction = b.U8(26);
  if (direction > 1) return Refuse(kDitherDirection);
  const uint8_t f0 = b.U8(22), f1 = b.U8(23);
  if (f0 == 2 && f1 == 0)
    r.bitsPerCell = 16;
  else if (f0 == 1 && f1 == 4)
    r.bitsPerCell = 12;
  else
    return Refuse(kDitherCellFormat);
  if (b.U8(27) != 0) return Refuse(kDitherByte27);
  // One stored shift serves both directions: 0 makes it a row shift, 1 a column shift, and the
  // other stays 0.
  r.rowShift = direction == 0 ? shift : 0;
  r.columnShift = direction == 1 ? shift : 0;
  // 12-bit cells are read as a u16 at byte a x 3 / 2, so the last one needs two bytes.
  const int64_t cellCount = int64_t{r.width} * r.height;
  // For a 3 x 3 matrix of 12-bit cells, the last index is 8 and starts at byte 12, so 12 + 2 = 14
  // bytes are needed. Both sides are known to be nonzero by now, which keeps cellCount - 1 from
  // going negative.
  const int64_t cellBytes = r.bitsPerCell == 16 ? cellCount * 2 : (cellCount - 1) * 3 / 2 + 2;
  if (!b.Has(cells, cellBytes)) return Refuse(kDitherSignature);
  r.cells = b.data + cells;
  r.layout = kMatrixPlain;
  return 1;
}

// The order of the checks matters: the tile sides are proved to be 1 to 4 before anything is
// divided by them, and the sizes are proved to fit an int32_t before they are cast. As with the
// plain reader, r is complete only after a return of 1.
int32_t ReadTiledDitherHeader(DitherMatrixHeader& r, ResourceBytes b) {
  if (!b.Has(0, 72)) return Refuse(kDitherSignature);
  r = DitherMatrixHeader{};
  const int32_t cells = b.I32(12);
  // The cell offset is stored twice in effect and both must agree; adding 72 in 64 bits avoids
  // overflow.
  if (int64_t{cells} != int64_t{b.I32(68)} + 72) return Refuse(kTiledCellOffset);
  r.cellsPerTile = b.I32(16);
  r.tileWidth = b.I32(20);
  r.tileHeight = b.I32(24);
  r.tileCount = b.I32(28);
  const uint32_t width = b.U32(32), height = b.U32(36);
  r.fullScale = b.I32(40);
  const uint32_t columnShift = b.U32(52), rowShift = b.U32(56);
  if (r.fullScale != kDitherFullScaleValue) return Refuse(kTiledFullScale);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return Refuse(kTiledSize);
  r.width = static_cast<int32_t>(width);
  r.height = static_cast<int32_t>(height);
  const int32_t tw = r.tileWidth, th = r.tileHeight;
  // Eight cells must form 4 x 2 or 2 x 4, sixteen must form 4 x 4. Other cell counts pass this
  // test if the sides are in range, so that they get their own code next: 12 cells as 4 x 3 end in
  // kTiledCellsPerTile.
  const bool shapeOk = tw >= 1 && th >= 1 && tw <= 4 && th <= 4 &&
                       !(r.cellsPerTile == 8 && !((tw == 4 && th == 2) || (tw == 2 && th == 4))) &&
                       !(r.cellsPerTile == 16 && !(tw == 4 && th == 4));
  if (!shapeOk) return Refuse(kTiledTileShape);
  if (r.cellsPerTile != 8 && r.cellsPerTile != 16) return Refuse(kTiledCellsPerTile);
  if (r.width % tw != 0) return Refuse(kTiledWidthMultiple);
  if (r.height % th != 0) return Refuse(kTiledHeightMultiple);
  // A 64 x 32 matrix in 4 x 2 tiles must claim 2048 / 8 = 256 tiles. TiledMatrixCell relies on
  // this count to bound its tile index.
  if (int64_t{r.tileCount} != int64_t{r.width} * r.height / (tw * th)) return Refuse(kTiledTileCount);
  if (columnShift > 0 && rowShift > 0) return Refuse(kTiledBothShifts);
  if (columnShift > 0x7FFFFFFF || rowShift > 0x7FFFFFFF) return Refuse(kTiledBothShifts);
  // A shift must move by whole tiles; with tiles 4 wide, 8 is accepted and 6 refused.
  if (columnShift % static_cast<uint32_t>(tw) != 0) return Refuse(kTiledColumnShift);
  if (rowShift % static_cast<uint32_t>(th) != 0) return Refuse(kTiledRowShift);
  if (b.I32(60) != 0) return Refuse(kTiledReserved);
  // Each cell takes two bytes here, so 256 tiles of 8 cells need 4096 bytes. The 12 set in
  // bitsPerCell is the width of the threshold within them.
  if (!b.Has(cells, int64_t{r.tileCount} * r.cellsPerTile * 2)) return Refuse(kDitherSignature);
  r.columnShift = static_cast<int32_t>(columnShift);
  r.rowShift = static_cast<int32_t>(rowShift);
  r.cells = b.data + cells;
  r.layout = kMatrixTiled;
  r.bitsPerCell = 12;
  return 1;
}

// The entry area, 6 bytes per ink, is checked before the ink set, so a malformed table records its
// code even when its type would not match. The returned block belongs to the pool, while its
// entries point into b.
VinfoTable* ReadVinfoHeader(ResourceBytes b, StrncmpFunc strncmp, const InkSet* inkSet, EnginePool* pool) {
  if (!b.Has(0, 20) || !SignatureIs(b, 4, kVinfoSignatureBytes, strncmp)) {
    RecordResourceError(kVinfoSignature);
    return nullptr;
  }
  const uint32_t type = b.U32(8);
  if (type == 0 || type > 2) {
    RecordResourceError(kVinfoType);
    return nullptr;
  }
  const int32_t offset = b.I32(12), count = b.I32(16);
  if (count < 0 || !b.Has(offset, int64_t{count} * 6)) {
    RecordResourceError(kVinfoSignature);
    return nullptr;
  }
  if (inkSet == nullptr || static_cast<int32_t>(type) != inkSet->sourceKind) return nullptr;
  auto* v = static_cast<VinfoTable*>(PoolAlloc(pool, sizeof(VinfoTable)));
  if (v == nullptr) return nullptr;
  *v = VinfoTable{1, count, b.data + offset};
  return v;
}

// Neither shift is applied and coordinates do not wrap, so the caller must bring x and y into the
// matrix first.
int32_t DitherMatrixCell(const DitherMatrixHeader& m, int32_t x, int32_t y) {
  if (m.layout != kMatrixPlain || x < 0 || y < 0 || x >= m.width || y >= m.height) return -1;
  const int64_t a = int64_t{x} + int64_t{y} * m.width;
  if (m.bitsPerCell == 16) return m.cells[2 * a] | m.cells[2 * a + 1] << 8;
  // Two 12-bit cells share three bytes. Cell 2 starts at byte 3 and takes the low 12 bits; cell 3
  // starts at byte 4 and takes the high 12, so byte 4 serves both.
  const int64_t at = a * 3 / 2;
  const int32_t word = m.cells[at] | m.cells[at + 1] << 8;
  return ((a & 1) ? word >> 4 : word) & 0xFFF;
}

// Columns wrap at the matrix width through perRow, but rows do not: a y below the last tile row
// gives -1. With width 64 and 4 x 2 tiles, x = 5 and y = 3 give tile 16 + 1 = 17 and position 4 +
// 1 = 5.
int32_t TiledMatrixCell(const DitherMatrixHeader& m, int32_t x, int32_t y) {
  if (m.layout != kMatrixTiled || x < 0 || y < 0 || m.tileWidth < 1 || m.tileHeight < 1) return -1;
  const int32_t perRow = m.width / m.tileWidth;
  if (perRow < 1) return -1;
  const int64_t tile = int64_t{perRow} * (y / m.tileHeight) + (x / m.tileWidth) % perRow;
  const int32_t position = (y % m.tileHeight) * m.tileWidth + x % m.tileWidth;
  if (tile >= m.tileCount || position >= m.cellsPerTile) return -1;
  const uint8_t* t = m.cells + tile * m.cellsPerTile * 2;
  // The top four bits of a cell name another position in the same tile, and the threshold is that
  // cell's low 12 bits. A cell of 0x3123 leads to position 3. Four bits reach 15, so in an 8-cell
  // tile the value needs its own range check.
  const int32_t second = (t[2 * position] | t[2 * position + 1] << 8) >> 12;
  if (second >= m.cellsPerTile) return -1;
  return (t[2 * second] | t[2 * second + 1] << 8) & 0xFFF;
}

int32_t VinfoScale(const VinfoTable* v, int32_t ink, int32_t value, int32_t column) {
  if (v == nullptr || ink < 0 || ink >= v->count || (column != 0 && column != 3)) {
    RecordResourceError(kVinfoInkIndex);
    return -1;
  }
  const uint8_t* e = v->entries + ink * 6 + column;
  if (e[1] == 0) {
    RecordResourceError(kVinfoZeroDivisor);
    return -1;
  }
  // The product is formed in 64 bits and divided before the addition, dropping the fraction: value
  // 5 with the triple 3, 2, 4 gives 15 / 2 + 4 = 11.
  return static_cast<int32_t>(int64_t{value} * e[0] / e[1] + e[2]);
}

// The claimed size has to cover 128 bytes plus 512 per curve, so 4 curves need at least 2176. The
// curve count is limited to 1 to 12 first, and the result points into b.
int32_t CheckCurveTableHeader(CurveTableHeader& result, ResourceBytes b) {
  if (!b.Has(0, 28)) return 0;
  const int32_t total = b.I32(0);
  const int32_t curves = b.I32(24);
  if (b.I32(16) != 256 || b.I32(20) != 12 || curves < 1 || curves > 12) return 0;
  // The size it claims must hold the curves, and the resource must hold that size.
  if (int64_t{total} < 128 + 512 * int64_t{curves} || total > static_cast<int64_t>(b.size)) return 0;
  result = CurveTableHeader{b.data, curves};
  return 1;
}

// The count is the same with and without a cursor, so sums from the measuring run match what the
// filling run writes.
int32_t PutU32LE(uint8_t*& cursor, uint32_t value) {
  if (cursor != nullptr) {
    for (int i = 0; i < 4; ++i) *cursor++ = static_cast<uint8_t>(value >> (8 * i));
  }
  return 4;
}

// The destination is tested apart from the cursor, so a measuring call must pass null for both. A
// count of zero or less writes nothing and moves nothing, but is still returned unchanged.
int32_t PutZeroes(uint8_t*& cursor, int32_t count, uint8_t* destination) {
  if (count > 0 && destination != nullptr) std::memset(destination, 0, static_cast<size_t>(count));
  if (cursor != nullptr && count > 0) cursor += count;
  return count;
}

} // namespace halftone
