// Shared sub-records (periodic maps, conditions, optional values, range pairs) and the items
// that steer the weave logic: weave options, pass rules and the transform option.
#include "ItemTable.h"
#include "WeaveCodes.h"

namespace weave {
namespace {


void ReadPeriodicMap(ItemReader& r, PeriodicMap& map, bool negativeHalf) {
  // Without From(3) the blob has no mode byte here, and reading one anyway would shift the fields
  // behind it by a byte. map_mode then keeps the value the record already had.
  if (r.From(3)) {
    map.map_mode = r.U8();
    if (!Require(r, map.map_mode <= 1, negativeHalf ? itemcode::kPeriodicModeNegative : itemcode::kPeriodicModePositive)) return;
  }
  if (map.map_mode == 1) {
    map.map_constant = r.I32();
    return;
  }
  map.map_period = r.I32();
  if (!Require(r, map.map_period > 0, negativeHalf ? itemcode::kPeriodicPeriodNegative : itemcode::kPeriodicPeriodPositive)) return;
  map.map_step = r.I32();
  map.map_count = r.I32();
  // The check must come before the casts below, because a count of -1 turned into size_t would ask
  // for an enormous list. With a count of 3, three keys are read first and then three values, not
  // interleaved pairs.
  if (!Require(r, map.map_count > 0, negativeHalf ? itemcode::kPeriodicCountNegative : itemcode::kPeriodicCountPositive)) return;
  map.map_keys = r.I32List(static_cast<size_t>(map.map_count));
  map.map_values = r.I32List(static_cast<size_t>(map.map_count));
}

// 12 is the encoded size of one pair: ReadRangePair takes two U8 and an I32, twice. A null array
// skips the loop, so callers need no check of their own.
void ReadRangePairs(ItemReader& r, RangePair*& pairs, uint16_t count) {
  pairs = r.Array<RangePair>(count, 12);
  for (uint16_t i = 0; pairs != nullptr && i < count; ++i) ReadRangePair(r, pairs[i]);
}

// The struct behind the untyped record field depends on rec_type, so this switch and the code that
// casts the pointer back must agree on the types.
void ReadConditionRecord(ItemReader& r, ConditionRecord& rec) {
  rec.rec_type = r.U8();
  rec.rec_value = r.U8();
  // Stops before the dispatch, so the outcome of a failed read is not taken for a real type such
  // as 0.
  if (r.Failed()) return;
  switch (rec.rec_type) {
    case 0: {
      auto* v = r.Record<ConditionValues>();
      rec.record = v;
      if (v == nullptr) return;
      v->value_1 = r.U8();
      v->value_2 = r.U16();
      break;
    }
    case 1: {
      auto* v = r.Record<ConditionRanges1>();
      rec.record = v;
      if (v == nullptr) return;
      v->count = r.U16();
      // A zero count is legal here, unlike in types 2 and 3, and ends the record. Otherwise one
      // pair precedes the array: a count of 2 means 1 + 2 = 3 pairs, or 36 bytes.
      if (v->count != 0) {
        ReadRangePair(r, v->single);
        ReadRangePairs(r, v->pairs, v->count);
      }
      break;
    }
    case 2: {
      auto* v = r.Record<ConditionRanges2>();
      rec.record = v;
      if (v == nullptr) return;
      v->count = r.U16();
      if (!Require(r, v->count != 0, itemcode::kConditionRanges2Count)) return;
      ReadRangePairs(r, v->pairs, v->count);
      break;
    }
    case 3: {
      auto* v = r.Record<ConditionRanges3>();
      rec.record = v;
      if (v == nullptr) return;
      v->selector = r.U8();
      if (!Require(r, v->selector <= 2, itemcode::kConditionRecordSelector)) return;
      if (v->selector != 0) v->byte = r.ByteList(1);
      v->count = r.U16();
      if (!Require(r, v->count != 0, itemcode::kConditionRanges3Count)) return;
      ReadRangePairs(r, v->pairs, v->count);
      break;
    }
    // Type 4 is complete after its two leading bytes, which matches the minimum entry size of 2
    // that ReadConditionRecordList passes.
    case 4: break;
    default: r.Fail(itemcode::kConditionRecordType); break;
  }
}

void ReadOptionRule(ItemReader& r, OptionRule& rule) {
  rule.rule_id = r.U16();
  ReadConditionList(r, rule.conditions);
  ReadConditionRecordList(r, rule.records);
  rule.reserved = r.U8();
  if (!Require(r, rule.reserved == 0, itemcode::kOptionRuleReserved)) return;
  rule.rule_flag = r.U8();
  ReadOptionalValue(r, rule.value_1);
  rule.rule_has_index = r.U8();
  if (!Require(r, rule.rule_has_index <= 1, itemcode::kOptionRuleRuleHasIndex)) return;
  if (rule.rule_has_index == 1) {
    rule.index_value = r.U8();
    rule.index = r.U16();
  }
  ReadOptionalValue(r, rule.value_2);
}

// The smallest case takes 8 bytes, the size ParseWeaveOptions passes to ReadList: two empty lists
// at 2 each, two single bytes and the 2-byte value.
void ReadOptionCase(ItemReader& r, OptionCase& oc) {
  ReadConditionList(r, oc.conditions);
  ReadConditionRecordList(r, oc.records);
  oc.case_has_values = r.U8();
  if (!Require(r, oc.case_has_values <= 1, itemcode::kOptionCaseCaseHasValues)) return;
  if (oc.case_has_values == 1) {
    ReadOptionalValue(r, oc.value_1);
    ReadOptionalValue(r, oc.value_2);
  }
  oc.case_flag = r.U8();
  oc.case_value = r.U16();
}

// Reads a U16 count, gets an array for it and calls readOne per entry in blob order. minBytes is a
// floor, not the real entry size, since entries vary in length. The loop ends at the first
// failure, so later entries stay unread.
template <typename T, typename ReadOne>
void ReadList(ItemReader& r, CountedList<T>& list, size_t minBytes, ReadOne readOne) {
  list.count = r.U16();
  list.entries = r.Array<T>(list.count, minBytes);
  for (uint16_t i = 0; list.entries != nullptr && i < list.count && !r.Failed(); ++i) readOne(r, list.entries[i]);
}

// The caller supplies the code for an empty set, so PassRuleB can report which of its two sets was
// refused. The flag bytes gate nothing: both I32 values are read whatever the flags hold.
void ReadRuleValueSet(ItemReader& r, RuleValueSet& set, uint32_t emptyCode) {
  set.set_kind = r.U8();
  set.count = r.U16();
  if (!Require(r, set.count != 0, emptyCode)) return;
  set.set_values = r.I32List(set.count);
  set.set_flag_1 = r.U8();
  set.set_value_1 = r.I32();
  set.set_flag_2 = r.U8();
  set.set_value_2 = r.I32();
}

// Works down from entries to nodes to cells, then reads two optional parts. Null comes back only
// when no record was obtained. After a refused value the partly filled table is returned, so a
// failure shows in the reader's state, not in the pointer.
TransformTable* ReadTransformTable(ItemReader& r) {
  auto* t = r.Record<TransformTable>();
  if (t == nullptr) return nullptr;
  t->entry_count = r.U16();
  if (!Require(r, t->entry_count != 0, itemcode::kTransformTableEntryCount)) return t;
  t->table_width = r.U8();
  if (!Require(r, t->table_width != 0, itemcode::kTransformTableTableWidth)) return t;
  t->entries = r.Array<TransformEntry>(t->entry_count, 5);
  for (uint16_t i = 0; t->entries != nullptr && i < t->entry_count && !r.Failed(); ++i) {
    TransformEntry& e = t->entries[i];
    e.entry_rows = r.U8();
    if (!Require(r, e.entry_rows >= 2, itemcode::kTransformTableEntryRows)) return t;
    e.node_count = r.U16();
    if (!Require(r, e.node_count != 0, itemcode::kTransformTableNodeCount)) return t;
    e.cell_count = r.U16();
    if (!Require(r, e.cell_count != 0, itemcode::kTransformTableCellCount)) return t;
    // A cell is a U16 key plus table_width U16 values. At a width of 4 that is 2 + 8 = 10 bytes,
    // so a node with 3 cells takes 6 + 30 = 36.
    const uint64_t cellBytes = 2 + 2 * uint64_t{t->table_width};
    e.nodes = r.Array<TransformNode>(e.node_count, 6 + cellBytes * e.cell_count);
    for (uint16_t n = 0; e.nodes != nullptr && n < e.node_count && !r.Failed(); ++n) {
      TransformNode& node = e.nodes[n];
      node.node_key = r.I32();
      node.node_value = r.U16();
      node.cells = r.Array<TransformCell>(e.cell_count, cellBytes);
      for (uint16_t k = 0; node.cells != nullptr && k < e.cell_count && !r.Failed(); ++k) {
        node.cells[k].cell_key = r.U16();
        node.cells[k].values = r.U16List(t->table_width);
      }
    }
    e.tail_count = r.U16();
    if (!Require(r, e.tail_count != 0, itemcode::kTransformTableTailCount)) return t;
    // The tail is one flat list: 2 rows with a tail count of 5 give 10 values.
    e.tail_values = r.U16List(uint64_t{e.entry_rows} * e.tail_count);
  }
  // A failed read can end the loops above without a return, so it is caught here before the
  // optional parts are read.
  if (r.Failed()) return t;
  t->has_limit = r.U8();
  if (!Require(r, t->has_limit <= 1, itemcode::kTransformTableFlag)) return t;
  if (t->has_limit == 1) t->limit_value = r.U16();
  t->has_groups = r.U8();
  if (!Require(r, t->has_groups <= 1, itemcode::kTransformTableFlag) || t->has_groups == 0) return t;
  t->group_count = r.U16();
  if (!Require(r, t->group_count != 0, itemcode::kTransformTableGroupCount)) return t;
  t->groups = r.Array<TransformGroup>(t->group_count, 2);
  for (uint16_t g = 0; t->groups != nullptr && g < t->group_count && !r.Failed(); ++g) {
    TransformGroup& group = t->groups[g];
    group.count = r.U16();
    group.entries = r.Array<TransformGroupValue>(group.count, 3);
    for (uint16_t k = 0; group.entries != nullptr && k < group.count; ++k) {
      group.entries[k].zero = r.U8();
      if (!Require(r, group.entries[k].zero == 0, itemcode::kTransformGroupZero)) return t;
      group.entries[k].value = r.U16();
    }
  }
  return t;
}

// Kinds 0 and 1 end after the kind byte and 2 adds a table. Kind 3 puts a value and an index in
// front of that table, then falls through to share its read.
void ReadTransformSpec(ItemReader& r, TransformSpec& transform) {
  transform.spec_kind = r.U8();
  switch (transform.spec_kind) {
    case 0:
    case 1: break;
    case 3:
      transform.spec_value = r.U8();
      transform.spec_index = r.U16();
      [[fallthrough]];
    case 2: transform.table = ReadTransformTable(r); break;
    default: r.Fail(itemcode::kTransformSpecKind); break;
  }
}

} // namespace

// The length depends on the content: a count of 1 takes 2 bytes, a count of 3 with flag 0 takes 3,
// and with a nonzero flag 5. Fields that are not read keep their earlier contents.
void ReadListHeader(ItemReader& r, ListHeader& header) {
  header.count = r.U16();
  if (header.count > 1) {
    header.flag = r.U8();
    if (header.flag != 0) header.value = r.U16();
  }
}

void ReadOptionalValue(ItemReader& r, OptionalValue& value) {
  value.present = r.U8();
  if (value.present != 0) {
    value.opt_kind = r.U8();
    value.opt_value = r.I32();
  }
}

void ReadRangePair(ItemReader& r, RangePair& pair) {
  pair.first_kind = r.U8();
  pair.first_mode = r.U8();
  pair.first_value = r.I32();
  pair.second_kind = r.U8();
  pair.second_mode = r.U8();
  pair.second_value = r.I32();
}

void ReadPeriodicMapList(ItemReader& r, PeriodicMapList& list) {
  ReadList(r, list, 2, [](ItemReader& reader, PeriodicMapPair& pair) {
    ReadPeriodicMap(reader, pair.positive, false);
    ReadPeriodicMap(reader, pair.negative, true);
  });
}

// Type 0 is complete after one byte, hence the minimum size of 1. An unknown type fails the
// reader: entries carry no length, so the start of the next one could not be found.
void ReadConditionList(ItemReader& r, ConditionList& list) {
  ReadList(r, list, 1, [](ItemReader& reader, Condition& cond) {
    cond.type = reader.U8();
    if (reader.Failed()) return;
    if (cond.type == 1) {
      auto* v = reader.Record<OptionalValue>();
      cond.record = v;
      if (v != nullptr) ReadOptionalValue(reader, *v);
    } else if (cond.type == 2) {
      auto* v = reader.Record<ConditionIndex>();
      cond.record = v;
      if (v != nullptr) {
        v->cond_value = reader.U8();
        v->cond_index = reader.U16();
      }
    } else if (cond.type != 0) {
      reader.Fail(itemcode::kConditionType);
    }
  });
}

void ReadConditionRecordList(ItemReader& r, ConditionRecordList& list) {
  ReadList(r, list, 2, ReadConditionRecord);
}

void ParseWeaveOptions(ItemReader& r, ResourceContext& c) {
  auto* o = BeginRecord<WeaveOptionRecord>(r, c, kItemWeaveOptions);
  if (o == nullptr) return;
  // Blobs without From(2) lack the first option byte, so it becomes 1. The loop starts at index 1
  // for the seven bytes that both forms have.
  o->option[0] = r.From(2) ? r.U8() : 1;
  for (int i = 1; i < 8; ++i) o->option[i] = r.U8();
  o->value_count = r.U16();
  o->option_values = r.I32List(o->value_count);
  // In the older form the item ends with the option values. The five lists below are then not read
  // at all.
  if (!r.From(2) || r.Failed()) return;
  ReadList(r, o->rules, 10, ReadOptionRule);
  ReadPeriodicMapList(r, o->rule_maps);
  ReadList(r, o->cases_1, 8, ReadOptionCase);
  ReadList(r, o->cases_2, 8, ReadOptionCase);
  ReadPeriodicMapList(r, o->maps);
}

void ParsePassRuleA(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<PassRuleA>(r, c, kItemPassRuleA);
  if (p == nullptr) return;
  ReadRuleValueSet(r, p->set, itemcode::kPassRuleASetEmpty);
  p->count = r.U16();
  if (!Require(r, p->count != 0, itemcode::kPassRuleACount)) return;
  p->values = r.I32List(p->count);
}

void ParsePassRuleB(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<PassRuleB>(r, c, kItemPassRuleB);
  if (p == nullptr) return;
  ReadRuleValueSet(r, p->first, itemcode::kPassRuleBFirstEmpty);
  ReadRuleValueSet(r, p->second, itemcode::kPassRuleBSecondEmpty);
}

void ParsePassRuleC(ItemReader& r, ResourceContext& c) {
  auto* p = BeginGated<PassRuleC>(r, c, kItemPassRuleC);
  if (p == nullptr) return;
  p->rule_value_1 = r.U16();
  if (!Require(r, p->rule_value_1 != 0, itemcode::kPassRuleCRuleValue1)) return;
  p->rule_value_2 = r.U16();
  Require(r, p->rule_value_2 != 0, itemcode::kPassRuleCRuleValue2);
}

void ParsePassRuleTable(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<PassRuleTable>(r, c, kItemPassRuleTable);
  if (t == nullptr) return;
  t->present = r.U8();
  if (t->present == 0 || r.Failed()) return;
  t->count = r.U16();
  if (!Require(r, t->count != 0, itemcode::kPassRuleTableCount)) return;
  t->entries = r.Array<PassRuleEntry>(t->count, 8);
  for (uint16_t i = 0; t->entries != nullptr && i < t->count && !r.Failed(); ++i) {
    PassRuleEntry& e = t->entries[i];
    e.type = r.U8();
    // Entries carry no overall length, so one of another type could not be skipped; the whole item
    // is refused instead.
    if (!Require(r, e.type == 0, itemcode::kPassRuleTableType)) return;
    e.record = r.Record<PassRuleRecord>();
    if (e.record == nullptr) return;
    e.record->record_type = r.U8();
    if (!Require(r, e.record->record_type == 1, itemcode::kPassRuleTableRecordType)) return;
    e.record->values = r.Record<PassRuleValues>();
    if (e.record->values == nullptr) return;
    PassRuleValues& v = *e.record->values;
    v.table_kind = r.U8();
    v.count = r.U32();
    v.values = r.I32List(v.count);
  }
}

void ParseTransformOption(ItemReader& r, ResourceContext& c) {
  auto* t = BeginGated<TransformOption>(r, c, kItemTransformOption);
  if (t == nullptr) return;
  t->has_transform_size = r.U8();
  if (!Require(r, t->has_transform_size <= 1, itemcode::kTransformOptionHasTransformSize)) return;
  if (t->has_transform_size == 1) {
    t->transform_size = r.I16();
    // Only 0 is refused. The size is signed, and negative values are accepted.
    if (!Require(r, t->transform_size != 0, itemcode::kTransformOptionTransformSize)) return;
  }
  ReadTransformSpec(r, t->first);
  ReadTransformSpec(r, t->second);
  ReadPeriodicMapList(r, t->maps);
}

} // namespace weave
