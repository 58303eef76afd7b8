// Writing the SLUT package. Every writer reserves its block head, writes the payload through one
// cursor (null in the size pass, where nothing is written and only lengths are added up), pads,
// and then writes the head with the payload's final length.
#include <cstring>
#include <limits>

#include "Crc32.h"
#include "EngineCodes.h"
#include "ResourceBlock.h"
#include "SlutPackage.h"

namespace halftone {
namespace {

// Step of a straight position table: entry i holds i * 256, so entry 3 is 768 and the last entry,
// 65280, still fits the 16 bits a record stores.
constexpr int32_t kIdentityStep = 256;
// A block head is a 32-bit tag followed by a 32-bit payload length; the length leaves these 8
// bytes out.
constexpr size_t kHeadSize = 8;

// Ordinals of the built-in ink sets' codes in the per-ink tags.
int32_t Ordinal(int32_t code) {
  // The two arrays are read by the same index, so a new code needs its ordinal at the same
  // position. Codes 12 and 0 share ordinal 4.
  constexpr int32_t kCodes[] = {1, 2, 3, 12, 4, 5, 7, 11, 14, 15, 9, 13, 0, 21, 23, 24, 25, 8};
  constexpr int32_t kOrdinals[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 4, 13, 14, 15, 16, 17};
  for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i)
    if (kCodes[i] == code) return kOrdinals[i];
  return -1;
}

// Fixed ink sets put the ink code itself into the tag, the others its ordinal. For the index
// family, code 12 gives 0x41101 + 16 * 12 = 0x411C1 in a fixed set and 0x40101 + 16 * 4 = 0x40141
// otherwise. A result of 0 makes the package writer give up, since 0 is also the tag of the end
// block.
uint32_t PerInkTag(const InkSet& s, int32_t code, uint32_t byOrdinal, uint32_t byCode, uint32_t step) {
  if (s.sourceKind == kInkSetFixed) return byCode + step * static_cast<uint32_t>(code);
  const int32_t n = Ordinal(code);
  return n < 0 ? 0 : byOrdinal + step * static_cast<uint32_t>(n);
}

// The one cursor of both passes: counts always, writes only into a buffer.
class Out {
public:
  explicit Out(uint8_t* base) : base_(base) {}
  size_t At() const { return at_; }
  void U8(uint32_t v) { Put(v, 1); }
  void U16(uint32_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void Zeros(size_t n) {
    if (base_ != nullptr) std::memset(base_ + at_, 0, n);
    at_ += n;
  }
  // Overwrites bytes already passed and leaves the cursor where it is, so patches never change the
  // measured size.
  void PatchU32(size_t at, uint32_t v) {
    if (base_ == nullptr) return;
    uint8_t* cursor = base_ + at;
    PutU32LE(cursor, v);
  }
  // Reserves a block head; End writes it with the length padded as asked.
  size_t Begin() {
    // The head's position is kept as an offset, not a pointer, because the size pass has no buffer
    // to point into.
    const size_t head = at_;
    Zeros(kHeadSize);
    return head;
  }
  void End(size_t head, uint32_t tag, bool pad) {
    // The padding is added before the length is taken, so the stored length includes it: a 13-byte
    // payload gets 3 zeros and is recorded as 16, while one of 16 gets none.
    if (pad) Zeros((4 - (at_ - head - kHeadSize) % 4) % 4);
    PatchU32(head, tag);
    PatchU32(head + 4, static_cast<uint32_t>(at_ - head - kHeadSize));
  }
  uint8_t* Base() const { return base_; }

private:
  // Stores the low bytes of v in little-endian order whatever the host's byte order; higher bits
  // are dropped without notice, so callers must pass values that fit or mean to be cut.
  void Put(uint32_t v, int bytes) {
    if (base_ != nullptr)
      for (int i = 0; i < bytes; ++i) base_[at_ + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    at_ += static_cast<size_t>(bytes);
  }
  uint8_t* base_;
  size_t at_ = 0;
};

// Computed in 64 bits because the count grows with the power of the dimension: a grid of 33 in 4
// dimensions already has 1185921 points.
int64_t GridPoints(int32_t grid, int32_t dimension) {
  int64_t points = 1;
  for (int32_t a = 0; a < dimension; ++a) points *= grid;
  return points;
}

// Value of channel c at a dense grid point (the kernels' packed word layout).
uint32_t DenseValue(const PreparedLut& lut, int64_t point, int32_t c) {
  const uint32_t* words = lut.denseLut + point * lut.wordsPerPoint;
  if (lut.elementSize == 1) {
    // Within each word, channels 1 and 2 change places: channel 1 sits in bits 16-23 and channel 2
    // in bits 8-15. Channel 5 is therefore read from word 1 with a shift of 16.
    constexpr int kShift[4] = {0, 16, 8, 24};
    return (words[c / 4] >> kShift[c % 4]) & 0xFF;
  }
  return (words[c / 2] >> (16 * (c % 2))) & 0xFFFF;
}

// The row size counts elements, not bytes, because the index is applied after the cast to the
// element type.
uint32_t SourceValue(const PreparedLut& lut, int64_t point, int32_t c) {
  if (lut.elementSize == 1) return static_cast<const uint8_t*>(lut.packedSourceLut)[point * lut.sourceRowSize + c];
  return static_cast<const uint16_t*>(lut.packedSourceLut)[point * lut.sourceRowSize + c];
}

bool WriteLutData(Out& out, const SlutInstance& in) {
  const SlutLutHeader& h = in.lut;
  const int32_t e = h.lutElementSize;
  // lutGridOffset is the number of bytes per grid point, so dividing it by the element size gives
  // the channel count; a remainder would mean the two fields disagree.
  if ((e != 1 && e != 2) || h.lutGridOffset % e != 0) return false;
  const int32_t inks = h.lutGridOffset / e;
  const int64_t points = GridPoints(h.lutGrid, h.dimension);
  const size_t head = out.Begin();
  out.U32(1);
  out.U8(static_cast<uint32_t>(inks));
  out.U8(static_cast<uint32_t>(e));
  // Ids from 1000 up are stored less 1000, so 1003 is written as 3 in the single byte available.
  out.U8(static_cast<uint32_t>(h.inkSetId >= 1000 ? h.inkSetId - 1000 : h.inkSetId));
  out.U8(h.lutKind);
  out.U8(255);
  out.U8(255);
  out.U16(h.lutGrid);
  // This slot lies 12 bytes into the payload, the distance WriteSlutPackage uses to find it.
  // Adding or removing a field above means changing that sum too.
  out.U32(0); // CRC slot
  out.U32(static_cast<uint32_t>(in.classes));
  // Each class takes a 4-byte class number plus its points. Offsets count from the payload start,
  // after 20 fixed bytes and one offset per class: with 2 classes, grid 17, dimension 3 and 4
  // bytes per point, the tables start at 28 and at 28 + 4 + 4913 * 4 = 19684.
  const uint64_t table = 4 + static_cast<uint64_t>(points) * static_cast<uint64_t>(h.lutGridOffset);
  for (int32_t k = 0; k < in.classes; ++k) out.U32(static_cast<uint32_t>(20 + 4 * in.classes + k * table));
  for (int32_t k = 0; k < in.classes; ++k) {
    const PreparedLut* lut = h.luts[k].lut;
    if (lut == nullptr || lut->elementSize != e) return false;
    if (h.lutKind == 1 ? lut->denseLut == nullptr : lut->packedSourceLut == nullptr) return false;
    out.U32(static_cast<uint32_t>(k));
    // The size pass only needs the length, so it steps over the points in one go; this must equal
    // what the loop below writes, points * inks * e bytes.
    if (out.Base() == nullptr) {
      out.Zeros(static_cast<size_t>(points) * static_cast<size_t>(h.lutGridOffset));
      continue;
    }
    for (int64_t p = 0; p < points; ++p)
      for (int32_t c = 0; c < inks; ++c) {
        const uint32_t v = h.lutKind == 1 ? DenseValue(*lut, p, c) : SourceValue(*lut, p, c);
        if (e == 1) out.U8(v); else out.U16(v);
      }
  }
  out.End(head, h.dimension == 3 ? kTagLut3 : kTagLut, true);
  return true;
}

// Blocks 2 and 3 and 4 share this head; none of them is padded.
void TableHead(Out& out, uint32_t version, uint32_t entryBytes, uint32_t count, int32_t classes, uint32_t tableSize) {
  // The fixed fields add up to 20 bytes (4 + 1 + 2 + 9 + 4), which is the 20 in the class offsets
  // below. tableSize must include the 4-byte class number that callers write before each table.
  out.U32(version);
  out.U8(entryBytes);
  out.U16(count);
  out.Zeros(9);
  out.U32(static_cast<uint32_t>(classes));
  for (int32_t k = 0; k < classes; ++k) out.U32(static_cast<uint32_t>(20 + 4 * classes) + static_cast<uint32_t>(k) * tableSize);
}

// Splits the value at bit 7: the part above goes to the high byte, the low 7 bits to the low byte.
// 300 is 2 * 128 + 44 and becomes 0x022C.
uint32_t GridEntry8(int32_t v) { return static_cast<uint32_t>(((v >> 7) << 8) | (v & 0x7F)) & 0xFFFF; }

// Interpolates linearly: the high byte of x picks the entry and the low byte is the fraction. With
// g[1] = 100 and g[2] = 200, x = 384 gives 100 + (100 * 128 >> 8) = 150. From 65280 on the last
// entry is returned, since there is no entry 256 to interpolate towards.
uint32_t GridEntry16(const int32_t* g, int32_t x) {
  if (x >= 65280) return static_cast<uint32_t>(g[255]);
  const int32_t i = x >> 8;
  return static_cast<uint32_t>(g[i] + static_cast<int32_t>((int64_t{g[i + 1] - g[i]} * (x & 0xFF)) >> 8));
}

bool WriteCurveTables(Out& out, const SlutInstance& in) {
  const SlutLutHeader& h = in.lut;
  const bool eight = h.lutElementSize == 1;
  const uint32_t bytes = eight ? 2 : 4;
  size_t head = out.Begin();
  TableHead(out, 1, bytes, 256, in.classes, 4 + 256 * bytes);
  for (int32_t k = 0; k < in.classes; ++k) {
    if (h.preTables[k] == nullptr) return false;
    out.U32(static_cast<uint32_t>(k));
    for (int i = 0; i < 256; ++i) {
      if (eight) out.U16(h.preTables[k][i] & 0xFFFF); else out.U32(h.preTables[k][i]);
    }
  }
  out.End(head, kTagPreTable, false);

  // A non-zero grid table type stores the whole 256-entry curve; type 0 stores the curve only at
  // the grid information positions, one entry per position.
  const bool full = h.gridTableType != 0;
  const uint32_t count = full ? 256 : h.gridInfoCount;
  head = out.Begin();
  TableHead(out, 1, bytes, count, in.classes, 4 + count * bytes);
  for (int32_t k = 0; k < in.classes; ++k) {
    const int32_t* g = h.gridTables[k];
    if (g == nullptr) return false;
    out.U32(static_cast<uint32_t>(k));
    for (uint32_t i = 0; i < count; ++i) {
      // In the sampled case x is an entry number for 8-bit LUTs but a 16-bit position for 16-bit
      // ones, hence the two upper limits and the interpolation in the 16-bit branch only.
      const int32_t x = full ? static_cast<int32_t>(i) : h.gridInfo[k][i];
      // Grid information values index the 256-entry table (checked when the positions were read).
      if (x < 0 || x > (eight ? 255 : 65535)) return false;
      if (eight) out.U16(GridEntry8(g[x])); else out.U32(full ? static_cast<uint32_t>(g[x]) : GridEntry16(g, x));
    }
  }
  out.End(head, kTagGridTable, false);

  head = out.Begin();
  TableHead(out, 2, static_cast<uint32_t>(h.lutElementSize), h.gridInfoCount, in.classes,
            4 + h.gridInfoCount * static_cast<uint32_t>(h.lutElementSize));
  for (int32_t k = 0; k < in.classes; ++k) {
    out.U32(static_cast<uint32_t>(k));
    for (uint32_t i = 0; i < h.gridInfoCount; ++i) {
      if (eight) out.U8(static_cast<uint32_t>(h.gridInfo[k][i])); else out.U16(static_cast<uint32_t>(h.gridInfo[k][i]));
    }
  }
  out.End(head, kTagGridInfo, false);
  return true;
}

// Hands back the CRC position because the two formats place it differently, 8 bytes into the
// payload in format 1 and 12 in format 2.
bool WriteToning(Out& out, const SlutInstance& in, size_t& crcSlot) {
  const SlutLutHeader& h = in.lut;
  const int32_t inks = h.inkCount;
  size_t head = out.Begin();
  for (int32_t k = 0; k < in.classes; ++k)
    if (h.luts[k].toning == nullptr || h.luts[k].toning->rows < 1 || h.luts[k].toning->channels < inks) return false;
  auto rows = [&](int32_t k) {
    const ToningChain& t = *h.luts[k].toning;
    // 256 rows are written whatever the chain's own row count, which was only checked to be at
    // least 1; ToningRow turns the level into a row.
    for (int32_t level = 0; level < 256; ++level) {
      const int32_t* row = ToningRow(t, level);
      for (int32_t c = 0; c < inks; ++c) out.U16(static_cast<uint32_t>(row[c]) & 0xFFFF);
    }
  };
  if (h.toningFormat == 1) {
    out.U32(1);
    out.U8(static_cast<uint32_t>(inks));
    out.U8(static_cast<uint32_t>(h.inkSetId) & 0xFF);
    out.U16(h.lutGrid);
    crcSlot = out.At();
    // The first four of these bytes are the CRC slot. This format has no class offsets, so the
    // class tables follow back to back, 512 bytes per ink each.
    out.Zeros(8);
    for (int32_t k = 0; k < in.classes; ++k) rows(k);
  } else {
    const bool eight = h.lutElementSize == 1;
    out.U32(2);
    out.U8(eight ? 1 : static_cast<uint32_t>(inks));
    out.U8(static_cast<uint32_t>(h.lutElementSize));
    out.U8(static_cast<uint32_t>(h.inkSetId) & 0xFF);
    out.U8(0);
    out.U8(255);
    out.U8(255);
    out.U16(h.lutGrid);
    crcSlot = out.At();
    out.U32(0);
    out.U32(static_cast<uint32_t>(in.classes));
    // With 4 inks at 16 bits a class table takes 4 + 2048 = 2052 bytes, so of two classes the
    // second starts at 28 + 2052 = 2080.
    const uint32_t table = 4 + (eight ? 256u : 512u * static_cast<uint32_t>(inks));
    for (int32_t k = 0; k < in.classes; ++k) out.U32(static_cast<uint32_t>(20 + 4 * in.classes) + static_cast<uint32_t>(k) * table);
    for (int32_t k = 0; k < in.classes; ++k) {
      out.U32(static_cast<uint32_t>(k));
      // The 8-bit form carries a plain 0 to 255 ramp in place of the toning rows, which is why the
      // ink count above is written as 1.
      if (eight) {
        for (uint32_t i = 0; i < 256; ++i) out.U8(i);
      } else {
        rows(k);
      }
    }
  }
  out.End(head, kTagToning, false);
  head = out.Begin();
  TableHead(out, 2, 1, 256, in.classes, 4 + 256);
  for (int32_t k = 0; k < in.classes; ++k) {
    out.U32(static_cast<uint32_t>(k));
    for (uint32_t i = 0; i < 256; ++i) out.U8(i);
  }
  out.End(head, kTagGridInfo, false);
  return true;
}

bool IsIdentity(const int32_t* positions) {
  for (int32_t i = 0; i < 256; ++i)
    if (positions[i] != i * kIdentityStep) return false;
  return true;
}

// The optional tables of a dot-size record; returns false for a bad element size.
bool WriteSmlOptional(Out& out, const SlutInkRecord& r, int32_t kinds, size_t payload, uint32_t offsets[3]) {
  // Offsets count from the record's payload start. Nothing optional can begin at 0, so an offset
  // left at 0 marks a table that is absent.
  offsets[0] = offsets[1] = offsets[2] = 0;
  if (r.selectionFlag == 1) {
    const int32_t e = r.selectionElementSize == 2 ? 2 : 1;
    int32_t m = 0;
    // All kinds share the longest list's length so that entries can be found by position; shorter
    // lists are filled with 0xFF or 0xFFFF. Counts of 1 and 3 give m = 3, with two fillers for the
    // first kind.
    for (int32_t k = 0; k < kinds; ++k) m = r.selection[k].count > m ? r.selection[k].count : m;
    if (m > 4) return false;
    offsets[0] = static_cast<uint32_t>(out.At() - payload);
    const size_t start = out.At();
    out.U8(static_cast<uint32_t>(m));
    out.U8(static_cast<uint32_t>(e));
    for (int32_t k = 0; k < kinds; ++k)
      for (int32_t i = 0; i < m; ++i) {
        const bool has = i < r.selection[k].count;
        const uint32_t v = has ? static_cast<uint32_t>(r.selection[k].values[i]) : (e == 2 ? 0xFFFFu : 0xFFu);
        if (e == 2) out.U16(v); else out.U8(v);
      }
    // Keeps the 16-bit coordinates that follow on an even distance from the table start: 3 kinds
    // of one 1-byte entry take 2 + 3 = 5 bytes and get one more.
    if ((out.At() - start) % 2 != 0) out.U8(0);
    offsets[1] = static_cast<uint32_t>(out.At() - payload);
    out.U8(1);
    out.U8(0);
    for (int32_t k = 0; k < kinds; ++k) {
      const SlutSegment& s = r.segments[k];
      for (int32_t v : {s.x0, s.y0, s.x1, s.y1}) out.U16(static_cast<uint32_t>(v) & 0xFFFF);
    }
  }
  // A straight table adds no information, so it is left out just like a missing one.
  if (r.positionTable != nullptr && !IsIdentity(r.positionTable)) {
    offsets[2] = static_cast<uint32_t>(out.At() - payload);
    for (uint32_t v : {0u, 1u, 16u, 0u}) out.U8(v);
    for (int32_t i = 0; i < 256; ++i) out.U16(static_cast<uint32_t>(r.positionTable[i]) & 0xFFFF);
  }
  return true;
}

bool WriteSmlRecord(Out& out, const SlutInstance& in, const SlutInkRecord& r, uint32_t tag, int32_t& size) {
  const SmlTable* t = r.table;
  if (t == nullptr || t->amounts == nullptr || t->format == nullptr || t->kinds < 1 || t->kinds > kSmlKindsMax ||
      t->levels < 1 || t->levels > 0xFFFF)
    return false;
  const int32_t version = in.sml.recordVersion;
  if (version != 2 && version != 3) return false;
  const int32_t kinds = t->kinds, levels = t->levels;
  const size_t head = out.Begin();
  const size_t payload = out.At();
  size_t offsetsAt = 0;
  if (version == 2) {
    out.U32(2);
    out.U8(static_cast<uint32_t>(kinds));
    out.U8(2);
    out.U8(0);
    out.U8(0);
    out.U8(0xF0);
    out.U8(0x0F);
    out.U16(static_cast<uint32_t>(levels));
    offsetsAt = out.At();
    // Room for four offsets: amounts, selection, segments and positions. They are known only once
    // the tables are written, so they are patched at the end.
    out.Zeros(16);
  } else {
    out.U32(3);
    out.U8(static_cast<uint32_t>(kinds));
    out.U8(2);
    out.U8(0);
    out.U8(static_cast<uint32_t>(t->format->orderType));
    out.U8(static_cast<uint32_t>(t->format->directCalib));
    out.U8(static_cast<uint32_t>(t->format->mode));
    out.U16(static_cast<uint32_t>(t->valueA));
    out.U16(static_cast<uint32_t>(t->valueB));
    out.U16(static_cast<uint32_t>(r.inkScale));
    out.Zeros(8);
    out.U8(0xF0);
    out.U8(0x0F);
    out.U16(static_cast<uint32_t>(levels));
    offsetsAt = out.At();
    out.Zeros(16);
  }
  for (int32_t k = 0; k < kinds; ++k) out.U16(static_cast<uint32_t>(t->dotSizes[k] * 10));
  const uint32_t amounts = static_cast<uint32_t>(out.At() - payload);
  // The source amounts are stored level by level; only the output order varies. With 3 kinds and
  // 256 levels, level 5 of kind 2 is source entry 17, and lands at 17 level by level or at 2 * 256
  // + 5 = 517 kind by kind.
  const bool levelByLevel = version == 2 || t->format->orderType == 1;
  for (int32_t a = 0; a < (levelByLevel ? levels : kinds); ++a)
    for (int32_t b = 0; b < (levelByLevel ? kinds : levels); ++b) {
      const int32_t level = levelByLevel ? a : b, kind = levelByLevel ? b : a;
      out.U16(static_cast<uint32_t>(t->amounts[static_cast<int64_t>(level) * kinds + kind]) & 0xFFFF);
    }
  uint32_t offsets[3] = {0, 0, 0};
  // A version 3 record with a non-zero directCalib carries no optional tables, and its last three
  // offsets stay 0.
  if ((version == 2 || t->format->directCalib == 0) && !WriteSmlOptional(out, r, kinds, payload, offsets)) return false;
  out.PatchU32(offsetsAt, amounts);
  for (int i = 0; i < 3; ++i) out.PatchU32(offsetsAt + 4 + 4 * static_cast<size_t>(i), offsets[i]);
  out.End(head, tag, true);
  // Taken after End so that the padding is counted, which makes it equal to the length in the
  // block head.
  size = static_cast<int32_t>(out.At() - payload);
  return true;
}

void MatrixCells(Out& out, const ScreenMatrix& m) {
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) {
      // In the row-pair layout two neighbouring rows are interleaved cell by cell: at width 4, x =
      // 1, y = 3 is cell 8 + 2 + 1 = 11. The output is plain row order without stride gaps for
      // either layout.
      const int64_t at = m.layout == kMatrixLayoutRowPairs
                             ? int64_t{y / 2} * 2 * m.width + 2 * x + (y & 1)
                             : int64_t{y} * m.stride + x;
      out.U16(m.cells[at]);
    }
}

} // namespace

uint32_t SlutSmlTag(const InkSet& s, int32_t code) { return PerInkTag(s, code, 0x10000, 0x11000, 1); }
uint32_t SlutIndexTag(const InkSet& s, int32_t code) { return PerInkTag(s, code, 0x40101, 0x41101, 16); }
uint32_t SlutOffsetTag(const InkSet& s, int32_t code) { return PerInkTag(s, code, 0x50000, 0x51000, 1); }

// Both passes must take the same path, so nothing but the final CRC may depend on the buffer. Each
// pass also stores the record and matrix sizes in the instance, so a failed call can leave some of
// them updated.
size_t WriteSlutPackage(uint8_t* buffer, SlutInstance& in, const InkSet& inkSet) {
  if (in.classes < 1 || in.classes > kSlutClassesMax) return 0;
  const int32_t outputs = inkSet.outputOrderCount;
  if (outputs < 1 || outputs > 32 || in.dither.ditherNum > kSlutDithersMax) return 0;
  Out out(buffer);
  // Separation kinds 5 and 6 get no LUT blocks, and with them no CRC, because the slot lives in
  // the first of those blocks.
  const bool hasLut = in.lut.separationKind != 5 && in.lut.separationKind != 6;
  size_t crcSlot = 0;
  if (hasLut) {
    if (in.lut.lutKind == 2) {
      if (!WriteToning(out, in, crcSlot)) return 0;
    } else {
      // Holds only while the LUT block comes first in the package, since the position is absolute.
      crcSlot = kHeadSize + 12;
      if (!WriteLutData(out, in) || !WriteCurveTables(out, in)) return 0;
    }
  }
  // Records go out in output order but are stored by primary ink index, so each code is looked up
  // before its record is fetched.
  for (int32_t i = 0; i < outputs; ++i) {
    const int32_t code = inkSet.outputOrder[i];
    const int32_t d = FindInkIndexPrimary(&inkSet, code);
    const uint32_t tag = SlutSmlTag(inkSet, code);
    if (d < 0 || tag == 0) return 0;
    if (!WriteSmlRecord(out, in, in.sml.inks[d], tag, in.sml.recordSize[d])) return 0;
  }
  size_t head = out.Begin();
  out.U32(1);
  out.U8(in.dither.ditherNum);
  out.Zeros(3);
  out.End(head, kTagDitherCount, false);
  for (uint32_t i = 0; i < in.dither.ditherNum; ++i) {
    const ScreenMatrix* m = in.dither.matrices[i];
    if (m == nullptr || m->width < 1 || m->height < 1 || m->width > 0xFFFF || m->height > 0xFFFF) return 0;
    head = out.Begin();
    out.U32(1);
    out.U16(static_cast<uint32_t>(m->width));
    out.U16(static_cast<uint32_t>(m->height));
    out.U8(static_cast<uint32_t>(in.ditherOrderType));
    // One shift is stored, with a byte saying which: 1 for the row shift, 2 for the column shift.
    // A non-zero column shift takes precedence.
    out.U8(m->columnShift == 0 ? 1 : 2);
    out.U16(static_cast<uint32_t>(m->columnShift == 0 ? m->rowShift : m->columnShift));
    out.Zeros(4);
    MatrixCells(out, *m);
    // The matrix number is part of the tag, so 16 matrices use 0x40010 to 0x4001F; the index
    // blocks below refer to the same numbers.
    out.End(head, kTagDitherMatrix + i, true);
    in.dither.recordSize[i] = static_cast<int32_t>(out.At() - head - kHeadSize);
  }
  // All index blocks come first, then all offset blocks, both in output order and both from class
  // 0.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < outputs; ++i) {
      const int32_t code = inkSet.outputOrder[i];
      const int32_t d = FindInkIndexPrimary(&inkSet, code);
      const uint32_t tag = pass == 0 ? SlutIndexTag(inkSet, code) : SlutOffsetTag(inkSet, code);
      if (d < 0 || tag == 0) return 0;
      head = out.Begin();
      out.U32(1);
      if (pass == 0) {
        out.U8(in.dither.index[0][d]);
        out.Zeros(3);
      } else {
        out.U16(static_cast<uint32_t>(in.dither.sizes[0][d].x));
        out.U16(static_cast<uint32_t>(in.dither.sizes[0][d].y));
      }
      out.End(head, tag, false);
    }
  // Both block kinds have a payload of a 4-byte version and 4 bytes of data.
  in.dither.indexSize = 8;
  in.dither.offsetSize = 8;
  head = out.Begin();
  out.End(head, kTagEnd, false);
  // The CRC covers the whole package, heads and end block included, with its own slot still zero.
  // It must come after every other write, and a check has to zero the slot before recomputing.
  if (buffer != nullptr && hasLut) {
    const uint32_t crc = Crc32(buffer, out.At());
    out.PatchU32(crcSlot, crc);
  }
  return out.At();
}

// Runs the real record writer on a null cursor, so the size cannot drift from what is written; the
// tag of 0 is never stored.
int32_t MeasureSmlRecord(const SlutInstance& in, const SlutInkRecord& record) {
  Out out(nullptr);
  int32_t size = 0;
  return WriteSmlRecord(out, in, record, 0, size) ? size : -1;
}

int32_t BuildSlutPackageBytes(SlutInstance& in, const InkSet& inkSet, EnginePool* pool) {
  const size_t size = WriteSlutPackage(nullptr, in, inkSet);
  // The limit leaves room for the pool's block header within a 32-bit signed size, and also keeps
  // the later cast to packageSize in range.
  if (size == 0 || size > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kPoolBlockHeaderSize) return 1;
  auto* bytes = static_cast<uint8_t*>(PoolAlloc(pool, static_cast<uint32_t>(size)));
  if (bytes == nullptr) return 1;
  // A differing length means the passes diverged or the second one failed. The block is then
  // returned to the pool, and the instance's package fields are set only on success.
  if (WriteSlutPackage(bytes, in, inkSet) != size) {
    PoolFree(pool, bytes);
    return 1;
  }
  in.package = bytes;
  in.packageSize = static_cast<int32_t>(size);
  return 0;
}

} // namespace halftone
