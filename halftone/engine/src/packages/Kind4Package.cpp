/*
 * Turns prepared colour LUTs, toning chains and screen matrices into pool tables whose ink values
 * follow the ink list's order. BuildKind4LutTables fills the header and channelMap first, then
 * hands each class to the toning or the colour builder, which both read them. BuildKind4Dithers is
 * independent of that: it finds the distinct matrices and copies just those. AttachUserInkTable
 * has to run before the LUT builder, because it sets the user table fields of the ClassLutRecord
 * that BuildColourClass copies. A failure comes back as a nonzero code, and tables already taken
 * from the pool stay there.
 */
#include "Kind4Package.h"

#include <cstring>
#include <limits>

#include "EngineCodes.h"

namespace halftone {
namespace {

constexpr int32_t kNoBuildKind = 1220010, kHeader = 1220011, kDense = 1220012, kPacked = 1220013,
                  kNeutral = 1220014, kGrid = 1220015, kOutputCurve = 1220016, kCornerCurve = 1220017,
                  kPre = 1220018, kUser = 1220019, kToning = 1220021, kRamp = 1220022;
constexpr int32_t kAttachMissing = 1220030, kAttachNoLut = 1220031, kAttachElementSize = 1220032,
                  kAttachNoPlanes = 1220033, kAttachNoMemory = 1220034, kAttachOddLength = 1220036,
                  kAttachMismatch = 1220038;
constexpr int32_t kDitherMissing = 1210006, kDitherDedup = 1210007, kDitherCopy = 1210008;
// With both limits reached a copied matrix takes 1200 * 8192 * 2 = 19,660,800 bytes, so its size
// fits the int32_t in Kind4Dithers::bytes.
constexpr int32_t kMaxMatrixWidth = 1200, kMaxMatrixHeight = 8192;

// Takes a 64-bit size so that an oversized product is caught here and not cut down to 32 bits
// first. Zero and negative sizes also give null, which the callers report as a failure, so an
// empty table is an error.
void* Take(EnginePool* pool, int64_t bytes) {
  if (bytes <= 0 || bytes > std::numeric_limits<int32_t>::max() - int64_t{kPoolBlockHeaderSize}) return nullptr;
  return PoolAlloc(pool, static_cast<uint32_t>(bytes));
}

// Grid steps to the power of the input count: 17 steps and 3 inputs give 4913 points. The product
// is 64-bit because callers go on to multiply it by row and element sizes.
int64_t Points(int32_t grid, int32_t dimension) {
  int64_t p = 1;
  for (int32_t a = 0; a < dimension; ++a) p *= grid;
  return p;
}

// One-byte values do not lie in plain byte order: values 1 and 2 of each word are swapped. From
// the word 0x44332211, c = 0, 1, 2, 3 reads 0x11, 0x33, 0x22, 0x44. Two-byte values are in order,
// low half first.
uint32_t PackedWordValue(const uint32_t* words, int32_t c, int32_t e) {
  if (e == 1) {
    constexpr int kShift[4] = {0, 16, 8, 24};
    return (words[c / 4] >> kShift[c % 4]) & 0xFF;
  }
  return (words[c / 2] >> (16 * (c % 2))) & 0xFFFF;
}

// `at` counts elements, not bytes, and the low byte goes first whatever the machine's byte order.
// Writing 0x1234 at element 3 with e = 2 sets out[6] = 0x34 and out[7] = 0x12.
void Put(uint8_t* out, int64_t at, uint32_t v, int32_t e) {
  if (e == 1) {
    out[at] = static_cast<uint8_t>(v);
  } else {
    out[2 * at] = static_cast<uint8_t>(v);
    out[2 * at + 1] = static_cast<uint8_t>(v >> 8);
  }
}

// Re-orders rows of packed words (the kernels' layout) into plain values in the primary order.
bool ReorderWords(Kind4Table& t, const uint32_t* words, int64_t rows, int32_t wordsPerRow, int32_t e,
                  const int32_t* map, EnginePool* pool) {
  // Counts the padding of the last word too: 3 words hold 12 one-byte or 6 two-byte values.
  const int32_t values = wordsPerRow * (e == 1 ? 4 : 2);
  // The byte count is narrowed before Take checks the full product, but an oversized product makes
  // Take return null and the function stops on the next line.
  t = Kind4Table{static_cast<int32_t>(rows * values * e), e, Take(pool, rows * values * e)};
  if (t.data == nullptr) return false;
  auto* out = static_cast<uint8_t*>(t.data);
  for (int64_t r = 0; r < rows; ++r)
    for (int32_t k = 0; k < values; ++k) {
      // The map has 32 entries, so later positions keep their place. BuildKind4LutTables maps
      // positions past the ink count to themselves, which carries the padding values over
      // unchanged.
      const int32_t c = k < 32 ? map[k] : k;
      if (c < 0 || c >= values) return false;
      Put(out, r * values + k, PackedWordValue(words + r * wordsPerRow, c, e), e);
    }
  return true;
}

// Same reordering as ReorderWords, but the source values are read as consecutive elements, without
// the swapped bytes of the kernel words.
bool ReorderSource(Kind4Table& t, const PreparedLut& lut, int64_t points, const int32_t* map, EnginePool* pool) {
  const int32_t e = lut.elementSize, row = lut.sourceRowSize;
  if (lut.packedSourceLut == nullptr || row < 1) return false;
  t = Kind4Table{static_cast<int32_t>(points * row * e), e, Take(pool, points * row * e)};
  if (t.data == nullptr) return false;
  auto* out = static_cast<uint8_t*>(t.data);
  for (int64_t p = 0; p < points; ++p)
    for (int32_t k = 0; k < row; ++k) {
      const int32_t c = k < 32 ? map[k] : k;
      if (c < 0 || c >= row) return false;
      const uint32_t v = e == 1 ? static_cast<const uint8_t*>(lut.packedSourceLut)[p * row + c]
                                : static_cast<const uint16_t*>(lut.packedSourceLut)[p * row + c];
      Put(out, p * row + k, v, e);
    }
  return true;
}

// Writes either all 256 entries of the grid table (type not 0) or one entry per dense grid
// position, stopping at the first negative position. Each entry is four bytes, low byte first.
int32_t GridEntries(Kind4Table& t, const PreparedLut& lut, int32_t gridTableType, EnginePool* pool) {
  const bool full = gridTableType != 0;
  int32_t count = 0;
  while (!full && count < lut.denseGridCount && count < kDenseGridPositionCount && lut.denseGridPositions[count] >= 0) ++count;
  if (full) count = 256;
  // If the position list starts with a negative value, count is 0, Take returns null and the class
  // fails with kGrid.
  t = Kind4Table{count * 4, 4, Take(pool, int64_t{count} * 4)};
  if (t.data == nullptr) return kGrid;
  auto* out = static_cast<uint8_t*>(t.data);
  const int32_t* g = lut.gridTable;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = full ? i : lut.denseGridPositions[i];
    uint32_t v = 0;
    if (lut.elementSize == 1) {
      if (x > 255) return kGrid;
      const uint32_t gv = static_cast<uint32_t>(g[x]);
      // The low 7 bits are split off: 389 is 3 * 128 + 5 and becomes the bytes 5, 3, 0, 0.
      v = (gv & 0x7F) | (gv >> 7) << 8; // byte 0 the fraction, bytes 1-3 the integer part
    } else if (full) {
      v = static_cast<uint32_t>(g[x]);
    } else {
      // A two-byte position selects an entry by its high byte and interpolates to the next by its
      // low byte: 0x1280 lies halfway between g[18] and g[19]. From 65280 on the next entry would
      // be g[256], past the table's last index, so g[255] is taken as it is.
      v = x >= 65280 ? static_cast<uint32_t>(g[255])
                     : static_cast<uint32_t>(g[x >> 8] + ((int64_t{g[(x >> 8) + 1] - g[x >> 8]} * (x & 0xFF)) >> 8));
    }
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  return 0;
}

// Keeps the low 16 bits of each curve entry, so 65536 would become 0. It stores whole uint16_t
// values in the machine's byte order, unlike Put.
template <typename T>
bool CopyLow16(Kind4Table& t, const T* from, int32_t count, EnginePool* pool) {
  t = Kind4Table{count * 2, 2, Take(pool, int64_t{count} * 2)};
  if (t.data == nullptr) return false;
  auto* out = static_cast<uint16_t*>(t.data);
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(from[i] & 0xFFFF);
  return true;
}

// Fills one class from its prepared LUT and returns the code of the first table that fails. The
// element size must equal the header's, which comes from class 0, because the package has a single
// size for all classes. Tables that do not apply keep whatever the caller had in `c`.
int32_t BuildColourClass(Kind4ClassTables& c, const ClassLutRecord& rec, const Kind4LutTables& h,
                         int32_t gridTableType, EnginePool* pool) {
  const PreparedLut* lut = rec.lut;
  if (lut == nullptr || lut->denseLut == nullptr || lut->elementSize != h.elementSize) return kDense;
  const int32_t e = lut->elementSize;
  const int64_t densePoints = Points(lut->denseGridCount, lut->inputDimension);
  if (!ReorderWords(c.denseLut, lut->denseLut, densePoints, lut->wordsPerPoint, e, h.channelMap, pool)) return kDense;
  if (!ReorderSource(c.packedLut, *lut, Points(lut->sourceGridCount, lut->inputDimension), h.channelMap, pool))
    return kPacked;
  // The neutral rows are optional. There is one per dense grid step, not one per grid point.
  if (lut->neutralAxisOutput != nullptr &&
      !ReorderWords(c.neutralRows, lut->neutralAxisOutput, lut->denseGridCount, lut->wordsPerPoint, e, h.channelMap, pool))
    return kNeutral;
  if (const int32_t code = GridEntries(c.gridTable, *lut, gridTableType, pool); code != 0) return code;
  if (e == 1) {
    if (!CopyLow16(c.outputCurve, lut->inverseDoubleGammaCurve, kInverseDoubleGammaCurveSize, pool)) return kOutputCurve;
    if (!CopyLow16(c.cornerCurve, lut->doubleGammaCurve, kDoubleGammaCurveSize, pool)) return kCornerCurve;
  }
  c.preTable = Kind4Table{1024, 4, Take(pool, 1024)};
  if (c.preTable.data == nullptr) return kPre;
  std::memcpy(c.preTable.data, lut->preTable, 1024);
  // A byte count of 0 means the class has no user table. AttachUserInkTable has already converted
  // and scaled the bytes, so they are copied as they are.
  if (rec.userTableBytes > 0) {
    c.userTable = Kind4Table{rec.userTableBytes, rec.userTableElementSize, Take(pool, rec.userTableBytes)};
    if (c.userTable.data == nullptr || rec.userTable == nullptr) return kUser;
    std::memcpy(c.userTable.data, rec.userTable, static_cast<size_t>(rec.userTableBytes));
  }
  return 0;
}

// The counterpart of BuildColourClass for build kind 3. Every toning class gets the identity
// curve, but just toning format 1 adds the toning table and the ramp.
int32_t BuildToningClass(Kind4ClassTables& c, const ClassLutRecord& rec, const Kind4LutTables& h,
                         const VEX_CPR_JOB_SETTING& setting, EnginePool* pool) {
  const ToningChain* t = rec.toning;
  const int32_t e = h.elementSize;
  if (t == nullptr || t->rows < 1) return kToning;
  c.identity = Kind4Table{256 * e, e, Take(pool, 256 * e)};
  if (c.identity.data == nullptr) return kToning;
  // In two bytes the identity is i * 256, so the last entry is 65280 and not 65535, the same top
  // value AttachUserInkTable uses as its cap.
  for (int32_t i = 0; i < 256; ++i) Put(static_cast<uint8_t*>(c.identity.data), i, e == 1 ? i : i << 8, e);
  if (setting.Kind4ToningFormat != 1) return 0;
  // Rounds the row up to an even number of two-byte values, so a row fills whole 32-bit words: 5
  // inks give 6, 4 stay 4.
  const int32_t r = (h.inkCount + 1) & ~1;
  c.toningTable = Kind4Table{256 * r * 2, 2, Take(pool, int64_t{256} * r * 2)};
  if (c.toningTable.data == nullptr) return kToning;
  auto* out = static_cast<uint16_t*>(c.toningTable.data);
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t* row = ToningRow(*t, i);
    for (int32_t k = 0; k < h.inkCount; ++k) {
      const int32_t ch = h.channelMap[k];
      // Rows are spread over four blocks of 64 by the input's low two bits. With r = 4, input 6
      // goes to block 2, row 1, which is index 2 * 64 * 4 + 1 * 4 = 516 plus k. An ink without a
      // channel in the chain gets 0.
      out[(i % 4) * 64 * r + (i / 4) * r + k] = static_cast<uint16_t>(ch >= 0 && ch < t->channels ? row[ch] & 0xFFFF : 0);
    }
  }
  if (!t->hasRamp) return kRamp;
  c.preTable = Kind4Table{256, 4, Take(pool, 256)};
  if (c.preTable.data == nullptr) return kRamp;
  std::memcpy(c.preTable.data, t->ramp, 256);
  return 0;
}

// Compares row by row over the width alone, so different padding between width and stride does not
// make two matrices distinct. The geometry must match first, as the loop uses a's size to read b.
bool SameCells(const ScreenMatrix& a, const ScreenMatrix& b) {
  if (a.width != b.width || a.height != b.height || a.columnShift != b.columnShift || a.rowShift != b.rowShift ||
      a.stride != b.stride)
    return false;
  for (int32_t y = 0; y < a.height; ++y)
    if (std::memcmp(a.cells + int64_t{y} * a.stride, b.cells + int64_t{y} * b.stride, sizeof(uint16_t) * a.width) != 0)
      return false;
  return true;
}

} // namespace

// The intent is tested first, so a toning intent with output type 0 still gives 3. BuildSlutParts
// uses the same rule.
int32_t Kind4BuildKind(const EngineHalftoneRecord& h) {
  if (h.intent_type == 7 || h.intent_type == 24) return 3;
  return h.output_type == 0 ? 2 : 1;
}

// The ink count, channelMap and element size must be set before the class loop, because the class
// builders read them from `out`. The header is taken from class 0.
int32_t BuildKind4LutTables(Kind4LutTables& out, const ClassLutRecord* luts, int32_t classes,
                            const EngineHalftoneRecord* halftone, const VEX_CPR_JOB_SETTING& setting,
                            const InkSet* inkSet, EnginePool* pool) {
  if (halftone == nullptr || inkSet == nullptr) return kNoBuildKind;
  if (luts == nullptr || classes < 1 || classes > kSlutClassesMax) return kHeader;
  const int32_t buildKind = Kind4BuildKind(*halftone);
  const int32_t inks = inkSet->inkList->count;
  if (inks < 1 || inks > 32) return kHeader;
  out.inkCount = static_cast<uint8_t>(inks);
  for (int32_t k = 0; k < 32; ++k) {
    out.inkCodes[k] = k < inks ? static_cast<uint8_t>(inkSet->inkList->codes[k]) : 255;
    // Maps a position in the ink list to the channel it is read from: if the first ink has
    // secondary index 2, channelMap[0] is 2 and output value 0 comes from channel 2. Unused
    // positions map to themselves, so just a real ink can fail the test below.
    out.channelMap[k] = k < inks ? FindInkIndexSecondary(inkSet, inkSet->inkList->codes[k]) : k;
    if (out.channelMap[k] < 0) return kHeader;
  }
  if (buildKind == 3) {
    const ToningChain* t = luts[0].toning;
    if (t == nullptr || (t->elementSize != 1 && t->elementSize != 2)) return kHeader;
    out.dimension = 1;
    out.sourceGrid = out.denseGrid = 256;
    out.elementSize = t->elementSize;
    out.kernelBytesPerPoint = out.packedBytesPerPoint = t->elementSize;
    out.toningFormat = setting.Kind4ToningFormat;
    out.toningRowSize = setting.Kind4ToningFormat == 1 ? 4 * t->wordsPerRow : 0;
  } else {
    const PreparedLut* lut = luts[0].lut;
    if (lut == nullptr || (lut->elementSize != 1 && lut->elementSize != 2) || lut->inputDimension < 1) return kHeader;
    out.dimension = static_cast<uint8_t>(lut->inputDimension);
    out.sourceGrid = static_cast<uint16_t>(lut->sourceGridCount);
    out.denseGrid = static_cast<uint16_t>(lut->denseGridCount);
    out.elementSize = lut->elementSize;
    out.kernelBytesPerPoint = out.packedBytesPerPoint = 4 * lut->wordsPerPoint;
  }
  const int64_t dense = Points(out.denseGrid, out.dimension), source = Points(out.sourceGrid, out.dimension);
  // The first size of each pair counts whole rows, the second one element per point. With 4913
  // points, one-word rows and one-byte elements they are 19652 and 4913.
  out.kernelLutSize = static_cast<int32_t>(dense * out.kernelBytesPerPoint);
  out.denseValuesSize = static_cast<int32_t>(dense * out.elementSize);
  out.packedLutSize = static_cast<int32_t>(source * out.packedBytesPerPoint);
  out.sourceValuesSize = static_cast<int32_t>(source * out.elementSize);
  for (int32_t k = 0; k < classes; ++k) {
    const int32_t code = buildKind == 3 ? BuildToningClass(out.classes[k], luts[k], out, setting, pool)
                                        : BuildColourClass(out.classes[k], luts[k], out, setting.GridTableType, pool);
    if (code != 0) return code;
  }
  return 0;
}

// Works in two passes: the first numbers the distinct matrices and records each ink's number and
// origin, the second checks and copies the distinct ones. A null `sizes` gives every listed ink
// the origin 0, 0.
int32_t BuildKind4Dithers(Kind4Dithers& out, int32_t classes, const ScreenMatrix* const (*tables)[32],
                          const MatrixOrigin (*sizes)[32], const InkSet& inkSet, EnginePool* pool) {
  if (tables == nullptr || classes < 1 || classes > kSlutClassesMax) return kDitherMissing;
  const ScreenMatrix* distinct[kKind4DithersMax] = {};
  out.count = 0;
  for (int32_t k = 0; k < classes; ++k)
    for (int32_t j = 0; j < inkSet.attributeCount && j < 32; ++j) {
      const int32_t d = FindInkIndexPrimary(&inkSet, inkSet.attributes[j]);
      if (d < 0 || tables[k][d] == nullptr) return kDitherMissing;
      // Looks for an equal matrix among those kept so far, in order. Matrices A, B, A get the
      // numbers 0, 1, 0 and leave a count of 2.
      int32_t found = -1;
      for (int32_t i = 0; i < out.count && found < 0; ++i)
        if (SameCells(*distinct[i], *tables[k][d])) found = i;
      if (found < 0) {
        // Tested only for a new matrix, so duplicates are still accepted when the list is full.
        if (out.count == kKind4DithersMax) return kDitherDedup;
        found = out.count++;
        distinct[found] = tables[k][d];
      }
      out.index[k][d] = found;
      // The origin is stored per class and ink, so inks that share a matrix can still have
      // different offsets.
      out.sizes[k][d] = sizes != nullptr ? sizes[k][d] : MatrixOrigin{0, 0};
    }
  for (int32_t i = 0; i < out.count; ++i) {
    const ScreenMatrix& m = *distinct[i];
    const ScreenMatrix& first = *distinct[0];
    // All distinct matrices must have the size and shifts of the first; one that differs fails the
    // whole job.
    if (m.width < 1 || m.width > kMaxMatrixWidth || m.height < 1 || m.height > kMaxMatrixHeight || m.width != first.width ||
        m.height != first.height || m.columnShift != first.columnShift || m.rowShift != first.rowShift)
      return kDitherCopy;
    const int64_t bytes = int64_t{m.width} * m.height * 2;
    auto* cells = static_cast<uint16_t*>(Take(pool, bytes));
    if (cells == nullptr) return kDitherCopy;
    for (int32_t y = 0; y < m.height; ++y)
      for (int32_t x = 0; x < m.width; ++x) {
        // The source advances by stride and the copy by width, which drops the row padding.
        const uint16_t v = m.cells[int64_t{y} * m.stride + x];
        auto* at = reinterpret_cast<uint8_t*>(cells + int64_t{y} * m.width + x);
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(v >> 8);
      }
    out.cells[i] = cells;
    out.bytes[i] = static_cast<int32_t>(bytes);
    out.width[i] = m.width;
    out.height[i] = m.height;
    out.columnShift[i] = m.columnShift;
    out.rowShift[i] = m.rowShift;
  }
  return 0;
}

// Returns 0 without attaching anything for a toning class or an empty user table. Otherwise it
// converts the table to the job's ink element size, applies the duty factor and stores the result
// in the record.
int32_t AttachUserInkTable(ClassLutRecord* record, PreparedLut* lut, int32_t classElementSize,
                           const EngineJobValues* values, const VEX_CPR_JOB_SETTING& setting, int32_t classIndex,
                           const InkSet* inkSet, EnginePool* pool) {
  if (record == nullptr || values == nullptr || inkSet == nullptr || classIndex < 0) return kAttachMissing;
  // Has to come before the LUT test, or a toning class without a prepared LUT would fail.
  if (record->toning != nullptr) return 0;
  if (lut == nullptr) return kAttachNoLut;
  // Set before the early return for an empty table, because LutPart reads it from class 0 whether
  // or not a user table exists.
  lut->gridTableType = setting.GridTableType;
  if (values->dataRecords == nullptr) return kAttachElementSize;
  const EngineDataRecord& user = values->dataRecords[classIndex];
  if (user.size <= 0) return 0;
  if (user.elementSize != classElementSize) return kAttachElementSize;
  if (inkSet->planeOrder == nullptr || inkSet->planeOrder->count < 1) return kAttachNoPlanes;
  const int32_t to = setting.InkElement;
  if (user.elementSize == 2 && user.size % 2 != 0) return kAttachOddLength;
  // One-byte values can be widened to two bytes, but two-byte values are not narrowed.
  if (!(user.elementSize == to || (user.elementSize == 1 && to == 2))) return kAttachMismatch;
  const int32_t elements = user.size / user.elementSize;
  auto* data = static_cast<uint8_t*>(Take(pool, int64_t{elements} * to));
  if (data == nullptr) return kAttachNoMemory;
  const int32_t check = CheckDutyFactorModeBlock(values->dutyBlocks);
  const bool valid = check == 0 && values->dutyBlocks != nullptr;
  // Just a duty block that passes the check supplies a factor. In all other cases the factor is
  // one and the values are not scaled.
  const int32_t factor = valid ? values->dutyBlocks[4] : kDutyScaleOne;
  const bool scale = check != 2 && factor != kDutyScaleOne;
  // 65280 is 255 * 256, the largest value a widened byte can have.
  const uint32_t cap = to == 1 ? 255 : 65280;
  const auto* from = static_cast<const uint8_t*>(user.data);
  for (int32_t i = 0; i < elements; ++i) {
    uint32_t v = user.elementSize == 1 ? from[i] : static_cast<uint32_t>(from[2 * i] | from[2 * i + 1] << 8);
    // Widening comes before scaling, so the scaled result keeps its finer steps.
    if (user.elementSize == 1 && to == 2) v <<= 8;
    if (scale) {
      // Divides by 1024 with rounding: 101 with factor 1536 gives (155136 + 512) >> 10 = 152. The
      // 64-bit product keeps a large factor from overflowing.
      v = static_cast<uint32_t>((uint64_t{v} * static_cast<uint32_t>(factor) + 512) >> 10);
      if (v > cap) v = cap;
    }
    Put(data, i, v, to);
  }
  // The record is written last, so a failed call leaves its user table fields as they were.
  record->userTable = data;
  record->userTableBytes = elements * to;
  record->userTableElementSize = to;
  return 0;
}

} // namespace halftone
