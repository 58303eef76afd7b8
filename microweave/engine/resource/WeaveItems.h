/*
 * Defines the plain structs into which the binary items are unpacked, so that later code can
 * follow pointers instead of decoding bytes. Small shapes such as Gated, CountedList, ListHeader,
 * OptionalValue and RangePair are the building blocks of the larger records. An array is a bare
 * pointer whose length sits in a count nearby or in an enclosing struct, so a walk starts at the
 * item and carries the counts down. Where a kind, mode or flag decides which fields were filled,
 * it has to be tested first. The structs have no constructors or destructors: they neither clear
 * their fields nor free what they point to.
 */
#pragma once
// The in-memory records of the weave resource's items. The weave resource module owns them;
// other modules get them by kind and read them in place. Fields keep the order of the blob.
#include <cstdint>

namespace weave {

// Format version 2.minor as the resource and the job record it: major << 16 | minor.
constexpr uint32_t FormatVersion(uint32_t minor) { return 0x20000u | minor; }

// The numbers are fixed identifiers, and the section comments below refer to items by them.
// kItemKindCount is one past the highest kind, so an array indexed by kind needs 43 slots, with
// slot 0 unused.
enum ItemKind : int32_t {
  kItemPrintMode = 1,
  kItemWeavePatterns = 2,
  kItemPatternGroups = 3,
  kItemChannels = 4,
  kItemWeaveOptions = 5,
  kItemOffsets = 6,
  kItemLineBuffer = 7,
  kItemLineSlots = 8,
  kItemNozzleRows = 9,
  kItemMappedCodes = 10,
  kItemRowCodes = 11,
  kItemRowParams = 12,
  kItemChannelCodes = 13,
  kItemNozzleRowTypes = 14,
  kItemCommandForm = 15,
  kItemPositionOption = 16,
  kItemMaskPatterns = 17,
  kItemMaskData = 18,
  kItemBlockSelection = 19,
  kItemStamp = 20,
  kItemId = 21,
  kItemPassRuleA = 22,
  kItemPassRuleB = 23,
  kItemInkMap = 24,
  kItemPassRuleC = 25,
  kItemChannelFlags = 26,
  kItemMaskSets = 27,
  kItemValueSupport1025 = 28,
  kItemMaskTile = 29,
  kItemValueSupport1026 = 30,
  kItemValueInfo1027 = 31,
  kItemPassRuleTable = 32,
  kItemValueSupport1029 = 33,
  kItemHeadTiltSupport = 34,
  kItemHeadPositions = 35,
  kItemValueSupport1044 = 36,
  kItemTransformOption = 37,
  kItemInkMap2 = 38,
  kItemMappedCodes2 = 39,
  kItemChannelCodes2 = 40,
  kItemValueSupport1049 = 41,
  kItemCommandInkSelection = 42,
  kItemKindCount = 43,
};

// A gated item: the payload exists only when `enable` is 1.
template <typename Payload>
struct Gated {
  // Test this before following payload. A payload that holds 0 is different from a gated-off item,
  // which has no payload.
  uint8_t enable;
  Payload* payload;
};

template <typename Entry>
struct CountedList {
  // Sixteen bits limit a list to 65535 entries. Records with a wider or narrower count, such as
  // ChannelFlags or MaskSets, spell out their own count and pointer.
  uint16_t count;
  Entry* entries;
};

// ---- shared sub-records -------------------------------------------------------------------

struct ListHeader {
  uint16_t count;
  uint8_t flag;
  uint16_t value;
};

struct OptionalValue {
  // Compare with 0, not with 1: ReadOptionalValue treats any nonzero byte as present. When it is
  // 0, the other two fields were not read.
  uint8_t present;
  uint8_t opt_kind;
  int32_t opt_value;
};

// Encoded as 12 bytes, but usually 16 in memory because the int32_t members are aligned. sizeof
// therefore cannot stand in for the blob size, nor can the bytes be copied over in one piece.
struct RangePair {
  uint8_t first_kind;
  uint8_t first_mode;
  int32_t first_value;
  uint8_t second_kind;
  uint8_t second_mode;
  int32_t second_value;
};

struct IntPair {
  int32_t first;
  int32_t second;
};

struct PeriodicMap {
  uint8_t map_mode; // 0 table, 1 constant
  int32_t map_constant;
  // In a parsed table the period and map_count are above 0, so dividing by the period is defined.
  // map_step is not checked and may be zero or negative.
  int32_t map_period;
  int32_t map_step;
  int32_t map_count;
  // Parallel to map_values: entry i of one belongs with entry i of the other, and both have
  // map_count entries. Neither is filled in constant mode.
  int32_t* map_keys;
  int32_t* map_values;
};

// First half for rows 0 and above, second for negative rows.
struct PeriodicMapPair {
  PeriodicMap positive;
  PeriodicMap negative;
};

using PeriodicMapList = CountedList<PeriodicMapPair>;

struct ConditionIndex {
  uint8_t cond_value;
  uint16_t cond_index;
};

// Type 0: no record; 1: OptionalValue; 2: ConditionIndex.
struct Condition {
  uint8_t type;
  // Cast according to type; a wrong cast compiles without complaint because the pointer is
  // untyped.
  void* record;
};

using ConditionList = CountedList<Condition>;

struct ConditionValues {   // rec_type 0
  uint8_t value_1;
  uint16_t value_2;
};
// pairs does not include single, so a nonzero count of n describes n + 1 ranges. With a count of 0
// neither was read.
struct ConditionRanges1 {  // rec_type 1
  uint16_t count;
  RangePair single;
  RangePair* pairs;
};
struct ConditionRanges2 {  // rec_type 2
  uint16_t count;
  RangePair* pairs;
};
struct ConditionRanges3 {  // rec_type 3
  uint8_t selector;
  // Points to one byte, and only for selector 1 or 2. Selector 0 leaves it unassigned, so test the
  // selector before dereferencing.
  uint8_t* byte;
  uint16_t count;
  RangePair* pairs;
};

// rec_type 4 has no record.
struct ConditionRecord {
  uint8_t rec_type;
  // Read for each record type, including type 4, where it is the sole content besides the type.
  uint8_t rec_value;
  void* record;
};

using ConditionRecordList = CountedList<ConditionRecord>;

// ---- item 1, 6, 7, 8, 10-16, 24, 26, 28, 30, 31, 33, 34, 36, 38-42 -------------------------

struct PrintModeRecord {
  int32_t resolution_1;
  int32_t resolution_2;
  int32_t resolution_3;
  int32_t x_resolution;
  int32_t y_resolution;
  int32_t resolution_6;
  int16_t pass_value;
  int8_t bit_length;
  uint8_t dot_size;
  int16_t step_value;
  int32_t mode_value;
  int32_t extra[4];
  uint16_t head_count;
  uint16_t* head_list;
};

struct OffsetRecord {
  int32_t offset_1;
  int32_t offset_2;
  int32_t offset_3;
  int32_t offset_4;
};

struct LineBufferRecord {
  int32_t buffer_lines;
  int32_t line_limit;
  int32_t line_value;
  uint8_t line_flag;
};

struct LineSlot {
  int32_t slot_ink;
  uint16_t slot_layer;
};
using LineSlotTable = CountedList<LineSlot>;

// Items 10-13, 39, 40.
using CodeList = CountedList<int32_t>;

struct NozzleRowType {
  int32_t nozzle_count;
  int32_t nozzle_density;
  int32_t first_nozzle;
  int32_t last_nozzle;
};
using NozzleRowTypeTable = CountedList<NozzleRowType>;

struct CommandFormRecord {
  uint8_t esc_i_form;
  uint8_t esc_m_form;
  int32_t esc_m_value;
  int32_t base_resolution;
};

struct PositionOptionRecord {
  uint8_t position_enable;
  int32_t position;
  uint8_t position_step;
};

// Items 24 and 38.
struct InkMapTable {
  uint16_t count;
  uint16_t* channel_index;
  uint16_t* code_index;
};

struct ChannelFlags {
  uint32_t length;
  uint8_t* flags;
};
using ChannelFlagList = Gated<ChannelFlags>;

struct ValueSupport1025Payload {
  uint8_t mode;
  int32_t value;
  uint16_t value_2;
  uint16_t value_3;
  uint16_t count;
  uint16_t* list_1;
  uint16_t* list_2;
};
struct ValueSupport1026Payload {
  uint16_t value_1;
  uint16_t value_2;
  uint16_t count;
  uint16_t* list;
};
struct ValueInfo1027Payload {
  int32_t value;
  uint32_t count;
  uint16_t* list;
};
using ValueSupport1025 = Gated<ValueSupport1025Payload>;
using ValueSupport1026 = Gated<ValueSupport1026Payload>;
using ValueInfo1027 = Gated<ValueInfo1027Payload>;
using ValueSupport1029 = Gated<int32_t>;
using ValueSupport1049 = Gated<uint8_t>;

// Items 34 and 36.
struct ByteItem {
  uint8_t value;
};

using CommandInkSelection = Gated<CountedList<uint16_t>>;

// ---- item 2 -------------------------------------------------------------------------------

struct Step {
  uint8_t step_type;
  uint8_t step_code;
  uint8_t step_mode;
  int32_t step_value;
  uint16_t step_index;
  // type 5
  uint8_t ext_1;
  uint8_t ext_2;
  int32_t ext_3;
  // This field and the next two have the shape of an OptionalValue, written out in place.
  uint8_t ext_present;
  uint8_t ext_4;
  int32_t ext_5;
};

struct StepSequence {
  uint8_t seq_kind;
  ListHeader header;
  Step* steps;
};

using RefList = CountedList<uint16_t>;

struct HeadedRefList {
  ListHeader header;
  uint16_t* refs;
};

// The references are 16-bit numbers, not pointers, so a slot cannot be followed without the table
// that a number refers to. Check the number against that table's count first.
struct Slot {
  uint8_t slot_kind;
  RefList case_refs;
  uint16_t value_ref;
  HeadedRefList value_refs;
  uint16_t run_ref;
  RefList mark_refs_a;
  RefList mark_refs_b;
  uint16_t limit_ref;
  RefList pair_refs;
  uint16_t layer_ref;
  RefList index_refs;
};

using SlotGroup = CountedList<Slot>;

struct PassSlotList {
  ListHeader header;
  SlotGroup* groups;
};

struct PassMark {
  uint8_t mark_kind;
  uint16_t mark_value;
};

struct PatternPass {
  int32_t pass_key;
  OptionalValue pass_option;
  uint16_t sequence_count;
  StepSequence* sequences;
  // The three lists are stored inline, so the array itself is there for every pass; only the
  // groups inside are reached by pointer.
  PassSlotList slot_lists[3];
  ListHeader range_header;
  RangePair* ranges;
  uint16_t mark_count;
  PassMark* marks;
};

struct CaseEntry {          // table 0
  ConditionList conditions;
  // Decides which of the fields below apply. They are separate members, not a union, so reading
  // one that belongs to another kind compiles and yields meaningless data.
  uint8_t case_kind;
  uint8_t value_a;          // kinds 0, 1, 2
  uint16_t value_b;         // kind 0
  uint8_t value_c;          // kinds 1, 2
  int32_t value_d;          // kinds 1, 2
  RangePair range;          // kind 3
};

struct RunEntry {           // table 3
  ListHeader header;
  int32_t* values;
};

struct MarkTag {
  uint8_t tag_kind;
  uint8_t value_a;          // kind 2
  uint16_t value_b;         // kind 2
  int32_t value;            // kinds 3, 4
};

struct MarkEntry {          // table 4
  uint16_t tag_count;
  MarkTag* tags;
  uint8_t mark_a;
  uint8_t mark_b;
  int32_t mark_value;
};

struct LimitEntry {         // table 5
  int32_t limit_low;
  int32_t limit_high;
};

struct PairEntry {          // table 6
  ListHeader header;
  IntPair* pairs;
};

// JunctionRule repeats this layout from ext_value_5_present on. A change to the order or type of
// these fields has to be made there too.
struct LayerValue {
  uint8_t lv_first_present;
  int32_t lv_first;
  uint8_t lv_second_present;
  int32_t lv_second;
  int32_t lv_value_1;
  int32_t lv_value_2;
};

struct LayerPart {
  ListHeader header;
  uint16_t* keys;
  int32_t* values;
  LayerValue* layer_values;
};

struct LayerEntry {         // table 7
  ListHeader header;
  uint16_t* values;
  uint16_t part_count;
  LayerPart* parts;
};

struct IndexEntry {         // table 8
  uint16_t count;
  uint8_t dual;
  uint8_t flag;
  uint16_t value;
  int16_t* first;
  int16_t* second;
};

struct WeavePattern {
  int32_t pattern_key;
  uint16_t pattern_width;
  uint16_t pass_count;
  uint16_t* pass_order;
  PatternPass* passes;
  CountedList<CaseEntry> table0;
  CountedList<OptionalValue> table1;
  // Has the same type as table1, so the compiler will not notice if the two are swapped.
  CountedList<OptionalValue> table2;
  CountedList<RunEntry> table3;
  CountedList<MarkEntry> table4;
  CountedList<LimitEntry> table5;
  CountedList<PairEntry> table6;
  CountedList<LayerEntry> table7;
  CountedList<IndexEntry> table8;
  PeriodicMapList table9;
};

struct WeavePatternTable {
  uint16_t pattern_count;
  int16_t pattern_set_value;
  WeavePattern* patterns;
};

// ---- items 3, 4, 9, 35 --------------------------------------------------------------------

struct PatternGroupEntry {
  uint16_t pattern_index;
  uint16_t variant_index;
};
using PatternGroup = CountedList<PatternGroupEntry>;
using PatternGroupTable = CountedList<PatternGroup>;

struct ChannelEntry {
  uint16_t pattern_group;
  int32_t base_position;
  int8_t pitch;
  int32_t channel_nozzles;
  int32_t channel_value;
  uint8_t channel_flag;
  uint8_t channel_flag_2;
  uint16_t row_count;
  uint16_t* row_list;
};
using ChannelTable = CountedList<ChannelEntry>;

struct NozzleBlock {
  uint16_t block_channel;
  uint16_t block_value_2;
  int32_t block_first_nozzle;
  int32_t block_last_nozzle;
  int32_t line_offset;
  int8_t line_step;
  uint16_t channel_code_ref;
  uint16_t line_slot;
  uint16_t ink_ref;
};

// The fields from ext_value_5_present on are laid out as a LayerValue.
struct JunctionRule {
  uint16_t byte_count;
  uint8_t* bytes;
  uint8_t part_flag;
  uint8_t part_value;
  int32_t part_start;
  int32_t part_length;
  uint8_t part_kind;
  int32_t ext_value_1;
  uint8_t ext_value_2;
  uint16_t ext_value_3;
  int32_t ext_value_4;
  // Follows an int32_t and so starts on a 4-byte boundary, which makes the padding from here on
  // fall as it does in a LayerValue.
  uint8_t ext_value_5_present;
  int32_t ext_value_5;
  uint8_t ext_value_6_present;
  int32_t ext_value_6;
  int32_t ext_value_7;
  int32_t ext_value_8;
};

struct NozzleRow {
  uint16_t block_count;
  NozzleBlock* blocks;
  uint16_t rule_count;
  JunctionRule* rules;
  uint16_t row_code_index;
  uint16_t row_param_index;
  uint16_t head_position;
  uint16_t row_channel;
  uint16_t row_type;
  int8_t row_pitch;
};

struct NozzleRowTable {
  uint16_t row_count;
  uint16_t channel_entry_count;
  NozzleRow* rows;
};

struct HeadPositionTable {
  // Both counts are signed. Check them before using them as sizes, since a negative value
  // converted to an unsigned type becomes huge.
  int16_t channel_count;
  int16_t head_position_count;
  int32_t position_resolution_1;
  int32_t position_resolution_2;
  int32_t* start_position;
  int32_t* start_value_2;
  uint16_t* matrix_offset;
  uint16_t matrix_rows;
  int32_t* position_matrix; // matrix_rows x head_position_count
  uint16_t* channel_value_a;
  uint16_t* channel_code_index;
  uint16_t* channel_param_index;
};

// ---- items 5, 22, 23, 25, 32, 37 ----------------------------------------------------------

struct OptionRule {
  uint16_t rule_id;
  ConditionList conditions;
  ConditionRecordList records;
  // Is 0 in an accepted rule; ReadOptionRule refuses other values.
  uint8_t reserved;
  uint8_t rule_flag;
  OptionalValue value_1;
  // 0 or 1 once parsed. With 0, index_value and index were not read, while value_2 is still there
  // behind its own present byte.
  uint8_t rule_has_index;
  uint8_t index_value;
  uint16_t index;
  OptionalValue value_2;
};

struct OptionCase {
  ConditionList conditions;
  ConditionRecordList records;
  // Stands in front of the present bytes of both values. With 0 not even those bytes were read, so
  // test this field before value_1.present or value_2.present. The flag and value at the end do
  // not depend on it.
  uint8_t case_has_values;
  OptionalValue value_1;
  OptionalValue value_2;
  uint8_t case_flag;
  uint16_t case_value;
};

struct WeaveOptionRecord {
  // Entry 0 is 1 when the blob is too old to store it, so a 1 there does not prove that the byte
  // was in the blob.
  uint8_t option[8]; // option_0 to option_7
  uint16_t value_count;
  int32_t* option_values;
  CountedList<OptionRule> rules;
  PeriodicMapList rule_maps;
  CountedList<OptionCase> cases_1;
  CountedList<OptionCase> cases_2;
  PeriodicMapList maps;
};

// A parsed set has at least one value, so set_values[0] exists. The two flags are passed on
// unchecked, and their values are filled in either case.
struct RuleValueSet {
  uint8_t set_kind;
  uint16_t count;
  int32_t* set_values;
  uint8_t set_flag_1;
  int32_t set_value_1;
  uint8_t set_flag_2;
  int32_t set_value_2;
};

struct PassRuleA {
  RuleValueSet set;
  uint16_t count;
  int32_t* values;
};
struct PassRuleB {
  RuleValueSet first;
  RuleValueSet second;
};
struct PassRuleC {
  uint16_t rule_value_1;
  uint16_t rule_value_2;
};
using PassRuleRecordA = Gated<PassRuleA>;
using PassRuleRecordB = Gated<PassRuleB>;
using PassRuleRecordC = Gated<PassRuleC>;

struct PassRuleValues {
  uint8_t table_kind;
  // Thirty-two bits wide, so a uint16_t loop index could wrap and never reach the end. Zero is
  // accepted.
  uint32_t count;
  int32_t* values;
};
struct PassRuleRecord {
  uint8_t record_type;
  PassRuleValues* values;
};
struct PassRuleEntry {
  uint8_t type;
  PassRuleRecord* record;
};
struct PassRuleTable {
  // With 0 the item ends here, and count and entries were not read. Any other value counts as
  // present.
  uint8_t present;
  uint16_t count;
  PassRuleEntry* entries;
};

struct TransformCell {
  uint16_t cell_key;
  // The length is held by the TransformTable, not by the cell, node or entry, so code that is
  // handed just a cell must be given table_width as well.
  uint16_t* values; // table_width values
};
struct TransformNode {
  int32_t node_key;
  uint16_t node_value;
  TransformCell* cells; // k cells
};
struct TransformEntry {
  // At least 2 after parsing. node_count, cell_count and tail_count are nonzero too, and
  // cell_count holds for each node of the entry.
  uint8_t entry_rows;
  uint16_t node_count;
  uint16_t cell_count;
  TransformNode* nodes;
  uint16_t tail_count;
  uint16_t* tail_values; // entry_rows x tail_count
};
struct TransformGroupValue {
  uint8_t zero;
  uint16_t value;
};
using TransformGroup = CountedList<TransformGroupValue>;
struct TransformTable {
  uint16_t entry_count;
  uint8_t table_width;
  TransformEntry* entries;
  uint8_t has_limit;
  uint16_t limit_value;
  // With 0, group_count and groups were not read. With 1 there is at least one group, though a
  // group itself may be empty.
  uint8_t has_groups;
  uint16_t group_count;
  TransformGroup* groups;
};
struct TransformSpec {
  // Test this before the rest: table is filled for kinds 2 and 3, spec_value and spec_index for
  // kind 3 alone.
  uint8_t spec_kind;
  uint8_t spec_value;
  uint16_t spec_index;
  TransformTable* table;
};
struct TransformOption {
  uint8_t has_transform_size;
  int16_t transform_size;
  TransformSpec first;
  TransformSpec second;
  PeriodicMapList maps;
};
using TransformOptionRecord = Gated<TransformOption>;

// ---- items 17, 18, 27, 29 -----------------------------------------------------------------

struct DotSpan {
  int32_t dot_span;
  uint8_t bytes[4];
};
struct DotSpecA {
  uint8_t dot_mode;
  // The length comes from the mask_height of the owning MaskPattern: a height of 4 means 4 x 3 =
  // 12 bytes.
  uint8_t* triples;   // mode 0: mask_height x 3 bytes
  uint32_t entry_count;
  DotSpan* entries;   // mode 1
};
struct DotRun {
  int32_t value;
  uint8_t byte_1;
  uint8_t byte_2;
};
struct DotSpecB {
  uint8_t dot_mode;
  uint16_t pair_count;
  IntPair* pairs;
  int32_t run_count_1;
  DotRun* runs_1;
  int32_t run_count_2;
  DotRun* runs_2;
  uint8_t* doubles;   // mode 0: mask_height x 2 bytes
  int32_t dot_spec_value;
};
struct MaskPattern {
  uint16_t pattern_type;
  uint8_t doubled_flag;
  int16_t mask_width;
  int32_t mask_height;
  int32_t data_key_1;
  int32_t data_key_2;
  // pattern_type decides which of the two pointers applies, so test it before following either.
  DotSpecA* dots_a; // types 101, 102
  DotSpecB* dots_b; // types 201, 202
};
struct MaskGroup {
  uint8_t group_kind;
  uint16_t pattern_count;
  MaskPattern* patterns;
};
struct MaskPatternTable {
  uint8_t group_count;
  MaskGroup* groups;
};

struct MaskDataList {       // type 1
  int16_t count;
  uint16_t* values;
};
struct MaskDataPairs {      // types 101, 102
  int32_t count;
  int32_t* values;
  int16_t count_2;
  uint16_t* values_2;
};
struct MaskDataMatrix {     // type 201
  int16_t thresholds_per_row;
  int32_t matrix_rows;
  uint8_t* thresholds;
};
struct MaskDataPlanes {     // type 301
  int16_t rows;
  int32_t columns;
  uint8_t* plane;
  int32_t data_flags;
  uint8_t* extra_1;
  uint8_t* extra_2;
};
// What GetItem(18, key1, key2) answers.
struct MaskPatternData {
  // Selects the struct behind record: 1 for MaskDataList, 101 and 102 for MaskDataPairs, 201 for
  // MaskDataMatrix, 301 for MaskDataPlanes.
  uint16_t payload_type;
  void* record;
};
struct MaskDataEntry {
  int32_t key1;
  int32_t key2;
  MaskPatternData payload;
};

// The sizes come from two levels up the tree: set_length from the MaskSet, plane_rows and
// plane_count from MaskSets. With a length of 10, 4 rows and 3 planes, first and second hold 30
// bytes each and third holds 12.
struct MaskPlane {
  uint8_t plane_kind;
  uint8_t* first;   // set_length x plane_count
  uint8_t* second;  // set_length x plane_count
  uint8_t* third;   // plane_rows x plane_count
};
struct MaskSet {
  int32_t set_length;
  uint8_t plane_record_count;
  MaskPlane* planes;
};
struct MaskSets {
  uint8_t plane_rows;
  uint8_t plane_count;
  int32_t* plane_values;
  uint8_t set_count;
  MaskSet* sets;
};
using MaskSetTable = Gated<MaskSets>;

struct MaskTileRecord {
  uint8_t tile_flag;
  int16_t tile_count;
  int16_t tile_width;
  int32_t tile_rows;
};

// ---- container items 19, 20, 21 -----------------------------------------------------------

struct SelectorTriple {
  int32_t selector_a;
  int32_t selector_b;
  int32_t selector_c;
};
struct BlockSelectionEntry {
  int32_t unit;
  int32_t paper_source;
  uint32_t decode_size_hint;
  uint32_t fourth_value;
  uint16_t mask_data_hint;
  uint16_t triple_count;
  SelectorTriple* triples;
};
using BlockSelectionTable = CountedList<BlockSelectionEntry>;

struct ResourceStamp {
  uint8_t bytes[4];
};
struct ResourceId {
  uint8_t bytes[8];
};

} // namespace weave
