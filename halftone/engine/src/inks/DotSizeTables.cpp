// Dot-size tables: building from the ink table, copies, comparison and the per-level reshapes.
#include "DotSizeTables.h"

#include <cstdint>
#include <cstring>

#include "SharedTableCache.h"

namespace halftone {
namespace {

// The product is formed in 64 bits and refused above INT32_MAX, so a bad shape cannot wrap into a
// small block. The largest regular request, 65,536 levels of 6 kinds, is 1,572,864 bytes.
int32_t* AllocAmounts(EnginePool* pool, int64_t levels, int64_t kinds) {
  const int64_t bytes = levels * kinds * int64_t{sizeof(int32_t)};
  if (levels < 0 || kinds < 0 || bytes > INT32_MAX) return nullptr;
  return static_cast<int32_t*>(PoolAlloc(pool, static_cast<uint32_t>(bytes)));
}

// The size the pool recorded for one of its blocks; 0 when the block is not the pool's.
uint32_t PoolBlockSize(const EnginePool* pool, const void* data) {
  if (pool == nullptr) return 0;
  for (const EnginePoolBlock* b = pool->first; b != nullptr; b = b->next)
    if (b->data == data) return b->size;
  return 0;
}

// The bytes of a table's amount block: the block `pool` recorded, or for a table of a shared
// dot-size set (DotSizeSets.cpp), whose blocks are its own pool's and hold L x K amounts each, the
// L x K amounts when the set offers them. 0 when neither holds the amounts.
uint32_t AmountBlockSize(const SmlTable& t, const EnginePool* pool) {
  // Widened before multiplying, as levels times kinds times 4 could overflow 32 bits. An empty or
  // oversized shape skips the shared lookup and is settled by the pool's own record.
  const int64_t shaped = int64_t{t.levels} * t.kinds * int64_t{sizeof(int32_t)};
  if (shaped > 0 && shaped <= UINT32_MAX &&
      SharedTableCache::Process().Holding(t.amounts, static_cast<size_t>(shaped)) != nullptr)
    return static_cast<uint32_t>(shaped);
  return PoolBlockSize(pool, t.amounts);
}

// The bytes CopySmlTable copies of source[slot]: its amount block's; 0 when it has none or when
// the block does not hold what the shape says, as the copy's readers would run past it.
uint32_t CopyableBytes(const SmlTable* source, int32_t slot, const EnginePool* pool) {
  if (source == nullptr || slot < 0 || slot >= kSmlSlots || source[slot].amounts == nullptr) return 0;
  const SmlTable& from = source[slot];
  const uint32_t bytes = AmountBlockSize(from, pool);
  // The whole block counts, which may be more than the shape needs: a 256 x 6 table reduced to
  // three kinds needs 3,072 bytes, but its pool block still has 6,144 and all of them get copied.
  return int64_t{from.levels} * from.kinds * 4 <= bytes ? bytes : 0;
}

// Leaves `amounts` alone, so each caller must give `to` a block of its own. The format is shared
// by pointer, not cloned, and has to outlive every table that received it.
void CopyShape(SmlTable& to, const SmlTable& from) {
  to.levels = from.levels;
  to.kinds = from.kinds;
  std::memcpy(to.dotSizes, from.dotSizes, sizeof to.dotSizes);
  to.format = from.format;
  to.valueA = from.valueA;
  to.valueB = from.valueB;
  to.valueA2 = from.valueA2;
  to.valueB2 = from.valueB2;
}

// The kinds limit protects the fixed dotSizes array. Whether the block really holds levels x kinds
// amounts is not checked here; callers must guarantee that.
bool ValidShape(const SmlTable* t) {
  return t != nullptr && t->amounts != nullptr && t->levels > 0 && t->kinds > 0 && t->kinds <= kSmlKindsMax;
}

// -1 covers a missing list as well as a count outside 1 to kMaxInks, so callers test for a
// negative result once and can then index the list freely.
int32_t InkListCount(const InkSet* inkSet) {
  if (inkSet == nullptr || inkSet->inkList == nullptr) return -1;
  const int32_t n = inkSet->inkList->count;
  return n >= 1 && n <= kMaxInks ? n : -1;
}

// src[a] + (c x (src[b] - src[a]) + r) / 256, rounded half away from zero.
int32_t RoundedStep(int32_t from, int32_t to, int32_t c) {
  // The rounding term takes the sign of the difference because integer division truncates towards
  // zero. Halfway from 100 to 103 (c = 128) is 100 + (384 + 128) / 256 = 102; halfway from 103 to
  // 100 is 103 - 2 = 101.
  const int64_t diff = int64_t{to} - from;
  return static_cast<int32_t>(from + (c * diff + (diff >= 0 ? 128 : -128)) / 256);
}

// One interval of one kind, `steps` rows `stride` apart: row j is value(j). The rows are filled
// eight a step: an expansion fills 65536 rows a table, and the checking builds trace the loop's
// every test.
template <typename Value>
void FillInterval(int32_t* out, int64_t stride, int32_t steps, Value value) {
  int32_t j = 0;
  for (; j + 8 <= steps; j += 8) {
    int32_t* row = out + j * stride;
    row[0] = value(j);
    row[stride] = value(j + 1);
    row[2 * stride] = value(j + 2);
    row[3 * stride] = value(j + 3);
    row[4 * stride] = value(j + 4);
    row[5 * stride] = value(j + 5);
    row[6 * stride] = value(j + 6);
    row[7 * stride] = value(j + 7);
  }
  // Takes the rows left over from the groups of eight, and all of them when an interval has fewer
  // than eight. With 20 steps the groups end at row 15 and this fills 16 to 19.
  for (; j < steps; ++j) out[j * stride] = value(j);
}

// Turns one ink's entry into a 256-level table, refusing any entry whose levels, full scale or
// kinds differ from what the ink set expects. A refusal after the allocation leaves the block in
// `t`, and the caller frees it through Abandon.
bool FillInk(SmlTable& t, const InkTableInk& e, int32_t maxLevel, EnginePool* pool) {
  const int32_t k = e.kinds;
  if (e.levels != kSmlLevels || e.fullScale != kSmlFullScale || k == 0 || k != maxLevel || k > kSmlKindsMax ||
      e.dotData == nullptr)
    return false;
  int32_t last = 0;
  // Size 0 marks an unused kind and is skipped; the used sizes must not decrease, though equal
  // neighbours pass. {3, 0, 5} is accepted, {5, 0, 3} is refused.
  for (int32_t n = 0; n < k; ++n) {
    if (e.dotSizes[n] == 0) continue;
    if (e.dotSizes[n] < last) return false;
    last = e.dotSizes[n];
  }
  t.amounts = AllocAmounts(pool, kSmlLevels, k);
  if (t.amounts == nullptr) return false;
  for (int32_t l = 0; l < kSmlLevels; ++l) {
    int32_t sum = 0;
    for (int32_t n = 0; n < k; ++n) {
      // The entry stores kind after kind, 256 levels each, while the table stores level after
      // level. With a stride of 2, level 5 of kind 1 is read at byte 2 x (5 + 256) = 522 and, with
      // three kinds, written to index 5 x 3 + 1 = 16.
      const uint8_t* p = e.dotData + static_cast<int64_t>(e.stride) * (l + 256 * n);
      const int32_t v = p[0] | p[1] << 8;
      // An unused kind may not carry an amount, since there would be no dot size to print it with.
      if (v != 0 && e.dotSizes[n] == 0) return false;
      sum += v;
      // One level's kinds share the full scale of 4080, so their sum, not just each amount, has to
      // stay within it.
      if (sum > kSmlFullScale) return false;
      t.amounts[l * k + n] = v;
    }
  }
  t.levels = kSmlLevels;
  t.kinds = k;
  for (int32_t n = 0; n < k; ++n) t.dotSizes[n] = e.dotSizes[n];
  t.valueA = t.valueA2 = e.valueA;
  t.valueB = t.valueB2 = e.valueB;
  return true;
}

// Walks all 32 slots, including those never filled, so it depends on the array having come zeroed
// from the pool. The format is freed once, although every filled slot points to it. The null
// result lets callers return the call directly.
SmlTable* Abandon(SmlTable* tables, SmlFormat* format, EnginePool* pool) {
  for (int32_t i = 0; i < kSmlSlots && tables != nullptr; ++i) PoolFree(pool, tables[i].amounts);
  PoolFree(pool, tables);
  PoolFree(pool, format);
  return nullptr;
}

} // namespace

SmlTable* BuildSmlTables(const InkTable* inkTable, const LutSet* classMode, int32_t outputKind,
                         const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet, EnginePool* pool) {
  const int32_t inks = InkListCount(inkSet);
  if (inkTable == nullptr || classMode == nullptr || classMode->mode == -1 || inks < 0) return nullptr;
  auto* tables = static_cast<SmlTable*>(PoolAlloc(pool, sizeof(SmlTable) * kSmlSlots));
  auto* format = static_cast<SmlFormat*>(PoolAlloc(pool, sizeof(SmlFormat)));
  if (tables == nullptr || format == nullptr) return Abandon(tables, format, pool);
  // Only consulted when the ink table leaves its type at -1: these two output kinds then get type
  // 1, all others type 0. A type set in the table wins.
  const bool cumulativeKind = outputKind == kOutputHostHalftone || outputKind == kOutputKind4;
  *format = SmlFormat{inkTable->type != -1 ? inkTable->type : (cumulativeKind ? 1 : 0), setting.SmlOrderType,
                      setting.SmlOutdot, setting.SmlDirectCalib};
  // With a class of mode 2 and an InkElement of 2, every ink must have both values at 100.
  // ExtendSmlTables, which handles other values, is only for 8-bit classes.
  const bool wideBoth = classMode->mode == 2 && setting.InkElement == 2;
  for (int32_t i = 0; i < inks; ++i) {
    const int32_t code = inkSet->inkList->codes[i];
    int32_t entry = -1;
    // Slots follow the ink list's order, not the ink table's, so each ink is searched by code and
    // the first match is used. One missing or refused ink fails the whole build.
    for (int32_t j = 0; j < inkTable->inkCount && j < kMaxInks && entry < 0; ++j)
      if (inkTable->codes[j] == code) entry = j;
    if (entry < 0 || !FillInk(tables[i], inkTable->inks[entry], inkSet->maxLevel[i], pool))
      return Abandon(tables, format, pool);
    if (wideBoth && (tables[i].valueA != 100 || tables[i].valueB != 100)) return Abandon(tables, format, pool);
    tables[i].format = format;
  }
  return tables;
}

// Fills only the slots of listed inks; the rest stay as the pool delivered them. The copies point
// to the source's format, so the source's format must live as long as they do.
SmlTable* CopySmlShapes(const SmlTable* source, const InkSet* inkSet, EnginePool* pool) {
  const int32_t inks = InkListCount(inkSet);
  if (source == nullptr || inks < 0) return nullptr;
  auto* out = static_cast<SmlTable*>(PoolAlloc(pool, sizeof(SmlTable) * kSmlSlots));
  if (out == nullptr) return nullptr;
  for (int32_t i = 0; i < inks; ++i) {
    CopyShape(out[i], source[i]);
    out[i].amounts = AllocAmounts(pool, source[i].levels, source[i].kinds);
    if (out[i].amounts == nullptr) {
      // Slot i has no block yet, so only the earlier slots' amounts are released before the array.
      for (int32_t j = 0; j < i; ++j) PoolFree(pool, out[j].amounts);
      PoolFree(pool, out);
      return nullptr;
    }
  }
  return out;
}

bool SmlTableCopyable(const SmlTable* source, int32_t slot, const EnginePool* pool) {
  return CopyableBytes(source, slot, pool) != 0;
}

int32_t CopySmlTable(SmlTable* destination, const SmlTable* source, int32_t slot, EnginePool* pool) {
  const uint32_t bytes = CopyableBytes(source, slot, pool);
  if (destination == nullptr || bytes == 0) return 1;
  const SmlTable& from = source[slot];
  // Allocated before the destination is touched, so a failure leaves it as it was. On success its
  // former amounts pointer is overwritten without being freed; a caller that still owns that block
  // has to keep track of it.
  auto* amounts = static_cast<int32_t*>(PoolAlloc(pool, bytes));
  if (amounts == nullptr) return 1;
  std::memcpy(amounts, from.amounts, bytes);
  CopyShape(*destination, from);
  destination->amounts = amounts;
  return 0;
}

// Overwrites amounts in the destination's existing block and leaves its format and values A and B
// alone. Dot sizes must match too, because the same amounts with other sizes would mean a
// different volume.
int32_t CopySmlAmounts(SmlTable* destination, const SmlTable* source) {
  if (!ValidShape(destination) || !ValidShape(source) || destination->kinds != source->kinds ||
      destination->levels != source->levels)
    return 1;
  for (int32_t k = 0; k < source->kinds; ++k)
    if (destination->dotSizes[k] != source->dotSizes[k]) return 1;
  std::memcpy(destination->amounts, source->amounts,
              static_cast<size_t>(source->levels) * static_cast<size_t>(source->kinds) * sizeof(int32_t));
  return 0;
}

int32_t AllocSmlTable65536(SmlTable* destination, const SmlTable* source, int32_t slot, EnginePool* pool) {
  if (destination == nullptr || source == nullptr || slot < 0 || slot >= kSmlSlots) return 1;
  const SmlTable& from = source[slot];
  if (from.kinds < 1 || from.kinds > kSmlKindsMax) return 1;
  int32_t* amounts = AllocAmounts(pool, kSmlExpandedLevels, from.kinds);
  if (amounts == nullptr) return 1;
  CopyShape(*destination, from);
  // Has to follow CopyShape, which has just written the source's own level count here.
  destination->levels = kSmlExpandedLevels;
  destination->amounts = amounts;
  return 0;
}

int32_t ExpandSmlLinear(SmlTable* destination, const SmlTable* source) {
  if (!ValidShape(destination) || !ValidShape(source) || destination->kinds != source->kinds) return 1;
  const int32_t D = destination->levels, S = source->levels, K = source->kinds;
  if (D < S) return 1;
  // Each source level spreads over N rows. From 256 to 65,536 levels N is 256 and B is 8, so the
  // shift below divides exactly by N.
  const int32_t N = D / S;
  int32_t B = 0;
  while ((1 << B) < N) ++B; // bit length of N - 1
  const int32_t* src = source->amounts;
  int32_t* out = destination->amounts;
  for (int32_t i = 0; i + 1 < S; ++i)
    for (int32_t k = 0; k < K; ++k) {
      // Interpolates back from the upper level, and the shift rounds down. From 10 to 20 over 256
      // rows, row 0 gives 10, row 128 gives 15 and row 255 gives 20 + (-10 >> 8) = 19; 20 itself
      // opens the next interval.
      const int64_t lo = src[i * K + k], hi = src[(i + 1) * K + k], span = hi - lo;
      FillInterval(out + int64_t{i} * N * K + k, K, N,
                   [&](int32_t j) { return static_cast<int32_t>(hi + (((j - N) * span) >> B)); });
    }
  // The last level has no successor to interpolate to and gets a single row: 255 x 256 = 65,280
  // for a 256-level source. The rows after it are cleared because the block may arrive unfilled.
  const int64_t last = int64_t{S - 1} * N;
  for (int32_t k = 0; k < K; ++k) out[last * K + k] = src[(S - 1) * K + k];
  std::memset(out + (last + 1) * K, 0, static_cast<size_t>((D - last - 1) * K) * sizeof(int32_t));
  destination->levels = D;
  std::memcpy(destination->dotSizes, source->dotSizes, sizeof source->dotSizes);
  return 0;
}

int32_t ExpandSmlRounded(SmlTable* destination, const SmlTable* source) {
  if (!ValidShape(destination) || !ValidShape(source) || destination->kinds != source->kinds) return 1;
  const int32_t D = destination->levels, S = source->levels, K = source->kinds;
  // Intervals of 256 rows each; the last source level needs a row before it and a row of its own.
  if (S < 2 || int64_t{S - 1} * 256 >= D) return 1;
  const int32_t* src = source->amounts;
  int32_t* out = destination->amounts;
  for (int32_t i = 0; i + 1 < S; ++i)
    for (int32_t k = 0; k < K; ++k) {
      const int64_t from = src[i * K + k], diff = src[(i + 1) * K + k] - from;
      const int64_t half = diff >= 0 ? 128 : -128; // as RoundedStep rounds
      FillInterval(out + int64_t{i} * 256 * K + k, K, 256,
                   [&](int32_t c) { return static_cast<int32_t>(from + (c * diff + half) / 256); });
    }
  const int64_t last = int64_t{S - 1} * 256;
  // The closing row repeats the interpolated row before it. That equals the last source level as
  // long as the final step is no larger than 128; a rise of 129 ends at 128.
  std::memcpy(out + last * K, out + (last - 1) * K, static_cast<size_t>(K) * sizeof(int32_t));
  std::memset(out + (last + 1) * K, 0, static_cast<size_t>((D - last - 1) * K) * sizeof(int32_t));
  destination->levels = D;
  std::memcpy(destination->dotSizes, source->dotSizes, sizeof source->dotSizes);
  return 0;
}

int32_t SameSmlShapes(const SmlTable* a, const SmlTable* b) {
  if (a == nullptr || b == nullptr) return 1;
  // Unused slots are compared as well, so arrays built for different ink counts differ. Amounts,
  // formats and values A and B play no part. Equality is 0, so the result must not be read as a
  // boolean.
  for (int32_t i = 0; i < kSmlSlots; ++i) {
    if (a[i].levels != b[i].levels || a[i].kinds != b[i].kinds) return 1;
    for (int32_t k = 0; k < kSmlKindsMax; ++k)
      if (a[i].dotSizes[k] != b[i].dotSizes[k]) return 1;
  }
  return 0;
}

int32_t ToCumulative(SmlTable* table) {
  if (!ValidShape(table)) return 1;
  const int32_t K = table->kinds;
  for (int32_t l = 0; l < table->levels; ++l) {
    int32_t* a = table->amounts + int64_t{l} * K;
    // Runs downwards so that a[k + 1] already holds its own sum: {5, 3, 2} becomes {10, 5, 2}.
    // Nothing in the table records the conversion, and a second call would sum again.
    for (int32_t k = K - 2; k >= 0; --k) a[k] += a[k + 1];
  }
  return 0;
}

int32_t ReduceToThreeKinds(SmlTable* table, int32_t attributeBit) {
  if (table == nullptr) return 1;
  const int32_t K = table->kinds;
  // Tables that already have three kinds or fewer succeed unchanged, before the attribute bit or
  // the amounts are looked at.
  if (K <= 3) return 0;
  if (K > kSmlKindsMax || table->amounts == nullptr || (attributeBit != 0 && attributeBit != 1)) return 1;
  const int32_t first = attributeBit == 1 ? 0 : 3;
  const int64_t L = table->levels;
  int32_t* a = table->amounts;
  // Ascending in place: every write lands at or before the value it replaces.
  for (int64_t l = 0; l < L; ++l)
    for (int32_t j = 0; j < 3; ++j) a[l * 3 + j] = first + j < K ? a[l * K + first + j] : 0;
  // The compacted rows occupy the first L x 3 amounts, and what remains of the old layout is
  // cleared. For 256 levels of six kinds that is 768 amounts from index 768 on. The block itself
  // keeps its size.
  std::memset(a + L * 3, 0, static_cast<size_t>(L * (K - 3)) * sizeof(int32_t));
  if (attributeBit == 1)
    for (int32_t j = 0; j < 3; ++j) table->dotSizes[j] = table->dotSizes[3 + j];
  for (int32_t j = 3; j < kSmlKindsMax; ++j) table->dotSizes[j] = 0;
  table->kinds = 3;
  return 0;
}

int32_t ResampleSmlByTable(SmlTable* destination, const SmlTable* source, const int32_t* lutTable, int32_t stride,
                           int32_t slot, int32_t column, int32_t rows) {
  if (destination == nullptr || !ValidShape(source) || lutTable == nullptr || slot < 0 || slot >= kSmlSlots ||
      stride < 1 || column < 0 || column >= stride || rows < 1)
    return 1;
  SmlTable& to = destination[slot];
  const int32_t L = source->levels, K = source->kinds;
  // The destination's capacity is taken from its current levels and kinds, so it must already have
  // a shape and a block, as CopySmlShapes provides. That block must not be the source's, whose
  // rows are read in arbitrary order while this one is written.
  if (to.amounts == nullptr || int64_t{to.levels} * to.kinds < int64_t{L} * K) return 1;
  const int32_t* src = source->amounts;
  for (int32_t i = 0; i < L; ++i) {
    const int32_t row = i < rows ? i : rows - 1;
    const int32_t cell = lutTable[int64_t{row} * stride + column];
    // A cell of 0x1280 splits into level 18 and fraction 128, halfway between source levels 18 and
    // 19. From the last level on there is no upper neighbour, so the fraction is dropped and the
    // last level is used.
    const int32_t c = cell & 0xFF, d = (cell >> 8) & 0xFF;
    for (int32_t k = 0; k < K; ++k)
      to.amounts[int64_t{i} * K + k] =
          d < L - 1 ? RoundedStep(src[d * K + k], src[(d + 1) * K + k], c) : src[int64_t{L - 1} * K + k];
  }
  to.levels = L;
  to.kinds = K;
  to.format = source->format;
  std::memcpy(to.dotSizes, source->dotSizes, sizeof source->dotSizes);
  return 0;
}

int32_t GetTableRow(const SmlRowTable& table, int32_t row, int32_t* out) {
  if (out == nullptr || table.rows == nullptr || row < 0 || row >= table.rowCount || table.valuesPerRow < 0) return 0;
  // Counted in elements, not bytes, since it is added to a typed pointer. `out` needs room for
  // valuesPerRow entries.
  const int64_t first = int64_t{row} * table.valuesPerRow;
  if (table.elementSize == 1) {
    const auto* p = static_cast<const uint8_t*>(table.rows) + first;
    for (int32_t i = 0; i < table.valuesPerRow; ++i) out[i] = p[i];
  } else if (table.elementSize == 2) {
    const auto* p = static_cast<const uint16_t*>(table.rows) + first;
    for (int32_t i = 0; i < table.valuesPerRow; ++i) out[i] = p[i];
  } else {
    return 0;
  }
  return table.valuesPerRow;
}

} // namespace halftone
