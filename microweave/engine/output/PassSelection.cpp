// Engine module 6, source part 1: pass line and nozzle selection. For the row the controller
// names it walks the row's segments against the weave logic's pass record of each segment's
// channel, gives every nozzle its state and mask, and asks the line buffer for the lines.
#include <algorithm>

#include "EngineMemory.h"
#include "LogicSequencer.h"
#include "ModuleDispatch.h"
#include "PassOutput.h"
#include "PositiveRemainder.h"
#include "WeaveCodes.h"
#include "WeaveJob.h"
#include "WeaveResource.h"

namespace weave {

namespace oc = outcode;

namespace {

constexpr uint32_t kPartBase = 0x61000;
enum NeighbourBit : uint8_t { kBefore = 0x1, kInUse = 0x2, kAfter = 0x4 };

// StartJob allocates the operations only when this holds, so the flag must keep its value for the
// whole job; turned on later, RegisterMasks would fail for want of them.
bool WorkBuffersOn(const EngineRecord* engine) { return engine->common->maskLimitFlag == 1; }

// A count of 0 still asks for one entry, so a null block means failed memory and not an empty
// table.
template <typename T>
uint32_t Allocate(EngineRecord* engine, T*& block, size_t count, uint32_t failure) {
  block = NewZeroed<T>(*engine->system, std::max<size_t>(count, 1));
  return block == nullptr ? failure : kOk;
}

// The value is 64 bits wide so that a neighbour position just outside the 16-bit range matches
// nothing: 65536 does not wrap round to 0. An empty list contains nothing.
bool Listed(const uint16_t* list, uint16_t count, int64_t value) {
  return std::find(list, list + count, value) != list + count;
}

// The first channel that has a column list and shares a code with one of the row's blocks decides;
// later channels are not consulted. With columns 2 and 3 listed, position 3 gives kInUse and
// kBefore, position 2 gives kInUse and kAfter. Without a match the result is 0, and SelectNozzles
// then leaves the row blank.
uint8_t NeighboursFromUse(const NozzleUseRecord& use, const CodeList& codes, const NozzleRow& row) {
  for (uint16_t c = 0; c < use.channelCount; ++c) {
    const uint16_t* list = use.channelColumns != nullptr ? use.channelColumns[c] : nullptr;
    if (list == nullptr) continue;
    bool matches = false;
    for (uint16_t b = 0; b < row.block_count && !matches; ++b) {
      const uint16_t ref = row.blocks[b].channel_code_ref;
      // A reference outside the code list counts as no match here; Segment returns an error for it
      // once a nozzle is selected.
      matches = ref < codes.count && codes.entries[ref] == use.channelCodes[c];
    }
    if (!matches) continue;
    const int64_t p = row.head_position;
    uint8_t flags = 0;
    if (Listed(list, use.selectedCount, p)) flags |= kInUse;
    if (p > 0 && Listed(list, use.selectedCount, p - 1)) flags |= kBefore;
    if (Listed(list, use.selectedCount, p + 1)) flags |= kAfter;
    return flags;
  }
  return 0;
}

uint8_t NeighboursFromFlags(const ChannelFlagList* item, const NozzleRow& row) {
  if (item == nullptr || item->enable != 1 || item->payload == nullptr) return 0;
  const ChannelFlags& f = *item->payload;
  // Positions outside the flag array count as not in use, so the first and last head positions can
  // ask for their missing neighbour without reading past the array.
  auto inUse = [&](int64_t p) { return p >= 0 && p < f.length && f.flags[p] == 1; };
  const int64_t p = row.head_position;
  return static_cast<uint8_t>((inUse(p) ? kInUse : 0) | (inUse(p - 1) ? kBefore : 0) | (inUse(p + 1) ? kAfter : 0));
}

// Looks up the items the rows refer to, checks the rows' indexes and allocates what the passes
// reuse. The state keeps pointers into the items instead of copies, so the items must stay in
// place until the job ends.
uint32_t StartJob(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return oc::kSelStartNoSlot;
  if (in == nullptr) return oc::kSelStartNoArgs;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kSelStartNoState;
  PassOutputState& s = *sp;
  const auto& args = *static_cast<const SelectionJobArgs*>(in);
  s.nozzleRows = FindItemAs<NozzleRowTable>(engine, kItemNozzleRows);
  if (s.nozzleRows == nullptr) return oc::kSelNoNozzleRows;
  s.rowTypes = FindItemAs<NozzleRowTypeTable>(engine, kItemNozzleRowTypes);
  if (s.rowTypes == nullptr) return oc::kSelNoRowTypes;
  s.rowCodes = FindItemAs<CodeList>(engine, kItemRowCodes);
  if (s.rowCodes == nullptr) return oc::kSelNoRowCodes;
  s.rowParams = FindItemAs<CodeList>(engine, kItemRowParams);
  if (s.rowParams == nullptr) return oc::kSelNoRowParams;
  s.channelCodes = FindItemAs<CodeList>(engine, kItemChannelCodes);
  if (s.channelCodes == nullptr) return oc::kSelNoChannelCodes;
  s.mappedCodes = FindItemAs<CodeList>(engine, kItemMappedCodes);
  if (s.mappedCodes == nullptr) return oc::kSelNoMappedCodes;

  const NozzleRowTable& rows = *s.nozzleRows;
  s.rowCount = rows.row_count;
  s.channelEntryCount = rows.channel_entry_count;
  if (uint32_t code = Allocate(engine, s.pageFlags, rows.row_count, oc::kSelFlagsMemory)) return code;
  if (uint32_t code = Allocate(engine, s.rowTable, rows.row_count, oc::kSelRowTableMemory)) return code;
  if (uint32_t code = Allocate(engine, s.selected, s.mappedCodes->count, oc::kSelIndexMemory)) return code;
  s.headNumbers = args.headNumbers;

  int32_t largest = 0;
  for (uint16_t r = 0; r < rows.row_count; ++r) {
    const NozzleRow& row = rows.rows[r];
    // The row's indexes are used for every pass: one outside its item would be read past the end.
    if (row.row_type >= s.rowTypes->count) return oc::kSelRowTypeIndex;
    if (row.row_code_index >= s.rowCodes->count) return oc::kSelRowCodeIndex;
    if (row.row_param_index >= s.rowParams->count) return oc::kSelRowParamIndex;
    SelectionRow& t = s.rowTable[r];
    t.row = &row;
    t.rowType = &s.rowTypes->entries[row.row_type];
    t.inkCode = s.rowCodes->entries[row.row_code_index];
    t.rowParam = s.rowParams->entries[row.row_param_index];
    if (uint32_t code = Allocate(engine, t.segments, row.block_count, oc::kSelSegmentMemory)) return code;
    for (uint16_t b = 0; b < row.block_count; ++b) {
      const NozzleBlock& block = row.blocks[b];
      t.segments[b].line0 = block.line_offset;
      t.segments[b].firstLine = static_cast<int32_t>(int64_t{block.line_step} * block.block_first_nozzle + block.line_offset);
      t.segments[b].lastLine = static_cast<int32_t>(int64_t{block.line_step} * block.block_last_nozzle + block.line_offset);
    }
    largest = std::max(largest, t.rowType->nozzle_count);
  }
  if (uint32_t code = Allocate(engine, s.neighbours, rows.row_count, oc::kSelNeighbourMemory)) return code;
  const auto* flagItem = static_cast<const ChannelFlagList*>(FindItem(engine, kItemChannelFlags));
  for (uint16_t r = 0; r < rows.row_count; ++r) {
    // A nozzle use record passed by the caller replaces the channel flag item entirely; the two
    // are not merged.
    s.neighbours[r] = args.nozzleUse != nullptr ? NeighboursFromUse(*args.nozzleUse, *s.channelCodes, rows.rows[r])
                                                : NeighboursFromFlags(flagItem, rows.rows[r]);
  }
  // The row types' counts are item values: every per-nozzle array is sized by the largest once.
  for (uint16_t i = 0; i < s.rowTypes->count; ++i) largest = std::max(largest, s.rowTypes->entries[i].nozzle_count);
  if (largest < 1) return oc::kSelNozzleCount;
  s.largestNozzles = largest;
  const auto n = static_cast<size_t>(largest);
  if (uint32_t code = Allocate(engine, s.active, n, oc::kSelActiveMemory)) return code;
  if (WorkBuffersOn(engine)) {
    if (uint32_t code = Allocate(engine, s.operations, n, oc::kSelOperationMemory)) return code;
  }
  PassRasterRecord& rec = s.record;
  // With fewer than two channel entries the nozzles share a single channel, code and layer entry.
  // Entry() maps each nozzle to index 0 by the same test, and the two have to agree or the writes
  // would run past the block.
  const size_t entries = s.channelEntryCount < 2 ? 1 : n;
  if (uint32_t code = Allocate(engine, rec.result_bytes, n, oc::kSelResultMemory)) return code;
  if (uint32_t code = Allocate(engine, rec.nozzle_state, n, oc::kSelStateMemory)) return code;
  if (uint32_t code = Allocate(engine, rec.mask_ref, n, oc::kSelMaskRefMemory)) return code;
  if (uint32_t code = Allocate(engine, rec.channel_index, entries, oc::kSelChannelMemory)) return code;
  if (uint32_t code = Allocate(engine, rec.channel_code, entries, oc::kSelCodeMemory)) return code;
  if (uint32_t code = Allocate(engine, rec.layer, entries, oc::kSelLayerMemory)) return code;
  // In the silent set line_pointers stays null, and the request in SelectNozzles tells the line
  // buffer so through its first field.
  if (!Silent(engine)) {
    if (uint32_t code = Allocate(engine, rec.line_pointers, n, oc::kSelPointerMemory)) return code;
  }
  return kOk;
}

uint32_t StartPage(EngineRecord* engine, void* in, void*) {
  if (in == nullptr) return oc::kSelPageNoArgs;
  if (engine->slots == nullptr) return oc::kSelPageNoSlot;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kSelPageNoState;
  PassOutputState& s = *sp;
  if (s.mappedCodes == nullptr || s.selected == nullptr) return oc::kSelPageNoMapped;
  const auto& args = *static_cast<const SelectionPageArgs*>(in);
  const CodeList& mapped = *s.mappedCodes;
  if (args.inkCount > 0) {
    // The selected array has room for as many inks as there are mapped codes, so a longer list is
    // refused before anything is written.
    if (args.inkCount > mapped.count) return oc::kSelPageTooManyInks;
    if (args.inkCodes == nullptr) return oc::kSelPageNoInkCodes;
    for (uint16_t i = 0; i < args.inkCount; ++i) {
      for (uint16_t k = 0; k < i; ++k) {
        if (args.inkCodes[k] == args.inkCodes[i]) return oc::kSelPageRepeatedCode;
      }
      // Stores the place of the code, not the code itself, because the blocks' ink_ref values are
      // such places. With mapped codes 7, 3 and 9, ink code 9 is stored as 2.
      const int32_t* found = std::find(mapped.entries, mapped.entries + mapped.count, int32_t{args.inkCodes[i]});
      if (found == mapped.entries + mapped.count) return oc::kSelPageUnknownCode;
      s.selected[i] = static_cast<uint16_t>(found - mapped.entries);
    }
    s.selectedCount = args.inkCount;
  } else {
    // A page that names no inks prints with all mapped ones.
    for (uint16_t i = 0; i < mapped.count; ++i) s.selected[i] = i;
    s.selectedCount = mapped.count;
  }
  for (uint16_t r = 0; r < s.rowCount; ++r) {
    const NozzleRow& row = *s.rowTable[r].row;
    uint8_t flag = 0;
    // One block with an ink of the page is enough to keep the row. Segment tests the ink again, so
    // the row's other blocks stay idle.
    for (uint16_t b = 0; b < row.block_count && flag == 0; ++b) {
      flag = Listed(s.selected, s.selectedCount, row.blocks[b].ink_ref) ? 1 : 0;
    }
    s.pageFlags[r] = flag;
  }
  if (args.layerCount != 0) {
    s.layerCount = args.layerCount;
  } else {
    const auto* slots = FindItemAs<LineSlotTable>(engine, kItemLineSlots);
    if (slots == nullptr) return oc::kSelNoLineSlots;
    uint16_t largest = 0;
    // Layers count from 0, so the number of layers is the highest one plus 1: slots on layers 0, 1
    // and 2 give 3. Segment then drops blocks whose line_slot reaches this count.
    for (uint16_t i = 0; i < slots->count; ++i) largest = std::max(largest, slots->entries[i].slot_layer);
    s.layerCount = static_cast<uint16_t>(largest + 1);
  }
  // Without work buffers the page's pattern set serves all its passes unchanged. With them the
  // pattern is chosen row by row in RegisterMasks.
  s.passPattern = s.patternSetPresent == 1 && !WorkBuffersOn(engine) ? s.patternSet : nullptr;
  return kOk;
}

uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kSelEndNoSlot;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kSelEndNoState;
  PassOutputState& s = *sp;
  const SystemRecord& system = *engine->system;
  PassRasterRecord& rec = s.record;
  for (void* block : {static_cast<void*>(rec.result_bytes), static_cast<void*>(rec.nozzle_state),
                      static_cast<void*>(rec.mask_ref), static_cast<void*>(rec.channel_index),
                      static_cast<void*>(rec.channel_code), static_cast<void*>(rec.layer),
                      static_cast<void*>(rec.line_pointers), static_cast<void*>(s.operations),
                      static_cast<void*>(s.active), static_cast<void*>(s.neighbours), static_cast<void*>(s.pageFlags),
                      static_cast<void*>(s.selected)}) {
    FreeBlock(system, block);
  }
  if (s.rowTable != nullptr) {
    // The segment arrays hang off the row table, so they go before it.
    for (uint16_t r = 0; r < s.rowCount; ++r) FreeBlock(system, s.rowTable[r].segments);
    FreeBlock(system, s.rowTable);
  }
  // The raster block is not allocated by this part, so its pointer is carried over the clearing of
  // the record. The other pointers become null, and a StartPage without a new StartJob is refused.
  RasterBlock* block = rec.raster_block;
  rec = PassRasterRecord{};
  rec.raster_block = block;
  s.operations = nullptr;
  s.active = nullptr;
  s.neighbours = nullptr;
  s.pageFlags = nullptr;
  s.selected = nullptr;
  s.rowTable = nullptr;
  return kOk;
}

// ---- selection ------------------------------------------------------------------------------

struct RowSelection {
  EngineRecord* engine;
  PassOutputState& s;
  PassRasterRecord& rec;
  const SelectionRow& t;
  uint16_t rowIndex;

  int32_t NozzleCount() const { return t.rowType->nozzle_count; }
  // Keeps the type's usable range inside the per-nozzle arrays: with 180 nozzles, a first_nozzle
  // of -1 becomes 0 and a last_nozzle of 200 becomes 179.
  int32_t FirstUsable() const { return std::max(t.rowType->first_nozzle, 0); }
  int32_t LastUsable() const { return std::min(t.rowType->last_nozzle, NozzleCount() - 1); }
  size_t Entry(int32_t n) const { return s.channelEntryCount < 2 ? 0 : static_cast<size_t>(n); }

  // Resets whatever an earlier row left in the shared record. It has to run before SelectNozzles,
  // which adds to this state and relies on firstSelected being -1.
  uint32_t Prepare() {
    if (!Silent(engine) && s.extent == nullptr) return oc::kSelPrepareNoExtent;
    // -1 stands for a margin not yet measured, so SelectNozzles takes the first measured value as
    // it is instead of the smaller of the two.
    if (!Silent(engine)) s.extent->leadingBlank = s.extent->trailingBlank = -1;
    rec.has_data = 0;
    if (WorkBuffersOn(engine)) s.passPattern = nullptr;
    rec.phase_channel = rec.phase_value = 0;
    rec.nozzle0_line = 0;
    const NozzleRow& row = *t.row;
    rec.ink_code = t.inkCode;
    rec.row_param = t.rowParam;
    rec.row_channel = row.row_channel;
    rec.pitch = row.row_pitch;
    rec.channel_entries = s.channelEntryCount;
    // The head position is the fallback. The first block whose ink appears in the head number list
    // replaces it, and the search stops there.
    rec.head_number = row.head_position;
    bool found = false;
    for (uint16_t b = 0; b < row.block_count && !found; ++b) {
      const uint16_t ink = row.blocks[b].ink_ref;
      if (ink >= s.mappedCodes->count) return oc::kSelInkRef;
      const HeadNumberValue* heads = s.headNumbers;
      for (uint16_t e = 0; heads != nullptr && e < heads->count && !found; ++e) {
        if (heads->ink_codes[e] == s.mappedCodes->entries[ink]) {
          rec.head_number = heads->head_numbers[e];
          found = true;
        }
      }
    }
    // print_count starts as the full count; the cut at the page's last line in SelectNozzles may
    // lower it.
    rec.nozzle_count = rec.print_count = NozzleCount();
    const auto n = static_cast<size_t>(std::max(NozzleCount(), 0));
    // Clears the nozzles of this row's type. States left by the row before would otherwise be
    // taken for nozzles of this one.
    std::fill(rec.result_bytes, rec.result_bytes + n, uint8_t{0});
    std::fill(rec.nozzle_state, rec.nozzle_state + n, uint8_t{kNozzleIdle});
    s.firstSelected = -1;
    s.lastSelected = -1;
    if (s.patternSetPresent == 1 && WorkBuffersOn(engine)) {
      int32_t rows = std::max(NozzleCount(), 1);
      if (uint32_t code = WeaveMasksEntry(kMasksSetWorkRows, engine, &rows, nullptr)) return code;
    }
    return kOk;
  }

  // A nozzle the logic marks for layer data prints through the mask its layer item names.
  uint32_t SelectMaskedNozzle(int32_t n, const RowPassRecord& r, const RowPassInfo& info, int64_t l) {
    if (s.patternSetPresent != 1 || s.patternSet == nullptr) return oc::kSelNoPatternSet;
    if (s.patternSet->buffers == nullptr) return oc::kSelNoPatternBuffers;
    if (r.nozzleLayer == nullptr || r.layerItems == nullptr || r.nozzleLayer[l] >= r.layerCount) return oc::kSelLayerItem;
    const LayerItemValue* items = r.layerItems[r.nozzleLayer[l]];
    if (items == nullptr) return oc::kSelLayerItem;
    const LayerItemValue& item = items[info.followerNo];
    if (item.key >= s.patternSet->count) return oc::kSelPatternIndex;
    const MaskBuffer& pattern = s.patternSet->buffers[item.key];
    if (pattern.width < 1) return oc::kSelPatternWidth;
    if (pattern.rows < 1) return oc::kSelPatternRows;
    // The offset comes in two halves, either of which may be absent: a low half of 5 and a high
    // half of 1 make 65541. The sum is taken in 64 bits and reduced to a pattern row afterwards.
    int64_t place = r.nozzleOffsetLow != nullptr ? r.nozzleOffsetLow[l] : 0;
    if (r.nozzleOffsetHigh != nullptr) place += int64_t{r.nozzleOffsetHigh[l]} * 65536;
    // Rows and shifts count back from the end when negative: -3 of 8 rows is row 5, -8 is row 0.
    rec.mask_ref[n] = PatternRef{0, 0, 0, item.key, PositiveRemainder(int64_t{item.value} + place, pattern.rows),
                                 PositiveRemainder(static_cast<int32_t>(item.maskValue), pattern.width)};
    return kOk;
  }

  // Adds one block's nozzles to the row's selection. A block whose channel has no pass record,
  // whose layer is beyond the page's or whose ink is not selected adds nothing and is no error. A
  // block that reaches outside the nozzle count is one.
  uint32_t Segment(const NozzleBlock& block, const SegmentLines& lines, int32_t lastReleased) {
    uint16_t channel = block.block_channel;
    RowPassInfo info{};
    if (uint32_t code = LogicInfo(engine, 6, &channel, &info)) return code;
    const RowPassRecord* r = info.record;
    if (r == nullptr || block.line_slot >= s.layerCount || !Listed(s.selected, s.selectedCount, block.ink_ref)) return kOk;
    if (block.block_first_nozzle < 0 || block.block_first_nozzle >= NozzleCount()) return oc::kSelFirstNozzle;
    if (block.block_last_nozzle < 0 || block.block_last_nozzle >= NozzleCount()) return oc::kSelLastNozzle;
    const int32_t step = block.line_step;
    // A step below 1 would never reach the segment's last line.
    if (step < 1) return oc::kSelLineStep;
    // As l rises, a value below a lower limit is passed over with continue, while one beyond an
    // upper limit ends the walk, since what follows lies further out still.
    for (int64_t l = lines.firstLine; l <= lines.lastLine; l += step) {
      if (l < r->doneFirst) continue;
      if (l > r->doneLast || l >= r->nozzles) break;
      if (l < 0) continue;
      const int64_t n = (l - lines.line0) / step;
      if (n < FirstUsable() || n < 0) continue;
      if (n > LastUsable()) break;
      const uint8_t kind = r->nozzleKind[l];
      if (kind != 1 && kind != 2) continue;
      const int64_t L = int64_t{r->pitch} * l + r->line0;
      // A line the buffer has already released can no longer be fetched, so its nozzle stays idle.
      if (L < info.firstUsableLine || L <= lastReleased) continue;
      if (L > info.lastLine) break;
      const auto ni = static_cast<int32_t>(n);
      s.active[ni] = 1;
      // The logic's kind is stored as the state unchanged, so kinds 1 and 2 must have the values
      // of the printing and masked states.
      rec.nozzle_state[ni] = kind;
      if (block.channel_code_ref >= s.channelCodes->count) return oc::kSelChannelCodeIndex;
      const size_t e = Entry(ni);
      rec.channel_index[e] = block.block_value_2;
      rec.channel_code[e] = s.channelCodes->entries[block.channel_code_ref];
      rec.layer[e] = block.line_slot;
      if (kind == kNozzleMasked) {
        if (uint32_t code = SelectMaskedNozzle(ni, *r, info, l)) return code;
      }
      if (s.firstSelected < 0) {
        // From a patternSetValue of 2 on, the phase is read from the nozzle's own entry; below
        // that, entry 0 holds it for the whole record.
        const size_t at = info.patternSetValue >= 2 ? static_cast<size_t>(l) : 0;
        rec.phase_channel = static_cast<uint16_t>(r->nozzleChannel[at]);
        rec.phase_value = static_cast<uint16_t>(r->nozzleValue[at]);
        rec.nozzle0_line = static_cast<int32_t>(L - int64_t{t.row->row_pitch} * n);
        rec.sub_pattern = static_cast<uint16_t>(r->subPattern);
        rec.sub_pattern_id = r->subPatternId;
        s.firstSelected = ni;
      }
      // Blocks need not come in nozzle order, so a later one may lower the first nozzle. The phase
      // and nozzle 0 line stay those of the first nozzle accepted.
      s.firstSelected = std::min(s.firstSelected, ni);
      s.lastSelected = std::max(s.lastSelected, ni);
    }
    return kOk;
  }

  // Gathers the nozzles of all blocks, cuts them at the page's last line if the job asks for it
  // and then makes a single request to the line buffer. Each early return with kOk leaves has_data
  // at 0, as Prepare set it.
  uint32_t SelectNozzles() {
    if (!Silent(engine) && s.extent == nullptr) return oc::kSelNoExtent;
    const NozzleRow& row = *t.row;
    if (t.segments == nullptr) return oc::kSelNoSegments;
    if (row.block_count == 0) return oc::kSelEmptySegments;
    // A row whose own head position is not in use selects nothing, whatever its neighbours do.
    if ((s.neighbours[rowIndex] & kInUse) == 0) return kOk;
    // Line pitch below 1 would put every nozzle on one line and divide by zero in the cut.
    if (row.row_pitch < 1) return oc::kSelRowPitch;
    LineBufferStatus status{};
    ModuleQuery query{kBufferQueryStatusId, nullptr};
    if (uint32_t code = LineBufferEntry(kBufferQuery, engine, &query, &status)) return code;
    std::fill(s.active, s.active + s.largestNozzles, uint8_t{0});
    rec.segment0_offset = row.blocks[0].line_offset;
    rec.segment0_step = row.blocks[0].line_step;
    for (uint16_t b = 0; b < row.block_count; ++b) {
      if (uint32_t code = Segment(row.blocks[b], t.segments[b], status.lastReleasedLine)) return code;
    }
    if (s.firstSelected < 0) return kOk;
    if (engine->common->jobMode4Flag == 1 && s.geometry != nullptr) {
      const int64_t below = int64_t{s.geometry->lastLineB} - rec.nozzle0_line;
      if (below >= 0) rec.print_count = static_cast<int32_t>(std::min<int64_t>(rec.print_count, below / row.row_pitch + 1));
      // Nozzles past the cut print nothing; the line buffer refuses a last nozzle beyond the count.
      for (int32_t n = std::max(rec.print_count, 0); n <= s.lastSelected; ++n) {
        s.active[n] = 0;
        rec.nozzle_state[n] = kNozzleIdle;
      }
      s.lastSelected = std::min(s.lastSelected, rec.print_count - 1);
      // When the cut removed all selected nozzles, no lines are requested and the row stays blank.
      if (s.lastSelected < s.firstSelected) {
        s.firstSelected = s.lastSelected = -1;
        return kOk;
      }
    }
    PassLineRequest request{static_cast<uint8_t>(Silent(engine) ? 1 : 0), s.channelEntryCount, rec.print_count,
                            s.firstSelected, s.lastSelected, rec.nozzle0_line, row.row_pitch, s.active,
                            rec.channel_index};
    // The result points at the record's own arrays, so the line buffer writes the data flags and
    // line pointers straight into them.
    PassLineResult result{0, 0, 0, rec.result_bytes, rec.line_pointers};
    ModuleQuery lines{kBufferQueryPassLines, &request};
    if (uint32_t code = LineBufferEntry(kBufferQuery, engine, &lines, &result)) return code;
    if (result.anyData == 1) {
      rec.has_data = 1;
      if (!Silent(engine)) {
        EmissionExtent& x = *s.extent;
        x.leadingBlank = x.leadingBlank < 0 ? result.leadingBlank : std::min(x.leadingBlank, result.leadingBlank);
        x.trailingBlank = x.trailingBlank < 0 ? result.trailingBlank : std::min(x.trailingBlank, result.trailingBlank);
      }
    }
    return kOk;
  }

  // ---- masks --------------------------------------------------------------------------------

  uint32_t ApplyMaskEntry(int32_t n, const PatternRef& entry) {
    uint8_t& state = rec.nozzle_state[n];
    if (state == kNozzlePrints) {
      state = kNozzleMasked;
      rec.mask_ref[n] = entry;
      return kOk;
    }
    if (state != kNozzleMasked) return kOk;
    if (!WorkBuffersOn(engine)) return oc::kMaskStateWithoutBuffers;
    WorkRowFill fill{0, n, kMaskAnd, rec.mask_ref[n], entry};
    if (uint32_t code = WeaveMasksEntry(kMasksFillWorkRow, engine, &fill, nullptr)) return code;
    rec.mask_ref[n] = PatternRef{1, 0, 0, 0, n, 0};
    return kOk;
  }

  // Applies the row's rules in order, each working on the states the one before left, so their
  // order matters. A row without data is not touched.
  uint32_t JunctionRules() {
    if (rec.has_data == 0) return kOk;
    const NozzleRow& row = *t.row;
    const uint8_t flags = s.neighbours[rowIndex];
    for (uint16_t i = 0; i < row.rule_count; ++i) {
      const JunctionRule& rule = row.rules[i];
      if ((flags & kInUse) == 0) continue;
      bool applies = true;
      // All conditions must hold: 1 asks for the head position before, 2 for the one after. Flags
      // kInUse and kAfter with conditions 1 and 2 fail for want of the one before. A rule without
      // conditions applies as soon as the row is in use.
      for (uint16_t k = 0; k < rule.byte_count; ++k) {
        const uint8_t v = rule.bytes[k];
        if (v != 1 && v != 2) return oc::kJunctionCondition;
        if (v == 1 && (flags & kBefore) == 0) applies = false;
        if (v == 2 && (flags & kAfter) == 0) applies = false;
      }
      if (!applies) continue;
      // The range's end is an item value that nothing bounds by the row type's nozzle count.
      const int32_t from = std::max(rule.part_start, FirstUsable());
      // part_length is used as the last nozzle, included, and not as a length. A start of 10 and a
      // value of 20 cover 11 nozzles; an end below the start covers none.
      const int32_t to = std::min(rule.part_length, LastUsable());
      if (uint32_t code = ApplyRule(rule, from, to)) return code;
    }
    return kOk;
  }

  // Kind 1 takes the mask off masked nozzles, kind 3 silences the range and kind 2 lays a pattern
  // over it. Kinds 1 and 2 leave idle nozzles idle, so no rule makes a nozzle print that was not
  // selected.
  uint32_t ApplyRule(const JunctionRule& rule, int32_t from, int32_t to) {
    switch (rule.part_kind) {
      case 1:
        for (int32_t n = from; n <= to; ++n) {
          if (rec.nozzle_state[n] == kNozzleMasked) rec.nozzle_state[n] = kNozzlePrints;
        }
        return kOk;
      case 3:
        for (int32_t n = from; n <= to; ++n) rec.nozzle_state[n] = kNozzleIdle;
        return kOk;
      case 2: break;
      default: return oc::kJunctionKind;
    }
    if (s.patternSetPresent != 1 || s.patternSet == nullptr || s.patternSet->buffers == nullptr) {
      return oc::kJunctionNoPatternSet;
    }
    if (rule.ext_value_3 >= s.patternSet->count) return oc::kJunctionPatternIndex;
    const MaskBuffer& pattern = s.patternSet->buffers[rule.ext_value_3];
    if (pattern.rows < 1) return oc::kJunctionPatternRows;
    if (pattern.width < 1) return oc::kJunctionPatternWidth;
    uint32_t value = 0;
    if (uint32_t code = LogicInfo(engine, 5, const_cast<uint8_t*>(&rule.ext_value_5_present), &value)) return code;
    // The shift is worked out once and is the same for the rule's whole range; only the pattern
    // row changes from nozzle to nozzle.
    const int32_t shift = PositiveRemainder(static_cast<int64_t>(value), pattern.width);
    for (int32_t n = from; n <= to; ++n) {
      // ext_value_2 is read as a signed step, so a stored 255 counts as -1 and the pattern runs
      // backwards. For nozzle 3 with the two offsets adding up to 1 that gives -2, which in a
      // pattern of 8 rows is row 6.
      const int64_t row = int64_t{n} * static_cast<int8_t>(rule.ext_value_2) + rule.ext_value_4 + rule.ext_value_1;
      const PatternRef entry{0, 0, 0, rule.ext_value_3, PositiveRemainder(row, pattern.rows), shift};
      uint8_t& state = rec.nozzle_state[n];
      // A part_value of 1 replaces the mask a nozzle already has. Any other value combines the
      // two, which needs work buffers where the nozzle is already masked.
      if (rule.part_value == 1) {
        if (state == kNozzlePrints || state == kNozzleMasked) {
          state = kNozzleMasked;
          rec.mask_ref[n] = entry;
        }
      } else if (uint32_t code = ApplyMaskEntry(n, entry)) {
        return code;
      }
    }
    return kOk;
  }

  // With work buffers on, moves the masks into work rows, row n for nozzle n, so that the pass
  // uses one pattern list. It has to follow the junction rules, which may still change states and
  // masks. Without work buffers the page's pattern set stays in use.
  uint32_t RegisterMasks() {
    if (s.patternSetPresent != 1 || !WorkBuffersOn(engine)) return kOk;
    if (s.operations == nullptr) return oc::kRegisterNoOperations;
    bool masked = false;
    if (rec.has_data == 1) {
      const auto count = static_cast<size_t>(std::max(NozzleCount(), 0));
      std::fill(s.operations, s.operations + count, WorkOperation{});
      for (size_t n = 0; n < count; ++n) {
        if (rec.nozzle_state[n] != kNozzleMasked) continue;
        masked = true;
        // This nozzle's mask was already combined in its work row by a junction rule, so no copy
        // is ordered for it.
        if (rec.mask_ref[n].source == 1) continue;
        s.operations[n] = WorkOperation{kMaskCopy, rec.mask_ref[n], PatternRef{}};
        rec.mask_ref[n] = PatternRef{1, 0, 0, 0, static_cast<int32_t>(n), 0};
      }
    }
    // A row without masked nozzles, or without data, needs no pattern, and the work buffer is not
    // filled.
    if (!masked) {
      s.passPattern = nullptr;
      return kOk;
    }
    WorkBufferFill fill{0, s.operations};
    if (uint32_t code = WeaveMasksEntry(kMasksFillWorkBuffer, engine, &fill, nullptr)) return code;
    // The list is asked for with selector 1, the work buffers, and only after they have been
    // filled.
    const MaskBufferList* work = nullptr;
    MaskListSelector selector{1, 0};
    MaskQueryRequest query{kMaskQueryBuffers, &selector};
    if (uint32_t code = WeaveMasksEntry(kMasksQuery, engine, &query, &work)) return code;
    s.passPattern = work;
    return kOk;
  }

  // Junction rules may have silenced the nozzles whose lines held data. The row keeps has_data
  // only if a nozzle that still prints has a line with data; otherwise the controller may leave
  // the row out.
  void RecomputeHasData() {
    if (rec.has_data != 1) return;
    bool prints = false;
    for (int32_t n = 0; n < NozzleCount() && !prints; ++n) {
      const uint8_t state = rec.nozzle_state[n];
      prints = (state == kNozzlePrints || state == kNozzleMasked) && rec.result_bytes[n] == 1;
    }
    rec.has_data = prints ? 1 : 0;
  }
};

// Fills the shared record for one row in a fixed order: reset, nozzles and lines, junction rules,
// masks, and the data flag last because the rules can change its answer. The result stays valid
// until the next row is selected.
uint32_t SelectRow(EngineRecord* engine, void* in, void*) {
  if (in == nullptr) return oc::kSelRowNoIn;
  if (engine->slots == nullptr) return oc::kSelRowNoSlot;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kSelRowNoState;
  PassOutputState& s = *sp;
  const uint16_t r = *static_cast<const uint16_t*>(in);
  if (r >= s.rowCount) return oc::kSelRowRange;
  if (s.rowTable == nullptr) return oc::kSelNoRowTable;
  if (s.rowTable[r].row == nullptr) return oc::kSelNoRow;
  RowSelection selection{engine, s, s.record, s.rowTable[r], r};
  if (uint32_t code = selection.Prepare()) return code;
  if (uint32_t code = selection.SelectNozzles()) return code;
  if (uint32_t code = selection.JunctionRules()) return code;
  if (uint32_t code = selection.RegisterMasks()) return code;
  selection.RecomputeHasData();
  return kOk;
}

// The controller reaches SelectRow as internal call 0, its index in the second row.
constexpr ModuleTables<1> kTables = {
    {nullptr, StartJob, StartPage, nullptr, EndJob, nullptr, EndJob},
    {SelectRow},
};

} // namespace

uint32_t PassSelectionEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return DispatchPart(kPartBase | (kModulePassOutput << 16), kTables, call, engine, in, out);
}

} // namespace weave
