// Items that are single records or flat lists: print mode, offsets, line buffer, code lists,
// row types, command form, position option, ink maps, flags and the value gates.
#include "ItemTable.h"
#include "WeaveCodes.h"

namespace weave {
namespace {


// These parse steps turn one stream item into one record, reading fields in stream order, so
// moving a read shifts what later fields get. A step opens its record through BeginRecord or
// BeginGated and gives its range tests to Require, which leaves the item's own code in the reader;
// the step then returns with the remaining fields unread. Code lists and ink maps share helpers
// that take the kind and the code for an empty list. Block selection also compares its entries
// with the engine's common record and raises two size floors in the context, one of which the mask
// data table uses when it grows.
void ParseCodeList(ItemReader& r, ResourceContext& c, int32_t kind, uint32_t emptyCode) {
  auto* list = BeginRecord<CodeList>(r, c, kind);
  if (list == nullptr) return;
  list->count = r.U16();
  if (!Require(r, list->count != 0, emptyCode)) return;
  list->entries = r.I32List(list->count);
}

// The stream holds the whole channel list first and the code list after it. Both have count
// entries, so position i in one goes with position i in the other.
void ParseInkMapKind(ItemReader& r, ResourceContext& c, int32_t kind, uint32_t emptyCode) {
  auto* map = BeginRecord<InkMapTable>(r, c, kind);
  if (map == nullptr) return;
  map->count = r.U16();
  if (!Require(r, map->count >= 1, emptyCode)) return;
  map->channel_index = r.U16List(map->count);
  map->code_index = r.U16List(map->count);
}

void ParseByteItem(ItemReader& r, ResourceContext& c, int32_t kind) {
  auto* item = BeginRecord<ByteItem>(r, c, kind);
  if (item != nullptr) item->value = r.U8();
}

} // namespace

// The item is refused at the first tested field below 1, with a code for that field; dot_size,
// extra and the head list are taken as read. DeriveHeadPositions later copies resolution_1 and
// resolution_2 into a table whose own parser also demands at least 1.
void ParsePrintMode(ItemReader& r, ResourceContext& c) {
  auto* p = BeginRecord<PrintModeRecord>(r, c, kItemPrintMode);
  if (p == nullptr) return;
  p->resolution_1 = r.I32();
  if (!Require(r, p->resolution_1 >= 1, itemcode::kPrintModeResolution1)) return;
  p->resolution_2 = r.I32();
  if (!Require(r, p->resolution_2 >= 1, itemcode::kPrintModeResolution2)) return;
  // Older streams have no bytes for this field; reading it there would take the first four bytes
  // of x_resolution instead.
  if (r.From(2)) {
    p->resolution_3 = r.I32();
    if (!Require(r, p->resolution_3 >= 1, itemcode::kPrintModeResolution3)) return;
  } else {
    p->resolution_3 = p->resolution_1;
  }
  p->x_resolution = r.I32();
  if (!Require(r, p->x_resolution >= 1, itemcode::kPrintModeXResolution)) return;
  p->y_resolution = r.I32();
  if (!Require(r, p->y_resolution >= 1, itemcode::kPrintModeYResolution)) return;
  p->resolution_6 = r.I32();
  if (!Require(r, p->resolution_6 >= 1, itemcode::kPrintModeResolution6)) return;
  p->pass_value = r.I16();
  if (!Require(r, p->pass_value >= 1, itemcode::kPrintModePassValue)) return;
  p->bit_length = r.I8();
  if (!Require(r, p->bit_length >= 1, itemcode::kPrintModeBitLength)) return;
  p->dot_size = r.U8();
  // Set before the version test, so a stream without a step value still ends with the lowest value
  // the test below accepts.
  p->step_value = 1;
  if (r.From(3)) {
    p->step_value = r.I16();
    if (!Require(r, p->step_value >= 1, itemcode::kPrintModeStepValue)) return;
  }
  p->mode_value = r.I32();
  if (!Require(r, p->mode_value >= 1, itemcode::kPrintModeModeValue)) return;
  for (int32_t& extra : p->extra) extra = r.I32();
  p->head_count = r.U16();
  p->head_list = r.U16List(p->head_count);
}

// The first two offsets may be negative, the last two may not. The final Require's result is
// unused because nothing follows it; the error stays in the reader.
void ParseOffsets(ItemReader& r, ResourceContext& c) {
  auto* o = BeginRecord<OffsetRecord>(r, c, kItemOffsets);
  if (o == nullptr) return;
  o->offset_1 = r.I32();
  o->offset_2 = r.I32();
  o->offset_3 = r.I32();
  if (!Require(r, o->offset_3 >= 0, itemcode::kOffsetsOffset3)) return;
  o->offset_4 = r.I32();
  Require(r, o->offset_4 >= 0, itemcode::kOffsetsOffset4);
}

void ParseLineBuffer(ItemReader& r, ResourceContext& c) {
  auto* b = BeginRecord<LineBufferRecord>(r, c, kItemLineBuffer);
  if (b == nullptr) return;
  b->buffer_lines = r.I32();
  if (!Require(r, b->buffer_lines > 0, itemcode::kLineBufferBufferLines)) return;
  b->line_limit = r.I32();
  // The lowest limit taken is -1, so -1 and 0 pass and -2 fails.
  if (!Require(r, b->line_limit >= -1, itemcode::kLineBufferLineLimit)) return;
  b->line_value = r.I32();
  if (r.From(2)) b->line_flag = r.U8();
}

void ParseLineSlots(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<LineSlotTable>(r, c, kItemLineSlots);
  if (t == nullptr) return;
  t->count = r.U16();
  if (!Require(r, t->count >= 1, itemcode::kLineSlotsCount)) return;
  // An entry takes 6 stream bytes, 4 for slot_ink and 2 for slot_layer. This can differ from
  // sizeof(LineSlot) because of padding, and must follow any change to the reads below.
  t->entries = r.Array<LineSlot>(t->count, 6);
  for (uint16_t i = 0; t->entries != nullptr && i < t->count; ++i) {
    t->entries[i].slot_ink = r.I32();
    t->entries[i].slot_layer = r.U16();
  }
}

// Six kinds share one layout; these wrappers differ in the slot they fill and the code for an
// empty list.
void ParseMappedCodes(ItemReader& r, ResourceContext& c) { ParseCodeList(r, c, kItemMappedCodes, itemcode::kMappedCodesEmpty); }
void ParseRowCodes(ItemReader& r, ResourceContext& c) { ParseCodeList(r, c, kItemRowCodes, itemcode::kRowCodesEmpty); }
void ParseRowParams(ItemReader& r, ResourceContext& c) { ParseCodeList(r, c, kItemRowParams, itemcode::kRowParamsEmpty); }
void ParseChannelCodes(ItemReader& r, ResourceContext& c) { ParseCodeList(r, c, kItemChannelCodes, itemcode::kChannelCodesEmpty); }
void ParseMappedCodes2(ItemReader& r, ResourceContext& c) { ParseCodeList(r, c, kItemMappedCodes2, itemcode::kMappedCodes2Empty); }
void ParseChannelCodes2(ItemReader& r, ResourceContext& c) { ParseCodeList(r, c, kItemChannelCodes2, itemcode::kChannelCodes2Empty); }

void ParseNozzleRowTypes(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<NozzleRowTypeTable>(r, c, kItemNozzleRowTypes);
  if (t == nullptr) return;
  t->count = r.U16();
  if (!Require(r, t->count >= 1, itemcode::kNozzleRowTypesCount)) return;
  t->entries = r.Array<NozzleRowType>(t->count, 16);
  for (uint16_t i = 0; t->entries != nullptr && i < t->count; ++i) {
    NozzleRowType& e = t->entries[i];
    e.nozzle_count = r.I32();
    if (!Require(r, e.nozzle_count >= 1, itemcode::kNozzleRowTypesNozzleCount)) return;
    e.nozzle_density = r.I32();
    if (!Require(r, e.nozzle_density >= 1, itemcode::kNozzleRowTypesNozzleDensity)) return;
    e.first_nozzle = r.I32();
    if (!Require(r, e.first_nozzle >= 0, itemcode::kNozzleRowTypesFirstNozzle)) return;
    e.last_nozzle = r.I32();
    if (!Require(r, e.last_nozzle >= 0, itemcode::kNozzleRowTypesLastNozzle)) return;
  }
}

void ParseCommandForm(ItemReader& r, ResourceContext& c) {
  auto* f = BeginRecord<CommandFormRecord>(r, c, kItemCommandForm);
  if (f == nullptr) return;
  f->esc_i_form = r.U8();
  f->esc_m_form = r.U8();
  f->esc_m_value = r.I32();
  f->base_resolution = r.I32();
  Require(r, f->base_resolution > 0, itemcode::kCommandFormBaseResolution);
}

// The position fields are read whatever position_enable holds, unlike a gated item, which ends
// after an enable byte other than 1.
void ParsePositionOption(ItemReader& r, ResourceContext& c) {
  auto* p = BeginRecord<PositionOptionRecord>(r, c, kItemPositionOption);
  if (p == nullptr) return;
  p->position_enable = r.U8();
  p->position = r.I32();
  p->position_step = r.U8();
}

void ParseInkMap(ItemReader& r, ResourceContext& c) { ParseInkMapKind(r, c, kItemInkMap, itemcode::kInkMapEmpty); }
void ParseInkMap2(ItemReader& r, ResourceContext& c) { ParseInkMapKind(r, c, kItemInkMap2, itemcode::kInkMap2Empty); }

// A null from BeginGated means either a failure or just an enable byte other than 1. In the second
// case the item is complete without a payload and no error is set.
void ParseChannelFlags(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<ChannelFlags>(r, c, kItemChannelFlags);
  if (p == nullptr) return;
  p->length = r.U32();
  if (!Require(r, p->length != 0, itemcode::kChannelFlagsLength)) return;
  p->flags = r.ByteList(p->length);
}

void ParseValueSupport1025(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<ValueSupport1025Payload>(r, c, kItemValueSupport1025);
  if (p == nullptr) return;
  p->mode = r.U8();
  p->value = r.I32();
  if (!Require(r, p->value >= 1, itemcode::kValueSupport1025Value)) return;
  p->value_2 = r.U16();
  p->value_3 = r.U16();
  p->count = r.U16();
  if (!Require(r, p->count != 0, itemcode::kValueSupport1025Count)) return;
  // Both lists share count and lie one after the other: a count of 3 takes 6 bytes for list_1,
  // then 6 for list_2.
  p->list_1 = r.U16List(p->count);
  p->list_2 = r.U16List(p->count);
}

void ParseValueSupport1026(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<ValueSupport1026Payload>(r, c, kItemValueSupport1026);
  if (p == nullptr) return;
  p->value_1 = r.U16();
  p->value_2 = r.U16();
  p->count = r.U16();
  if (!Require(r, p->count != 0, itemcode::kValueSupport1026Count)) return;
  p->list = r.U16List(p->count);
}

void ParseValueInfo1027(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<ValueInfo1027Payload>(r, c, kItemValueInfo1027);
  if (p == nullptr) return;
  p->value = r.I32();
  if (!Require(r, p->value > 0, itemcode::kValueInfo1027Value)) return;
  // This count is 32 bits wide, where the 1025 and 1026 payloads use 16; a U16 read would start
  // the list two bytes early.
  p->count = r.U32();
  if (!Require(r, p->count != 0, itemcode::kValueInfo1027Count)) return;
  p->list = r.U16List(p->count);
}

void ParseValueSupport1029(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<int32_t>(r, c, kItemValueSupport1029);
  if (p == nullptr) return;
  *p = r.I32();
  Require(r, *p > 0, itemcode::kValueSupport1029Limit);
}

void ParseHeadTiltSupport(ItemReader& r, ResourceContext& c) { ParseByteItem(r, c, kItemHeadTiltSupport); }
void ParseValueSupport1044(ItemReader& r, ResourceContext& c) { ParseByteItem(r, c, kItemValueSupport1044); }

void ParseValueSupport1049(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<uint8_t>(r, c, kItemValueSupport1049);
  if (p != nullptr) *p = r.U8();
}

void ParseCommandInkSelection(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<CountedList<uint16_t>>(r, c, kItemCommandInkSelection);
  if (p == nullptr) return;
  p->count = r.U16();
  if (!Require(r, p->count != 0, itemcode::kCommandInkSelectionCount)) return;
  p->entries = r.U16List(p->count);
}

// ---- container items -------------------------------------------------------------------------

void ParseBlockSelection(ItemReader& r, ResourceContext& c) {
  // The whole table is read first and only then matched with the common record, which must be set
  // before this item is parsed.
  auto* t = BeginRecord<BlockSelectionTable>(r, c, kItemBlockSelection);
  if (t == nullptr) return;
  t->count = r.U16();
  // The 20 bytes are the fixed part of an entry, four 4-byte and two 2-byte fields. Triples add 12
  // bytes each, so an entry with 2 triples takes 44.
  t->entries = r.Array<BlockSelectionEntry>(t->count, 20);
  for (uint16_t i = 0; t->entries != nullptr && i < t->count; ++i) {
    BlockSelectionEntry& e = t->entries[i];
    e.unit = r.I32();
    e.paper_source = r.I32();
    e.decode_size_hint = r.U32();
    e.fourth_value = r.U32();
    e.mask_data_hint = r.U16();
    e.triple_count = r.U16();
    if (!Require(r, e.triple_count >= 1, rescode::kSelectionEmptyList)) return;
    e.triples = r.Array<SelectorTriple>(e.triple_count, 12);
    for (uint16_t k = 0; e.triples != nullptr && k < e.triple_count; ++k) {
      e.triples[k].selector_a = r.I32();
      e.triples[k].selector_b = r.I32();
      e.triples[k].selector_c = r.I32();
    }
  }
  // An empty table skips the selection, so it raises neither error below and leaves both floors as
  // they were.
  if (r.Failed() || t->count == 0) return;
  const CommonRecord& common = *c.engine->common;
  bool unitSeen = false;
  const BlockSelectionEntry* lastPair = nullptr;
  for (uint16_t i = 0; i < t->count; ++i) {
    const BlockSelectionEntry& e = t->entries[i];
    if (static_cast<uint32_t>(e.unit) != common.unit_no) continue;
    unitSeen = true;
    // There is no break, so the last match wins: with matches at positions 1 and 4, the entry at 4
    // supplies the hints.
    if (static_cast<uint32_t>(e.paper_source) == common.paper_source) lastPair = &e;
  }
  // Separate codes tell a table without this unit from one that has the unit but not the paper
  // source.
  if (!unitSeen) {
    r.Fail(rescode::kNoUnit);
    return;
  }
  if (lastPair == nullptr) {
    r.Fail(rescode::kNoPaperSource);
    return;
  }
  // The hint only presizes the decode buffer; a hint from a damaged file must not make it huge.
  const uint32_t hint = lastPair->decode_size_hint < kMaxDecodeHint ? lastPair->decode_size_hint : kMaxDecodeHint;
  // The floor can rise here but not fall: a floor of 500 stays when the clamped hint is 300.
  if (c.decodeFloor < hint) c.decodeFloor = hint;
  // AppendMaskEntry takes this floor as its smallest allocation, so the hint helps only mask data
  // parsed after this item.
  if (c.maskDataFloor < lastPair->mask_data_hint) c.maskDataFloor = lastPair->mask_data_hint;
}

// The stream carries no length for the stamp; the size of the record's array sets it, so resizing
// that array changes the format.
void ParseStamp(ItemReader& r, ResourceContext& c) {
  auto* s = BeginRecord<ResourceStamp>(r, c, kItemStamp);
  if (s != nullptr) r.Read(s->bytes, sizeof s->bytes);
}

void ParseResourceId(ItemReader& r, ResourceContext& c) {
  auto* id = BeginRecord<ResourceId>(r, c, kItemId);
  if (id != nullptr) r.Read(id->bytes, sizeof id->bytes);
}

} // namespace weave
