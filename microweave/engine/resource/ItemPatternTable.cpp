// Item 2, the weave pattern table, in its three encodings: before 2.3 every table entry a slot
// refers to is written inline where the slot uses it and appended to the pattern's shared
// tables; from 2.3 on the tables follow the passes and the slots hold indexes.
#include <limits>
#include <type_traits>

#include "ItemTable.h"
#include "WeaveCodes.h"

namespace weave {
namespace {

constexpr int kTableCount = 9; // tables 0-8 can take inline entries

// State for reading one pattern. ReadPattern makes one and hands it to each pass, so all slots of
// a pattern append to the same tables. The capacities start at 0 because no table has storage yet.
struct PatternReader {
  ItemReader& r;
  WeavePattern& pattern;
  uint16_t capacity[kTableCount] = {};
};

// Adds room for `add` entries at the end of a table and returns the first of them, or null once
// the reader has failed. Growing may move the entries, so a pointer from an earlier call must not
// be used after the next append to that table. The count goes up before the caller fills the
// entry.
template <typename T>
T* Append(PatternReader& p, CountedList<T>& table, int index, size_t add) {
  void* grown = p.r.GrowTable(table.entries, table.count, p.capacity[index], add, sizeof(T), rescode::kTableOverflow);
  if (grown == nullptr) return nullptr;
  table.entries = static_cast<T*>(grown);
  T* first = table.entries + table.count;
  table.count = static_cast<uint16_t>(table.count + add);
  return first;
}

// Before 2.2 neither the conditions nor the kind byte is written. The kind then keeps the 0 of its
// zeroed record, and the entry is read in the form of case 0.
void ReadCaseEntry(ItemReader& r, CaseEntry& e) {
  if (r.From(2)) {
    ReadConditionList(r, e.conditions);
    e.case_kind = r.U8();
  }
  switch (e.case_kind) {
    case 0:
      e.value_a = r.U8();
      e.value_b = r.U16();
      break;
    case 1:
    case 2:
      e.value_a = r.U8();
      e.value_c = r.U8();
      e.value_d = r.I32();
      break;
    case 3: ReadRangePair(r, e.range); break;
    default: r.Fail(itemcode::kCaseEntryKind); break;
  }
}

// An empty run is refused only in a stand-alone table; written inline it is accepted, and its
// values stay null.
void ReadRunEntry(ItemReader& r, RunEntry& e, bool standAlone) {
  ReadListHeader(r, e.header);
  if (standAlone && !Require(r, e.header.count != 0, itemcode::kRunEntryCount)) return;
  e.values = r.I32List(e.header.count);
}

void ReadMarkEntry(ItemReader& r, MarkEntry& e) {
  if (r.From(2)) {
    e.tag_count = r.U16();
    e.tags = r.Array<MarkTag>(e.tag_count, 3);
    for (uint16_t i = 0; e.tags != nullptr && i < e.tag_count && !r.Failed(); ++i) {
      MarkTag& t = e.tags[i];
      t.tag_kind = r.U8();
      if (t.tag_kind == 2) {
        t.value_a = r.U8();
        t.value_b = r.U16();
      } else if (t.tag_kind == 3 || t.tag_kind == 4) {
        t.value = r.I32();
      } else {
        r.Fail(itemcode::kMarkTagKind);
      }
    }
  }
  e.mark_a = r.U8();
  e.mark_b = r.U8();
  e.mark_value = r.I32();
}

void ReadLimitEntry(ItemReader& r, LimitEntry& e) {
  if (r.From(2)) {
    e.limit_low = r.I32();
    e.limit_high = r.I32();
  } else {
    e.limit_low = 0;
    e.limit_high = std::numeric_limits<int32_t>::max();
  }
}

void ReadPairEntry(ItemReader& r, PairEntry& e) {
  ReadListHeader(r, e.header);
  e.pairs = r.Array<IntPair>(e.header.count, 8);
  for (uint16_t i = 0; e.pairs != nullptr && i < e.header.count; ++i) {
    e.pairs[i].first = r.I32();
    e.pairs[i].second = r.I32();
  }
}

void ReadLayerValue(ItemReader& r, LayerValue& v) {
  if (r.From(1)) {
    v.lv_first_present = r.U8();
    if (v.lv_first_present == 1) v.lv_first = r.I32();
    v.lv_second_present = r.U8();
    if (v.lv_second_present == 1) v.lv_second = r.I32();
  } else {
    v.lv_first = r.I32();
    v.lv_second_present = r.U8();
    // The old form has no flag for the first value, so presence is derived from the value itself:
    // 7 gives 1, and 0 gives 0.
    v.lv_first_present = v.lv_first != 0 ? 1 : 0;
  }
  v.lv_value_1 = r.I32();
  v.lv_value_2 = r.I32();
}

void ReadLayerEntry(ItemReader& r, LayerEntry& e) {
  ReadListHeader(r, e.header);
  // An entry with a count of 0 ends at its header: neither values nor a part count follow, so
  // reading on would eat into the next entry.
  if (e.header.count == 0 || r.Failed()) return;
  e.values = r.U16List(e.header.count);
  e.part_count = r.U16();
  if (!Require(r, e.part_count >= 1, itemcode::kLayerEntryPartCount)) return;
  e.parts = r.Array<LayerPart>(e.part_count, 2);
  for (uint16_t i = 0; e.parts != nullptr && i < e.part_count && !r.Failed(); ++i) {
    LayerPart& part = e.parts[i];
    ReadListHeader(r, part.header);
    if (!Require(r, part.header.count >= 1, itemcode::kLayerPartCount)) return;
    // Keys, values and layer values are three parallel lists of the same length. The floor of 10
    // for a layer value is its shortest form: two flag bytes and two 32-bit values.
    part.keys = r.U16List(part.header.count);
    part.values = r.I32List(part.header.count);
    part.layer_values = r.Array<LayerValue>(part.header.count, 10);
    for (uint16_t k = 0; part.layer_values != nullptr && k < part.header.count; ++k) {
      ReadLayerValue(r, part.layer_values[k]);
    }
  }
}

// The layout depends on what was read before. With count 1 and dual 1 there is no flag, so the
// entry takes 2 + 1 + 2 + 2 = 7 bytes. Before 2.2 dual stays 0 and no second list is read.
void ReadIndexEntry(ItemReader& r, IndexEntry& e) {
  e.count = r.U16();
  if (e.count == 0 || r.Failed()) return;
  if (r.From(2)) e.dual = r.U8();
  if (e.count > 1) {
    e.flag = r.U8();
    if (e.flag != 0) e.value = r.U16();
  }
  e.first = r.I16List(e.count);
  for (uint16_t i = 0; e.first != nullptr && i < e.count; ++i) {
    if (!Require(r, e.first[i] >= 0, itemcode::kIndexEntryFirst)) return;
  }
  if (e.dual != 1) return;
  e.second = r.I16List(e.count);
  for (uint16_t i = 0; e.second != nullptr && i < e.count; ++i) {
    if (!Require(r, e.second[i] >= 0, itemcode::kIndexEntrySecond)) return;
  }
}

// Reads one entry of table `index` (0-8) in the form both encodings share.
template <typename T>
void ReadEntry(ItemReader& r, int index, T& entry) {
  // The entry type picks the reader at compile time. A type without a branch here would compile
  // and read nothing, leaving the stream out of step.
  if constexpr (std::is_same_v<T, CaseEntry>) ReadCaseEntry(r, entry);
  else if constexpr (std::is_same_v<T, OptionalValue>) ReadOptionalValue(r, entry);
  else if constexpr (std::is_same_v<T, RunEntry>) ReadRunEntry(r, entry, false);
  else if constexpr (std::is_same_v<T, MarkEntry>) ReadMarkEntry(r, entry);
  else if constexpr (std::is_same_v<T, LimitEntry>) ReadLimitEntry(r, entry);
  else if constexpr (std::is_same_v<T, PairEntry>) ReadPairEntry(r, entry);
  else if constexpr (std::is_same_v<T, LayerEntry>) ReadLayerEntry(r, entry);
  else if constexpr (std::is_same_v<T, IndexEntry>) ReadIndexEntry(r, entry);
  (void)index;
}

// `count` references: indexes (2.3 on) or entries written inline and appended to the table.
template <typename T>
uint16_t* ReadRefs(PatternReader& p, CountedList<T>& table, int index, size_t count) {
  ItemReader& r = p.r;
  if (count == 0 || r.Failed()) return nullptr;
  // The tables these indexes point into come after the passes, so nothing can be checked yet;
  // CheckPatternRefs does it once they are read.
  if (r.From(3)) return r.U16List(count);
  auto* refs = r.Array<uint16_t>(count, 1);
  if (refs == nullptr) return nullptr;
  for (size_t i = 0; i < count && !r.Failed(); ++i) {
    // The position is taken before Append raises the count. With 4 entries in the table, three
    // inline references become 4, 5 and 6, which is why entries read this way need no later range
    // check.
    uint16_t position = table.count;
    T* entry = Append(p, table, index, 1);
    if (entry == nullptr) return refs;
    ReadEntry(r, index, *entry);
    refs[i] = position;
  }
  return refs;
}

// A failed read also gives 0, which can be a valid index, so only the reader's error tells the two
// apart.
template <typename T>
uint16_t ReadRef(PatternReader& p, CountedList<T>& table, int index) {
  uint16_t* ref = ReadRefs(p, table, index, 1);
  return ref != nullptr ? *ref : 0;
}

void ReadRefList(PatternReader& p, RefList& list, auto& table, int index) {
  list.count = p.r.U16();
  list.entries = ReadRefs(p, table, index, list.count);
}

// Reads a slot's fields in stream order. Before 2.3 the fields are the same for every list. From
// 2.3 on a slot in list 0 has no pair references, one in list 1 has no run reference, and only
// list 2 has the value references, mark_refs_a and the index references. SlotRefsInside tests the
// same split, so the two must change together.
void ReadSlot(PatternReader& p, int list, Slot& s) {
  ItemReader& r = p.r;
  WeavePattern& w = p.pattern;
  const bool modern = r.From(3);
  auto carried = [&](bool inList) { return !modern || inList; };
  s.slot_kind = r.U8();
  ReadRefList(p, s.case_refs, w.table0, 0);
  if (carried(list == 2)) s.value_ref = ReadRef(p, w.table1, 1);
  if (carried(list == 2)) {
    ReadListHeader(r, s.value_refs.header);
    s.value_refs.refs = ReadRefs(p, w.table2, 2, s.value_refs.header.count);
  }
  if (carried(list == 0 || list == 2)) s.run_ref = ReadRef(p, w.table3, 3);
  if (carried(list == 2)) ReadRefList(p, s.mark_refs_a, w.table4, 4);
  ReadRefList(p, s.mark_refs_b, w.table4, 4);
  if (modern || r.From(2)) {
    s.limit_ref = ReadRef(p, w.table5, 5);
  } else {
    // Before 2.2 no limit is written: one open range serves every slot of the pattern.
    if (w.table5.count == 0) {
      // ReadLimitEntry takes no bytes in these formats and fills in 0 to 2147483647. Only the
      // first slot finds table 5 empty; later ones share entry 0.
      LimitEntry* open = Append(p, w.table5, 5, 1);
      if (open != nullptr) ReadLimitEntry(r, *open);
    }
    s.limit_ref = 0;
  }
  if (carried(list == 1 || list == 2)) {
    // The number of pair references is not in the stream: it is the pattern width, which
    // ReadPattern has set before any pass is read.
    s.pair_refs.count = w.pattern_width;
    s.pair_refs.entries = ReadRefs(p, w.table6, 6, w.pattern_width);
  }
  // For other kinds layer_ref stays 0 without meaning entry 0, so slot_kind has to be looked at
  // first.
  if (s.slot_kind == 2) s.layer_ref = ReadRef(p, w.table7, 7);
  if (carried(list == 2)) {
    s.index_refs.count = w.pattern_width;
    s.index_refs.entries = ReadRefs(p, w.table8, 8, w.pattern_width);
  }
}

void ReadSlotList(PatternReader& p, int list, PassSlotList& slots) {
  ItemReader& r = p.r;
  ReadListHeader(r, slots.header);
  if (!Require(r, slots.header.count >= 1, itemcode::kSlotListCount)) return;
  slots.groups = r.Array<SlotGroup>(slots.header.count, 3);
  for (uint16_t g = 0; slots.groups != nullptr && g < slots.header.count && !r.Failed(); ++g) {
    SlotGroup& group = slots.groups[g];
    group.count = r.U16();
    if (!Require(r, group.count >= 1, itemcode::kSlotGroupCount)) return;
    group.entries = r.Array<Slot>(group.count, 1);
    for (uint16_t i = 0; group.entries != nullptr && i < group.count && !r.Failed(); ++i) {
      ReadSlot(p, list, group.entries[i]);
    }
  }
}

void ReadStep(ItemReader& r, Step& s) {
  s.step_type = r.U8();
  switch (s.step_type) {
    case 1: s.step_value = r.I32(); break;
    case 2:
      s.step_code = r.U8();
      s.step_mode = r.U8();
      s.step_value = r.I32();
      s.step_index = r.U16();
      break;
    case 3:
    case 4: break;
    case 5:
      s.ext_1 = r.U8();
      s.ext_2 = r.U8();
      s.ext_3 = r.I32();
      s.ext_present = r.U8();
      if (s.ext_present != 0) {
        s.ext_4 = r.U8();
        s.ext_5 = r.I32();
      }
      break;
    default: r.Fail(itemcode::kStepType); break;
  }
}

void ReadStepSequences(ItemReader& r, PatternPass& pass) {
  // Before 2.2 the sequence count and kind are not written: the stream holds one sequence, and its
  // kind stays 0.
  pass.sequence_count = 1;
  if (r.From(2)) {
    pass.sequence_count = r.U16();
    if (!Require(r, pass.sequence_count >= 1, itemcode::kStepSequencesSequenceCount)) return;
  }
  pass.sequences = r.Array<StepSequence>(pass.sequence_count, 2);
  for (uint16_t i = 0; pass.sequences != nullptr && i < pass.sequence_count && !r.Failed(); ++i) {
    StepSequence& seq = pass.sequences[i];
    if (r.From(2)) seq.seq_kind = r.U8();
    ReadListHeader(r, seq.header);
    if (!Require(r, seq.header.count >= 1, itemcode::kStepCount)) return;
    seq.steps = r.Array<Step>(seq.header.count, 1);
    for (uint16_t k = 0; seq.steps != nullptr && k < seq.header.count && !r.Failed(); ++k) ReadStep(r, seq.steps[k]);
  }
}

void ReadPass(PatternReader& p, PatternPass& pass) {
  ItemReader& r = p.r;
  pass.pass_key = r.I32();
  ReadOptionalValue(r, pass.pass_option);
  ReadStepSequences(r, pass);
  if (r.Failed()) return;
  if (r.From(2)) {
    ReadSlotList(p, 0, pass.slot_lists[0]);
    ReadSlotList(p, 1, pass.slot_lists[1]);
  } else {
    // One list is written; it is read twice, once into each of the first two lists.
    size_t start = r.Position();
    ReadSlotList(p, 0, pass.slot_lists[0]);
    if (r.Failed()) return;
    // Seeking back works because ReadSlot takes the same fields for both lists in these formats,
    // so the second read ends at the same byte as the first. Inline entries are appended again: if
    // list 0 filled positions 0 and 1 of a table, list 1 gets 2 and 3.
    r.Seek(start);
    ReadSlotList(p, 1, pass.slot_lists[1]);
  }
  if (r.Failed()) return;
  ReadListHeader(r, pass.range_header);
  if (!Require(r, pass.range_header.count >= 1, itemcode::kRangeCount)) return;
  pass.ranges = r.Array<RangePair>(pass.range_header.count, 12);
  for (uint16_t i = 0; pass.ranges != nullptr && i < pass.range_header.count; ++i) {
    ReadRangePair(r, pass.ranges[i]);
    // The pair is read even though its value is replaced, since the cursor has to move past it.
    if (!r.From(2)) pass.ranges[i] = RangePair{8, 4, 0, 7, 7, 0};
  }
  ReadSlotList(p, 2, pass.slot_lists[2]);
  if (r.From(1)) {
    pass.mark_count = r.U16();
    pass.marks = r.Array<PassMark>(pass.mark_count, 3);
    for (uint16_t i = 0; pass.marks != nullptr && i < pass.mark_count; ++i) {
      pass.marks[i].mark_kind = r.U8();
      pass.marks[i].mark_value = r.U16();
    }
  }
}

// An emptyCode of 0 means the table may be empty; otherwise a count of 0 fails with that code.
template <typename T>
void ReadStandAloneTable(ItemReader& r, CountedList<T>& table, int index, uint32_t emptyCode, size_t minBytes) {
  table.count = r.U16();
  if (emptyCode != 0 && !Require(r, table.count != 0, emptyCode)) return;
  table.entries = r.Array<T>(table.count, minBytes);
  for (uint16_t i = 0; table.entries != nullptr && i < table.count && !r.Failed(); ++i) {
    if constexpr (std::is_same_v<T, RunEntry>) ReadRunEntry(r, table.entries[i], true);
    else ReadEntry(r, index, table.entries[i]);
  }
}

// From 2.3 on slots hold indexes; every one must name an entry of its table.
bool RefsInside(const RefList& list, uint16_t count) {
  for (uint16_t i = 0; i < list.count; ++i) {
    if (list.entries[i] >= count) return false;
  }
  return true;
}

// Tests only the fields ReadSlot reads for this list. A field that was not read is 0, and testing
// it could refuse a good slot, for instance a layer_ref of 0 while table 7 is empty.
bool SlotRefsInside(const WeavePattern& w, int list, const Slot& s) {
  bool inside = RefsInside(s.case_refs, w.table0.count) && RefsInside(s.mark_refs_b, w.table4.count) &&
                s.limit_ref < w.table5.count;
  if (list == 2) {
    inside = inside && s.value_ref < w.table1.count && RefsInside(s.mark_refs_a, w.table4.count) &&
             RefsInside(s.index_refs, w.table8.count);
    for (uint16_t i = 0; i < s.value_refs.header.count; ++i) inside = inside && s.value_refs.refs[i] < w.table2.count;
  }
  if (list != 1) inside = inside && s.run_ref < w.table3.count;
  if (list != 0) inside = inside && RefsInside(s.pair_refs, w.table6.count);
  if (s.slot_kind == 2) inside = inside && s.layer_ref < w.table7.count;
  return inside;
}

// Follows slot lists, groups and entries without null tests. That holds only because ReadPattern
// calls it with no failure recorded: after a failure a count can be set while its pointer is still
// null.
void CheckPatternRefs(ItemReader& r, const WeavePattern& w) {
  for (uint16_t p = 0; p < w.pass_count; ++p) {
    for (int list = 0; list < 3; ++list) {
      const PassSlotList& slots = w.passes[p].slot_lists[list];
      for (uint16_t g = 0; g < slots.header.count; ++g) {
        for (uint16_t i = 0; i < slots.groups[g].count; ++i) {
          if (!Require(r, SlotRefsInside(w, list, slots.groups[g].entries[i]), rescode::kPatternRef)) return;
        }
      }
    }
  }
}

void ReadPattern(ItemReader& r, WeavePattern& w) {
  PatternReader p{r, w};
  w.pattern_key = r.I32();
  if (!Require(r, w.pattern_key >= 1, itemcode::kPatternPatternKey)) return;
  w.pattern_width = 1;
  if (r.From(2)) {
    w.pattern_width = r.U16();
    if (!Require(r, w.pattern_width != 0, itemcode::kPatternPatternWidth)) return;
  }
  w.pass_count = r.U16();
  if (!Require(r, w.pass_count >= 1, itemcode::kPatternPassCount)) return;
  w.pass_order = r.U16List(w.pass_count);
  for (uint16_t i = 0; w.pass_order != nullptr && i < w.pass_count; ++i) {
    if (!Require(r, w.pass_order[i] < w.pass_count, itemcode::kPatternPassOrder)) return;
  }
  w.passes = r.Array<PatternPass>(w.pass_count, 1);
  for (uint16_t i = 0; w.passes != nullptr && i < w.pass_count && !r.Failed(); ++i) ReadPass(p, w.passes[i]);
  if (r.Failed()) return;
  if (r.From(3)) {
    // The tables stand in the stream in number order, and each has to be read even if no slot
    // refers to it, or the next one would start at the wrong byte.
    ReadStandAloneTable(r, w.table0, 0, 0, 1);
    ReadStandAloneTable(r, w.table1, 1, itemcode::kTable1Empty, 1);
    ReadStandAloneTable(r, w.table2, 2, 0, 1);
    ReadStandAloneTable(r, w.table3, 3, itemcode::kTable3Empty, 2);
    ReadStandAloneTable(r, w.table4, 4, itemcode::kTable4Empty, 6);
    ReadStandAloneTable(r, w.table5, 5, itemcode::kTable5Empty, 8);
    ReadStandAloneTable(r, w.table6, 6, 0, 2);
    ReadStandAloneTable(r, w.table7, 7, 0, 2);
    ReadStandAloneTable(r, w.table8, 8, 0, 2);
    if (!r.Failed()) CheckPatternRefs(r, w);
  }
  ReadPeriodicMapList(r, w.table9);
}

} // namespace

void ParseWeavePatterns(ItemReader& r, ResourceContext& c) {
  void*& slot = BeginItem(r, c, kItemWeavePatterns);
  auto* table = r.Record<WeavePatternTable>();
  // The record is put in the item's slot before it is filled, so it is there even when a later
  // read fails.
  slot = table;
  if (table == nullptr) return;
  table->pattern_count = r.U16();
  if (!Require(r, table->pattern_count >= 1, itemcode::kWeavePatternsPatternCount)) return;
  if (r.From(3)) {
    table->pattern_set_value = r.I16();
    if (!Require(r, table->pattern_set_value >= 1, itemcode::kWeavePatternsPatternSetValue)) return;
  }
  table->patterns = r.Array<WeavePattern>(table->pattern_count, 6);
  for (uint16_t i = 0; table->patterns != nullptr && i < table->pattern_count && !r.Failed(); ++i) {
    ReadPattern(r, table->patterns[i]);
  }
}

} // namespace weave
