// The minimal items BuildDefaults makes from the job API's values: one pattern, one channel and
// one nozzle row per ink of the map.
#include <limits>

#include "ItemTable.h"
#include "WeaveCodes.h"

namespace weave {
namespace {

// Used only when the job gives no nozzle count; nozzle ranges then run from 0 to 15.
constexpr int32_t kDefaultNozzles = 16;
constexpr int32_t kDefaultResolution = 150;

// A count the job does supply is passed on as it is, without a range check.
int32_t NozzleCount(const DefaultsRecord& d) { return d.hasNozzleCount ? d.nozzleCount : kDefaultNozzles; }

// The ink map's count, or false with the kind's code for a missing or an empty map.
bool InkCount(ItemReader& a, const DefaultsRecord& d, uint32_t missingCode, uint32_t emptyCode, uint32_t& count) {
  // The null test has to come first, because the count is read through the same pointer.
  if (!Require(a, d.inkMap != nullptr, missingCode)) return false;
  count = d.inkMap->count;
  // The upper bound keeps the callers' casts to uint16_t lossless: 65535 inks pass, while 65536
  // would become 0 and is refused with the same code as an empty map.
  return Require(a, count != 0 && count <= std::numeric_limits<uint16_t>::max(), emptyCode);
}

// Shared body of the four code-list kinds, which differ only in the error codes they pass. The
// codes are copied one by one, so the list does not point into the job's ink map, and the record
// is left untouched if a requirement fails.
void CodesDefault(ItemReader& a, const DefaultsRecord& d, void*& record, uint32_t missing, uint32_t empty,
                  uint32_t noCodes) {
  uint32_t count = 0;
  if (!InkCount(a, d, missing, empty, count)) return;
  if (!Require(a, d.inkMap->mappedCodes != nullptr, noCodes)) return;
  auto* list = a.Record<CodeList>();
  if (list == nullptr) return;
  list->count = static_cast<uint16_t>(count);
  list->entries = a.Array<int32_t>(count, 0);
  for (uint32_t i = 0; list->entries != nullptr && i < count; ++i) list->entries[i] = d.inkMap->mappedCodes[i];
  record = list;
}

// A single element is requested as an array of length one, which suits the count and pointer pairs
// in these tables. The result can be null, so callers test it or check the reader before writing
// through it.
template <typename T>
T* One(ItemReader& a) {
  return a.Array<T>(1, 0);
}

} // namespace

// The bit length is settled before anything is allocated: an absent value becomes 2, and a
// supplied value other than 1 or 2 ends the call with no record.
void DefaultPrintMode(ItemReader& a, const DefaultsRecord& d, void*& record) {
  const uint8_t bitLength = d.hasBitLength ? d.bitLength : 2;
  if (!Require(a, bitLength == 1 || bitLength == 2, itemcode::kDefaultBitLength)) return;
  auto* p = a.Record<PrintModeRecord>();
  if (p == nullptr) return;
  p->resolution_1 = p->resolution_2 = p->resolution_3 = kDefaultResolution;
  p->x_resolution = p->y_resolution = p->resolution_6 = kDefaultResolution;
  p->pass_value = 1;
  p->bit_length = static_cast<int8_t>(bitLength);
  p->step_value = 1;
  record = p;
}

// Builds the nested table from the outside in: one pattern holding one pass, with one sequence of
// one step. The record is assigned on the last line only, so a return on the way leaves the
// caller's pointer as it was and never exposes a half-built table.
void DefaultWeavePatterns(ItemReader& a, const DefaultsRecord& d, void*& record) {
  const int32_t nozzles = NozzleCount(d);
  auto* t = a.Record<WeavePatternTable>();
  if (t == nullptr) return;
  t->pattern_count = 1;
  t->pattern_set_value = 1;
  WeavePattern* w = t->patterns = One<WeavePattern>(a);
  if (w == nullptr) return;
  w->pattern_key = 1;
  w->pattern_width = 1;
  w->pass_count = 1;
  w->pass_order = One<uint16_t>(a);
  PatternPass* pass = w->passes = One<PatternPass>(a);
  if (pass == nullptr) return;
  pass->sequence_count = 1;
  StepSequence* seq = pass->sequences = One<StepSequence>(a);
  if (seq == nullptr) return;
  seq->header.count = 1;
  Step* step = seq->steps = One<Step>(a);
  if (step == nullptr) return;
  step->step_type = 1;

  // Gives a list exactly one entry and sets no value in it, so the count and the storage agree.
  auto zeroRef = [&](RefList& list) {
    list.count = 1;
    list.entries = One<uint16_t>(a);
  };
  // Keeps a pointer to the single slot of each list, since the three are built alike in the loop
  // but filled differently after it.
  Slot* slots[3] = {};
  for (int k = 0; k < 3; ++k) {
    PassSlotList& list = pass->slot_lists[k];
    list.header.count = 1;
    list.groups = One<SlotGroup>(a);
    if (list.groups == nullptr) return;
    list.groups->count = 1;
    slots[k] = list.groups->entries = One<Slot>(a);
    if (slots[k] == nullptr) return;
  }
  // The lists get slot kinds 4, 0 and 1 in that order, and each slot receives only the reference
  // lists set here for it.
  slots[0]->slot_kind = 4;
  zeroRef(slots[0]->mark_refs_b);
  slots[1]->slot_kind = 0;
  zeroRef(slots[1]->mark_refs_b);
  zeroRef(slots[1]->pair_refs);
  slots[2]->slot_kind = 1;
  slots[2]->value_refs.header.count = 1;
  slots[2]->value_refs.refs = One<uint16_t>(a);
  zeroRef(slots[2]->pair_refs);
  zeroRef(slots[2]->index_refs);
  pass->range_header.count = 1;
  pass->ranges = One<RangePair>(a);
  if (pass->ranges == nullptr) return;
  *pass->ranges = RangePair{1, 0, 0, 1, 1, 0};

  // These allocations are made as a batch and checked once afterwards, instead of testing each
  // pointer.
  w->table1 = {1, One<OptionalValue>(a)};
  w->table2 = {1, One<OptionalValue>(a)};
  w->table3 = {1, One<RunEntry>(a)};
  w->table4 = {1, One<MarkEntry>(a)};
  w->table5 = {1, One<LimitEntry>(a)};
  w->table6 = {1, One<PairEntry>(a)};
  w->table8 = {1, One<IndexEntry>(a)};
  // Must precede the writes below, which go through the new entries without null tests of their
  // own.
  if (a.Failed()) return;
  w->table3.entries->header.count = 1;
  w->table3.entries->values = One<int32_t>(a);
  w->table4.entries->mark_a = 2;
  w->table4.entries->mark_b = 1;
  // The largest int32_t, so no 32-bit value can exceed this limit.
  w->table5.entries->limit_high = std::numeric_limits<int32_t>::max();
  w->table6.entries->header.count = 1;
  w->table6.entries->pairs = One<IntPair>(a);
  w->table8.entries->count = 1;
  w->table8.entries->first = One<int16_t>(a);
  // Second check, for the arrays hung inside the entries; the next lines write to two of them.
  if (a.Failed()) return;
  w->table3.entries->values[0] = nozzles;
  // Both ends count, hence the minus one: 16 nozzles give the pair 0 and 15.
  w->table6.entries->pairs[0] = IntPair{0, nozzles - 1};
  record = t;
}

// Uses nothing from the job, so it needs no ink map and yields one group with one entry every
// time.
void DefaultPatternGroups(ItemReader& a, const DefaultsRecord&, void*& record) {
  auto* t = a.Record<PatternGroupTable>();
  if (t == nullptr) return;
  t->count = 1;
  t->entries = One<PatternGroup>(a);
  if (t->entries == nullptr) return;
  t->entries->count = 1;
  t->entries->entries = One<PatternGroupEntry>(a);
  record = t;
}

// Makes one channel per ink, each with a single row of the same index. DefaultNozzleRows writes
// the reverse link, so with four inks channel 3 lists row 3 and row 3 names channel 3; change the
// two together.
void DefaultChannels(ItemReader& a, const DefaultsRecord& d, void*& record) {
  uint32_t count = 0;
  if (!InkCount(a, d, itemcode::kChannelsNoInkMap, itemcode::kChannelsEmptyInkMap, count)) return;
  auto* t = a.Record<ChannelTable>();
  if (t == nullptr) return;
  t->count = static_cast<uint16_t>(count);
  t->entries = a.Array<ChannelEntry>(count, 0);
  // The null test in the condition skips the loop if the array could not be had.
  for (uint32_t i = 0; t->entries != nullptr && i < count; ++i) {
    ChannelEntry& e = t->entries[i];
    e.pitch = 1;
    e.channel_nozzles = NozzleCount(d);
    e.channel_flag = 1;
    e.channel_flag_2 = 1;
    e.row_count = 1;
    e.row_list = One<uint16_t>(a);
    // Leaving here drops the whole table, including channels already filled, because the record is
    // not yet assigned.
    if (e.row_list == nullptr) return;
    e.row_list[0] = static_cast<uint16_t>(i);
  }
  record = t;
}

// A fixed set of eight values, copied by position, so their order matters.
void DefaultWeaveOptions(ItemReader& a, const DefaultsRecord&, void*& record) {
  auto* o = a.Record<WeaveOptionRecord>();
  if (o == nullptr) return;
  const uint8_t options[8] = {1, 2, 0, 1, 0, 1, 0, 1};
  for (int i = 0; i < 8; ++i) o->option[i] = options[i];
  record = o;
}

// No field is set here, and a null result goes straight into the record.
void DefaultOffsets(ItemReader& a, const DefaultsRecord&, void*& record) { record = a.Record<OffsetRecord>(); }

void DefaultLineBuffer(ItemReader& a, const DefaultsRecord& d, void*& record) {
  auto* b = a.Record<LineBufferRecord>();
  if (b == nullptr) return;
  // The buffer is as many lines deep as there are nozzles, 16 by default.
  b->buffer_lines = NozzleCount(d);
  b->line_limit = -1;
  record = b;
}

// Slot i is tied to ink i, so the table is as long as the ink map.
void DefaultLineSlots(ItemReader& a, const DefaultsRecord& d, void*& record) {
  uint32_t count = 0;
  if (!InkCount(a, d, itemcode::kLineSlotsNoInkMap, itemcode::kLineSlotsEmptyInkMap, count)) return;
  auto* t = a.Record<LineSlotTable>();
  if (t == nullptr) return;
  t->count = static_cast<uint16_t>(count);
  t->entries = a.Array<LineSlot>(count, 0);
  for (uint32_t i = 0; t->entries != nullptr && i < count; ++i) t->entries[i].slot_ink = static_cast<int32_t>(i);
  record = t;
}

// One row per ink, each with one block spanning all its nozzles, from 0 to the count less one. Row
// i uses i for its code, parameter and channel indexes, which stays within the lists CodesDefault
// builds from the same map.
void DefaultNozzleRows(ItemReader& a, const DefaultsRecord& d, void*& record) {
  uint32_t count = 0;
  if (!InkCount(a, d, itemcode::kNozzleRowsNoInkMap, itemcode::kNozzleRowsEmptyInkMap, count)) return;
  auto* t = a.Record<NozzleRowTable>();
  if (t == nullptr) return;
  t->row_count = static_cast<uint16_t>(count);
  t->channel_entry_count = 1;
  t->rows = a.Array<NozzleRow>(count, 0);
  for (uint32_t i = 0; t->rows != nullptr && i < count; ++i) {
    // Narrowed once for all the fields below; InkCount has already bounded it.
    const auto index = static_cast<uint16_t>(i);
    NozzleRow& row = t->rows[i];
    row.block_count = 1;
    row.blocks = One<NozzleBlock>(a);
    if (row.blocks == nullptr) return;
    *row.blocks = NozzleBlock{index, index, 0, NozzleCount(d) - 1, 0, 1, index, 0, index};
    row.row_code_index = index;
    row.row_param_index = index;
    row.row_channel = index;
    row.row_pitch = 1;
  }
  record = t;
}

void DefaultMappedCodes(ItemReader& a, const DefaultsRecord& d, void*& record) {
  CodesDefault(a, d, record, itemcode::kMappedCodesNoInkMap, itemcode::kEmptyInkMap, itemcode::kMappedCodesNoCodes);
}
void DefaultRowCodes(ItemReader& a, const DefaultsRecord& d, void*& record) {
  CodesDefault(a, d, record, itemcode::kRowCodesNoInkMap, itemcode::kRowCodesEmptyInkMap, itemcode::kRowCodesNoCodes);
}
void DefaultRowParams(ItemReader& a, const DefaultsRecord& d, void*& record) {
  CodesDefault(a, d, record, itemcode::kRowParamsNoInkMap, itemcode::kRowParamsEmptyInkMap, itemcode::kRowParamsNoCodes);
}
void DefaultChannelCodes(ItemReader& a, const DefaultsRecord& d, void*& record) {
  CodesDefault(a, d, record, itemcode::kChannelCodesNoInkMap, itemcode::kChannelCodesEmptyInkMap, itemcode::kChannelCodesNoCodes);
}

// A single type however many inks there are, with the same nozzle range as the blocks in
// DefaultNozzleRows.
void DefaultNozzleRowTypes(ItemReader& a, const DefaultsRecord& d, void*& record) {
  auto* t = a.Record<NozzleRowTypeTable>();
  if (t == nullptr) return;
  t->count = 1;
  t->entries = One<NozzleRowType>(a);
  if (t->entries == nullptr) return;
  *t->entries = NozzleRowType{NozzleCount(d), kDefaultResolution, 0, NozzleCount(d) - 1};
  record = t;
}

void DefaultCommandForm(ItemReader& a, const DefaultsRecord& d, void*& record) {
  const uint8_t form = d.hasForm ? d.form : 0;
  // Only 0 and 1 are accepted, and an absent form counts as 0.
  if (!Require(a, form <= 1, itemcode::kDefaultForm)) return;
  auto* f = a.Record<CommandFormRecord>();
  if (f == nullptr) return;
  f->esc_i_form = form;
  f->base_resolution = 14400;
  record = f;
}

void DefaultPositionOption(ItemReader& a, const DefaultsRecord& d, void*& record) {
  auto* p = a.Record<PositionOptionRecord>();
  if (p == nullptr) return;
  // A supplied position of 0 turns the option off and any other value turns it on. With none
  // supplied it is on, at position -3.
  p->position_enable = d.hasPosition ? (d.position != 0 ? 1 : 0) : 1;
  p->position = d.hasPosition ? d.position : -3;
  p->position_step = d.hasPositionStep ? static_cast<uint8_t>(d.positionStep) : 1;
  record = p;
}

// Builds an identity map: with three inks, both index arrays hold 0, 1, 2. They line up with the
// channels of DefaultChannels and the codes of DefaultMappedCodes, which are laid out in the same
// ink order.
void DefaultInkMap(ItemReader& a, const DefaultsRecord& d, void*& record) {
  uint32_t count = 0;
  if (!InkCount(a, d, itemcode::kInkMapNoInkMap, itemcode::kEmptyInkMap, count)) return;
  auto* m = a.Record<InkMapTable>();
  if (m == nullptr) return;
  m->count = static_cast<uint16_t>(count);
  m->channel_index = a.Array<uint16_t>(count, 0);
  m->code_index = a.Array<uint16_t>(count, 0);
  for (uint32_t i = 0; m->code_index != nullptr && i < count; ++i) {
    m->channel_index[i] = m->code_index[i] = static_cast<uint16_t>(i);
  }
  record = m;
}

// Two records are linked, and the outer one is handed over only once its payload and flag byte
// exist. The length of 1 must match the one byte allocated.
void DefaultChannelFlags(ItemReader& a, const DefaultsRecord&, void*& record) {
  auto* f = a.Record<ChannelFlagList>();
  if (f == nullptr) return;
  f->enable = 1;
  f->payload = a.Record<ChannelFlags>();
  if (f->payload == nullptr) return;
  f->payload->length = 1;
  f->payload->flags = One<uint8_t>(a);
  if (f->payload->flags == nullptr) return;
  f->payload->flags[0] = 1;
  record = f;
}

void DefaultHeadPositions(ItemReader& a, const DefaultsRecord& d, void*& record) {
  uint32_t count = 0;
  if (!InkCount(a, d, itemcode::kHeadPositionsNoInkMap, itemcode::kHeadPositionsEmptyInkMap, count)) return;
  // The count is stored as int16_t, so the limit here is 32767, tighter than the one in InkCount.
  // The codes must be present although none is copied, and either failure reports the same code.
  if (!Require(a, d.inkMap->mappedCodes != nullptr && count <= 0x7FFF, itemcode::kHeadPositionsNoCodes)) return;
  auto* h = a.Record<HeadPositionTable>();
  if (h == nullptr) return;
  h->channel_count = static_cast<int16_t>(count);
  h->head_position_count = 1;
  h->position_resolution_1 = h->position_resolution_2 = kDefaultResolution;
  h->start_position = a.Array<int32_t>(count, 0);
  h->start_value_2 = a.Array<int32_t>(count, 0);
  h->matrix_offset = a.Array<uint16_t>(count, 0);
  // One row and one position make a matrix of a single cell, whatever the number of channels.
  h->matrix_rows = 1;
  h->position_matrix = One<int32_t>(a);
  h->channel_value_a = a.Array<uint16_t>(count, 0);
  h->channel_code_index = a.Array<uint16_t>(count, 0);
  h->channel_param_index = a.Array<uint16_t>(count, 0);
  // Code and parameter indexes follow the channel number, as in the nozzle rows.
  for (uint32_t i = 0; h->channel_param_index != nullptr && i < count; ++i) {
    h->channel_code_index[i] = h->channel_param_index[i] = static_cast<uint16_t>(i);
  }
  record = h;
}

} // namespace weave
