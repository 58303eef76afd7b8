// Items 3, 4, 9 and 35: pattern groups, channels, nozzle rows and head positions, and the head
// position table derived for resources older than 2.4.
#include "ItemTable.h"
#include "WeaveCodes.h"

namespace weave {
namespace {

// Reads the tables that tie nozzle rows to channels and head positions, and builds the head
// position table when an older resource has none. Nozzle rows nest: a row reads its blocks, then
// its junction rules, and the helpers return nothing, so their callers watch the reader's failure
// state. The checks made while parsing carry the derivation, which indexes the first block of a
// row and the channel entries directly. DeriveHeadPositions therefore has to run after the print
// mode, channels, nozzle rows and row types are loaded.
void ReadJunctionRule(ItemReader& r, JunctionRule& j) {
  if (r.From(4)) {
    j.byte_count = r.U16();
    j.bytes = r.ByteList(j.byte_count);
    j.part_flag = r.U8();
  }
  j.part_value = r.U8();
  j.part_start = r.I32();
  if (!Require(r, j.part_start >= 0, itemcode::kJunctionRulePartStart)) return;
  j.part_length = r.I32();
  if (!Require(r, j.part_length >= 0, itemcode::kJunctionRulePartLength)) return;
  // Before step 4 the flag is not in the stream and is worked out from part_start, so this must
  // come after that read: 29 gives 0 and 30 gives 1.
  if (!r.From(4)) j.part_flag = j.part_start > 29 ? 1 : 0;
  j.part_kind = r.U8();
  // Only kind 2 has the extension fields; for another kind the rule ends here, and reading on
  // would eat into the next rule.
  if (j.part_kind != 2) return;
  j.ext_value_1 = r.I32();
  j.ext_value_2 = r.U8();
  j.ext_value_3 = r.U16();
  j.ext_value_4 = r.I32();
  // Newer streams put a presence byte before values 5 and 6 and omit an absent value. Older ones
  // always hold value 5, where 0 counts as absent, and have the presence byte of value 6 with no
  // value after it.
  if (r.From(1)) {
    j.ext_value_5_present = r.U8();
    if (j.ext_value_5_present == 1) j.ext_value_5 = r.I32();
    j.ext_value_6_present = r.U8();
    if (j.ext_value_6_present == 1) j.ext_value_6 = r.I32();
  } else {
    j.ext_value_5 = r.I32();
    j.ext_value_5_present = j.ext_value_5 != 0 ? 1 : 0;
    j.ext_value_6_present = r.U8();
  }
  j.ext_value_7 = r.I32();
  j.ext_value_8 = r.I32();
}

void ReadNozzleRow(ItemReader& r, NozzleRow& row) {
  row.block_count = r.U16();
  // DeriveHeadPositions reads blocks[0] without looking at the count, so a row without blocks must
  // be refused here.
  if (!Require(r, row.block_count >= 1, itemcode::kNozzleRowBlockCount)) return;
  // 23 is the stream size of a block: five 2-byte fields, three 4-byte fields and one byte.
  row.blocks = r.Array<NozzleBlock>(row.block_count, 23);
  for (uint16_t i = 0; row.blocks != nullptr && i < row.block_count; ++i) {
    NozzleBlock& b = row.blocks[i];
    b.block_channel = r.U16();
    b.block_value_2 = r.U16();
    b.block_first_nozzle = r.I32();
    b.block_last_nozzle = r.I32();
    b.line_offset = r.I32();
    b.line_step = r.I8();
    if (!Require(r, b.line_step >= 1, itemcode::kNozzleRowLineStep)) return;
    b.channel_code_ref = r.U16();
    b.line_slot = r.U16();
    b.ink_ref = r.U16();
  }
  row.rule_count = r.U16();
  // The 10 bytes are the shortest rule, an older one whose kind is not 2: 1 + 4 + 4 + 1.
  row.rules = r.Array<JunctionRule>(row.rule_count, 10);
  for (uint16_t i = 0; row.rules != nullptr && i < row.rule_count && !r.Failed(); ++i) ReadJunctionRule(r, row.rules[i]);
  if (r.Failed()) return;
  row.row_code_index = r.U16();
  row.row_param_index = r.U16();
  row.head_position = r.U16();
  if (!Require(r, row.head_position < 0x8000, itemcode::kNozzleRowHeadPosition)) return;
  row.row_channel = r.U16();
  if (!Require(r, row.row_channel < 0x8000, itemcode::kNozzleRowRowChannel)) return;
  row.row_type = r.U16();
  row.row_pitch = r.I8();
  Require(r, row.row_pitch >= 1, itemcode::kNozzleRowRowPitch);
}

} // namespace

void ParsePatternGroups(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<PatternGroupTable>(r, c, kItemPatternGroups);
  if (t == nullptr) return;
  t->count = r.U16();
  if (!Require(r, t->count >= 1, itemcode::kPatternGroupsCount)) return;
  t->entries = r.Array<PatternGroup>(t->count, 2);
  for (uint16_t g = 0; t->entries != nullptr && g < t->count; ++g) {
    PatternGroup& group = t->entries[g];
    group.count = r.U16();
    if (!Require(r, group.count >= 1, itemcode::kPatternGroupEntryCount)) return;
    group.entries = r.Array<PatternGroupEntry>(group.count, 2);
    for (uint16_t i = 0; group.entries != nullptr && i < group.count; ++i) {
      group.entries[i].pattern_index = r.U16();
      // Older streams hold the pattern index alone, which is why the array above counts just 2
      // bytes an entry.
      if (r.From(2)) group.entries[i].variant_index = r.U16();
    }
  }
}

void ParseChannels(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<ChannelTable>(r, c, kItemChannels);
  if (t == nullptr) return;
  t->count = r.U16();
  if (!Require(r, t->count >= 1, itemcode::kChannelsCount)) return;
  t->entries = r.Array<ChannelEntry>(t->count, 16);
  for (uint16_t i = 0; t->entries != nullptr && i < t->count; ++i) {
    ChannelEntry& e = t->entries[i];
    e.pattern_group = r.U16();
    e.base_position = r.I32();
    e.pitch = r.I8();
    if (!Require(r, e.pitch >= 1, itemcode::kChannelsPitch)) return;
    e.channel_nozzles = r.I32();
    if (!Require(r, e.channel_nozzles >= 1, itemcode::kChannelsChannelNozzles)) return;
    e.channel_value = r.I32();
    e.channel_flag = r.U8();
    if (r.From(4)) e.channel_flag_2 = r.U8();
    // Row lists exist from step 2 on. A channel in an older stream ends after channel_flag, at the
    // 16 bytes given to the array above.
    if (r.From(2)) {
      e.row_count = r.U16();
      if (!Require(r, e.row_count >= 1, itemcode::kChannelsRowCount)) return;
      e.row_list = r.U16List(e.row_count);
    }
  }
}

void ParseNozzleRows(ItemReader& r, ResourceContext& c) {
  auto* t = BeginRecord<NozzleRowTable>(r, c, kItemNozzleRows);
  if (t == nullptr) return;
  t->row_count = r.U16();
  if (!Require(r, t->row_count >= 1, itemcode::kNozzleRowsRowCount)) return;
  t->channel_entry_count = r.U16();
  if (!Require(r, t->channel_entry_count >= 1, itemcode::kNozzleRowsChannelEntryCount)) return;
  t->rows = r.Array<NozzleRow>(t->row_count, 14);
  for (uint16_t i = 0; t->rows != nullptr && i < t->row_count && !r.Failed(); ++i) ReadNozzleRow(r, t->rows[i]);
}

void ParseHeadPositions(ItemReader& r, ResourceContext& c) {
  auto* h = BeginRecord<HeadPositionTable>(r, c, kItemHeadPositions);
  if (h == nullptr) return;
  // Negative counts are refused like zero ones: they cannot size a table.
  h->channel_count = r.I16();
  if (!Require(r, h->channel_count > 0, itemcode::kHeadPositionsChannelCount)) return;
  h->head_position_count = r.I16();
  if (!Require(r, h->head_position_count > 0, itemcode::kHeadPositionsHeadPositionCount)) return;
  h->position_resolution_1 = r.I32();
  if (!Require(r, h->position_resolution_1 >= 1, itemcode::kHeadPositionsPositionResolution1)) return;
  h->position_resolution_2 = r.I32();
  if (!Require(r, h->position_resolution_2 >= 1, itemcode::kHeadPositionsPositionResolution2)) return;
  // n sizes the lists kept per channel and m the width of the matrix. Both are known positive
  // here, so the casts to an unsigned type cannot turn a negative count into a huge one.
  const auto n = static_cast<size_t>(h->channel_count);
  const auto m = static_cast<size_t>(h->head_position_count);
  h->start_position = r.I32List(n);
  h->start_value_2 = r.I32List(n);
  h->matrix_offset = r.U16List(n);
  h->matrix_rows = r.U16();
  if (!Require(r, h->matrix_rows != 0, itemcode::kHeadPositionsMatrixRows)) return;
  // The matrix is one flat list of matrix_rows times m values: 3 rows and 2 head positions take 6.
  h->position_matrix = r.I32List(uint64_t{h->matrix_rows} * m);
  h->channel_value_a = r.U16List(n);
  h->channel_code_index = r.U16List(n);
  h->channel_param_index = r.U16List(n);
}

// Resources before 2.4 carry no head position table: one is made from the print mode, the
// channels, the nozzle rows and the row types.
void DeriveHeadPositions(ItemReader& a, ResourceContext& c) {
  // With the major number in the high half, versions compare as plain integers: 2.3 becomes
  // 0x20003.
  const uint32_t version = (uint32_t{c.major_version} << 16) | c.minor_version;
  // A table read from the stream is kept and never replaced by a derived one.
  if (c.items[kItemHeadPositions] != nullptr || version >= FormatVersion(4)) return;
  const auto* mode = static_cast<const PrintModeRecord*>(c.items[kItemPrintMode]);
  const auto* channels = static_cast<const ChannelTable*>(c.items[kItemChannels]);
  const auto* rows = static_cast<const NozzleRowTable*>(c.items[kItemNozzleRows]);
  // The row types need only be present; no value of theirs goes into the table.
  if (mode == nullptr || channels == nullptr || rows == nullptr || c.items[kItemNozzleRowTypes] == nullptr) return;

  int32_t n = 0;
  int32_t m = 0;
  // Sizes are the highest index plus one, not the number of rows: row channels 0, 1, 1 give n = 2,
  // and head positions 0, 0, 1 give m = 2.
  for (uint16_t i = 0; i < rows->row_count; ++i) {
    if (rows->rows[i].row_channel + 1 > n) n = rows->rows[i].row_channel + 1;
    if (rows->rows[i].head_position + 1 > m) m = rows->rows[i].head_position + 1;
  }
  // The first nozzle block's channel indexes item 4; one outside it is refused.
  auto pitchOffset = [&](const NozzleRow& row, int32_t& h, int32_t& g) {
    // h and g are written before the check, so after a false result h may lie outside the channel
    // table and must not be used.
    h = row.blocks[0].block_channel;
    g = row.blocks[0].line_offset;
    return Require(a, h < channels->count, rescode::kDerivedChannel);
  };

  void*& slot = BeginItem(a, c, kItemHeadPositions);
  auto* t = a.Record<HeadPositionTable>();
  slot = t;
  if (t == nullptr) return;
  t->channel_count = static_cast<int16_t>(n);
  t->head_position_count = static_cast<int16_t>(m);
  t->position_resolution_1 = mode->resolution_1;
  t->position_resolution_2 = mode->resolution_2;
  t->start_position = a.Array<int32_t>(static_cast<size_t>(n), 0);
  t->start_value_2 = a.Array<int32_t>(static_cast<size_t>(n), 0);
  t->matrix_offset = a.Array<uint16_t>(static_cast<size_t>(n), 0);
  // A single matrix row is enough here, so position_matrix needs m values.
  t->matrix_rows = 1;
  t->position_matrix = a.Array<int32_t>(static_cast<size_t>(m), 0);
  t->channel_value_a = a.Array<uint16_t>(static_cast<size_t>(n), 0);
  t->channel_code_index = a.Array<uint16_t>(static_cast<size_t>(n), 0);
  t->channel_param_index = a.Array<uint16_t>(static_cast<size_t>(n), 0);
  if (a.Failed()) return;

  int32_t h = 0;
  int32_t g = 0;
  // The first row of channel i at head position 0 supplies h and g. They live outside the loop, so
  // a channel with no such row uses the pair left by the channel before it, or 0 and 0 at the
  // start.
  for (int32_t i = 0; i < n; ++i) {
    for (uint16_t k = 0; k < rows->row_count; ++k) {
      const NozzleRow& row = rows->rows[k];
      if (row.row_channel == i && row.head_position == 0) {
        if (!pitchOffset(row, h, g)) return;
        break;
      }
    }
    const ChannelEntry& ch = channels->entries[h];
    // With base_position 100, pitch 2 and line_offset 3, the start is 100 - 2 * 3 = 94.
    t->start_position[i] = ch.base_position - ch.pitch * g;
  }
  for (int32_t col = 0; col < m; ++col) {
    const NozzleRow* found = nullptr;
    for (uint16_t k = 0; k < rows->row_count && found == nullptr; ++k) {
      if (rows->rows[k].head_position == col) found = &rows->rows[k];
    }
    // A gap in the head positions is an error: rows at 0 and 2 give m = 3, and column 1 finds no
    // row.
    if (!Require(a, found != nullptr, itemcode::kDerivedColumnWithoutRow)) return;
    if (!pitchOffset(*found, h, g)) return;
    // This is the amount taken off the start above, 2 * 3 = 6 in that example, so start plus
    // column 0 gives 100 again when both come from the same row.
    t->position_matrix[col] = channels->entries[h].pitch * g;
  }
  for (int32_t i = 0; i < n; ++i) {
    for (uint16_t k = 0; k < rows->row_count; ++k) {
      // Here the first row of the channel counts whatever its head position, unlike in the start
      // position loop.
      if (rows->rows[k].row_channel == i) {
        t->channel_code_index[i] = rows->rows[k].row_code_index;
        t->channel_param_index[i] = rows->rows[k].row_param_index;
        break;
      }
    }
  }
}

} // namespace weave
