// Items 17, 18, 27 and 29: mask patterns, keyed mask data, mask sets and the mask tile record.
#include "EngineMemory.h"
#include "ItemTable.h"
#include "WeaveCodes.h"

namespace weave {
namespace {

// Reads mask patterns, mask data, mask sets and the tile record, with the type or mode fields
// choosing which layout follows. Mask patterns go from group to pattern to dot specification, with
// the pattern type tested against a fixed set before any dots are read. Mask data works
// differently from the others: its entries gather in one growing array in the context, keyed by
// the selectors of the current block, while their payloads live in the item's arena. The block's
// selectors must therefore be set before mask data is parsed.
bool ValidMaskType(uint16_t type) { return type == 101 || type == 102 || type == 201 || type == 202 || type == 301; }

// The same layout occurs twice in a B specification, so the caller passes the error codes that
// tell the two lists apart.
void ReadDotRuns(ItemReader& r, int32_t& count, DotRun*& runs, uint32_t countCode, uint32_t valueCode) {
  count = r.I32();
  if (!Require(r, count >= 1, countCode)) return;
  runs = r.Array<DotRun>(static_cast<size_t>(count), 6);
  for (int32_t i = 0; runs != nullptr && i < count; ++i) {
    runs[i].value = r.I32();
    if (!Require(r, runs[i].value >= 1, valueCode)) return;
    runs[i].byte_1 = r.U8();
    runs[i].byte_2 = r.U8();
  }
}

void ReadMaskPattern(ItemReader& r, MaskPattern& p) {
  p.pattern_type = r.U16();
  p.doubled_flag = r.U8();
  p.mask_width = r.I16();
  if (!Require(r, p.mask_width > 0, itemcode::kMaskPatternMaskWidth)) return;
  p.mask_height = r.I32();
  if (!Require(r, p.mask_height > 0, itemcode::kMaskPatternMaskHeight)) return;
  p.data_key_1 = r.I32();
  p.data_key_2 = r.I32();
  // Type 301 passes this test but matches neither branch below, so such a pattern ends after its
  // keys.
  if (!Require(r, ValidMaskType(p.pattern_type), itemcode::kMaskPatternType)) return;
  const auto height = static_cast<uint64_t>(p.mask_height);
  if (p.pattern_type == 101 || p.pattern_type == 102) {
    DotSpecA* a = r.Record<DotSpecA>();
    p.dots_a = a;
    if (a == nullptr) return;
    a->dot_mode = r.U8();
    if (a->dot_mode == 0) {
      // Mode 0 stores three bytes for each unit of mask_height: a height of 8 takes 24 bytes.
      a->triples = r.ByteList(uint64_t{height} * 3);
    } else if (a->dot_mode == 1) {
      a->entry_count = r.U32();
      if (!Require(r, a->entry_count > 0, itemcode::kMaskDotSpanCount)) return;
      a->entries = r.Array<DotSpan>(a->entry_count, 8);
      for (uint32_t i = 0; a->entries != nullptr && i < a->entry_count; ++i) {
        a->entries[i].dot_span = r.I32();
        if (!Require(r, a->entries[i].dot_span > 0, itemcode::kMaskDotSpan)) return;
        r.Read(a->entries[i].bytes, 4);
      }
    } else {
      r.Fail(itemcode::kMaskDotModeA);
    }
  } else if (p.pattern_type == 201 || p.pattern_type == 202) {
    DotSpecB* b = r.Record<DotSpecB>();
    p.dots_b = b;
    if (b == nullptr) return;
    b->dot_mode = r.U8();
    // The pair list is in the stream only from step 1 on and only when doubled_flag is 0. Looking
    // for it in other cases would read the dot data as a count.
    if (r.From(1) && p.doubled_flag == 0) {
      b->pair_count = r.U16();
      b->pairs = r.Array<IntPair>(b->pair_count, 8);
      for (uint16_t i = 0; b->pairs != nullptr && i < b->pair_count; ++i) {
        b->pairs[i].first = r.I32();
        if (!Require(r, b->pairs[i].first >= 1, itemcode::kMaskPairFirst)) return;
        b->pairs[i].second = r.I32();
        if (!Require(r, b->pairs[i].second >= 0, itemcode::kMaskPairSecond)) return;
      }
    }
    if (b->dot_mode == 1) {
      ReadDotRuns(r, b->run_count_1, b->runs_1, itemcode::kMaskRunCount1, itemcode::kMaskRunValue1);
      ReadDotRuns(r, b->run_count_2, b->runs_2, itemcode::kMaskRunCount2, itemcode::kMaskRunValue2);
    } else if (b->dot_mode == 0) {
      // Two bytes for each unit of height here, so a height of 8 takes 16.
      b->doubles = r.ByteList(uint64_t{height} * 2);
    } else {
      r.Fail(itemcode::kMaskDotModeB);
      return;
    }
    b->dot_spec_value = r.I32();
  }
}

bool AppendMaskEntry(ItemReader& r, ResourceContext& c, MaskDataEntry*& entry) {
  const SystemRecord& system = r.System();
  // The count is kept in 16 bits. Stopping at 65535 keeps count + 1 from going past that, so the
  // capacity cast below loses nothing.
  if (c.maskDataCount == UINT16_MAX) {
    r.Fail(rescode::kTableOverflow);
    return false;
  }
  if (c.maskDataCount >= c.maskDataCapacity) {
    // The floor sizes the first allocation; past it the array grows by one entry at a time. With a
    // floor of 10, the first entry makes room for 10 and the eleventh causes a copy into room for
    // 11.
    size_t grown = c.maskDataCount + 1u;
    if (grown < c.maskDataFloor) grown = c.maskDataFloor;
    auto* bigger = NewZeroed<MaskDataEntry>(system, grown);
    if (bigger == nullptr) {
      r.Fail(rescode::kMaskDataMemory);
      return false;
    }
    // The copy must come before the old array is freed. Payload pointers stay good because the
    // records lie in the arena, but pointers to the entries themselves do not survive growth.
    if (c.maskDataCount > 0) system.memory.memcpy(bigger, c.maskData, c.maskDataCount * sizeof(MaskDataEntry));
    FreeBlock(system, c.maskData);
    c.maskData = bigger;
    c.maskDataCapacity = static_cast<uint16_t>(grown);
  }
  // The entry counts from here on, even if reading its payload then fails.
  entry = &c.maskData[c.maskDataCount++];
  entry->key1 = c.block.selector_b;
  entry->key2 = c.block.selector_c;
  return true;
}

} // namespace

void ParseMaskPatterns(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<MaskPatternTable>(r, c, kItemMaskPatterns);
  if (t == nullptr) return;
  // Before step 4 the stream has neither a group count nor a group kind, and its patterns form one
  // group.
  t->group_count = r.From(4) ? r.U8() : 1;
  t->groups = r.Array<MaskGroup>(t->group_count, 2);
  for (uint8_t g = 0; t->groups != nullptr && g < t->group_count && !r.Failed(); ++g) {
    MaskGroup& group = t->groups[g];
    if (r.From(4)) group.group_kind = r.U8();
    group.pattern_count = r.U16();
    group.patterns = r.Array<MaskPattern>(group.pattern_count, 17);
    for (uint16_t i = 0; group.patterns != nullptr && i < group.pattern_count && !r.Failed(); ++i) {
      ReadMaskPattern(r, group.patterns[i]);
    }
  }
}

// Every occurrence adds one entry keyed by the block's second and third selectors.
void ParseMaskData(ItemReader& r, ResourceContext& c) {
  // BeginItem would free what the kind already holds, and with it the payloads of earlier entries,
  // so the arena is selected directly.
  r.UseArena(&c.arenas[kItemMaskData], rescode::ItemMemory(kItemMaskData));
  MaskDataEntry* entry = nullptr;
  if (!AppendMaskEntry(r, c, entry)) return;
  // This reference points into the growing array and holds only because nothing is appended while
  // the payload is read.
  MaskPatternData& payload = entry->payload;
  payload.payload_type = r.U16();
  switch (payload.payload_type) {
    case 1: {
      auto* d = r.Record<MaskDataList>();
      payload.record = d;
      if (d == nullptr) return;
      d->count = r.I16();
      if (!Require(r, d->count > 0, itemcode::kMaskDataListCount)) return;
      d->values = r.U16List(static_cast<size_t>(d->count));
      break;
    }
    case 101:
    case 102: {
      auto* d = r.Record<MaskDataPairs>();
      payload.record = d;
      if (d == nullptr) return;
      // Each of the two lists has its own count, so their lengths may differ.
      d->count = r.I32();
      if (!Require(r, d->count > 0, itemcode::kMaskDataPairCount)) return;
      d->values = r.I32List(static_cast<size_t>(d->count));
      d->count_2 = r.I16();
      if (!Require(r, d->count_2 > 0, itemcode::kMaskDataPairCount2)) return;
      d->values_2 = r.U16List(static_cast<size_t>(d->count_2));
      break;
    }
    case 201: {
      auto* d = r.Record<MaskDataMatrix>();
      payload.record = d;
      if (d == nullptr) return;
      d->thresholds_per_row = r.I16();
      if (!Require(r, d->thresholds_per_row > 0, itemcode::kMaskDataThresholdsPerRow)) return;
      d->matrix_rows = r.I32();
      if (!Require(r, d->matrix_rows > 0, itemcode::kMaskDataMatrixRows)) return;
      // The factors are widened before multiplying, since a 16-bit count times a 32-bit one can
      // exceed 32 bits. With 16 per row and 32 rows, 512 bytes are read.
      d->thresholds = r.ByteList(uint64_t(d->thresholds_per_row) * uint64_t(d->matrix_rows));
      break;
    }
    case 301: {
      auto* d = r.Record<MaskDataPlanes>();
      payload.record = d;
      if (d == nullptr) return;
      d->rows = r.I16();
      if (!Require(r, d->rows > 0, itemcode::kMaskDataRows)) return;
      d->columns = r.I32();
      if (!Require(r, d->columns > 0, itemcode::kMaskDataColumns)) return;
      const auto columns = static_cast<size_t>(d->columns);
      d->plane = r.ByteList(uint64_t(d->rows) * columns);
      d->data_flags = r.I32();
      // Bits 0 and 1 say which extra lists follow, each one byte per column. Flags of 3 mean
      // extra_1 and then extra_2; flags of 2 mean extra_2 directly after the flags.
      if ((d->data_flags & 1) != 0) d->extra_1 = r.ByteList(columns);
      if ((d->data_flags & 2) != 0) d->extra_2 = r.ByteList(columns);
      break;
    }
    // A type without a layout above is refused, including 202, which a mask pattern may have.
    default: r.Fail(itemcode::kMaskDataType); break;
  }
}

void ParseMaskSets(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<MaskSets>(r, c, kItemMaskSets);
  if (p == nullptr) return;
  p->plane_rows = r.U8();
  if (!Require(r, p->plane_rows != 0, itemcode::kMaskSetsPlaneRows)) return;
  p->plane_count = r.U8();
  if (!Require(r, p->plane_count != 0, itemcode::kMaskSetsPlaneCount)) return;
  p->plane_values = r.I32List(p->plane_count);
  p->set_count = r.U8();
  if (!Require(r, p->set_count != 0, itemcode::kMaskSetsSetCount)) return;
  p->sets = r.Array<MaskSet>(p->set_count, 5);
  for (uint8_t s = 0; p->sets != nullptr && s < p->set_count && !r.Failed(); ++s) {
    MaskSet& set = p->sets[s];
    set.set_length = r.I32();
    if (!Require(r, set.set_length > 0, itemcode::kMaskSetsSetLength)) return;
    set.plane_record_count = r.U8();
    if (!Require(r, set.plane_record_count != 0, itemcode::kMaskSetsPlaneRecordCount)) return;
    // The first two lists of a plane share this size, and the third depends on plane_rows instead.
    // With set_length 100, plane_count 4 and plane_rows 2, they take 400, 400 and 8 bytes.
    const uint64_t planeBytes = uint64_t(set.set_length) * p->plane_count;
    set.planes = r.Array<MaskPlane>(set.plane_record_count, 1);
    for (uint8_t k = 0; set.planes != nullptr && k < set.plane_record_count && !r.Failed(); ++k) {
      MaskPlane& plane = set.planes[k];
      plane.plane_kind = r.U8();
      plane.first = r.ByteList(planeBytes);
      plane.second = r.ByteList(planeBytes);
      plane.third = r.ByteList(uint64_t{p->plane_rows} * p->plane_count);
    }
  }
}

// A tile_count of 0 is valid and ends the item there, so width and rows are read only for a
// positive count; a negative count fails.
void ParseMaskTile(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<MaskTileRecord>(r, c, kItemMaskTile);
  if (t == nullptr) return;
  t->tile_flag = r.U8();
  t->tile_count = r.I16();
  // The masks module allocates this many work buffers.
  if (!Require(r, t->tile_count >= 0, rescode::kTileCount) || t->tile_count == 0) return;
  t->tile_width = r.I16();
  if (!Require(r, t->tile_width > 0, itemcode::kMaskTileTileWidth)) return;
  t->tile_rows = r.I32();
  Require(r, t->tile_rows > 0, itemcode::kMaskTileTileRows);
}

} // namespace weave
