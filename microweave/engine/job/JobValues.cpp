/*
 * Takes settings the caller passes as exparams, answers value queries, and turns weave resource
 * items into tables kept in the instance's values. Exparams and queries are each dispatched
 * through a constant row table that filters by kind, job mode, version and either phase or
 * instance state. The builders read resource items, check the indexes they follow, allocate from
 * one arena per table and publish the table pointer as their last step, so a build that fails
 * halfway exposes no partial table. The head positions must be built before a print mode query can
 * hand them out. FreeStartJobTables and FreeNozzleUse release the arenas and clear the pointers.
 */
#include "JobValues.h"

#include <cstdlib>

#include "EngineMemory.h"
#include "WeaveCodes.h"
#include "WrappedInt32.h"

namespace weave {
namespace {

constexpr uint32_t kAllModes = kJobMode1 | kJobMode4 | kJobMode8;

const SystemRecord& System(const WeaveInstance& instance) { return *instance.engine.system; }

// Answers null for a zero count, the same result its callers report as a memory failure. A count
// that may legitimately be zero therefore has to be handled before the call.
void* ArenaNew(WeaveInstance& instance, ItemArena& arena, size_t count, size_t size) {
  if (count == 0) return nullptr;
  return ArenaAlloc(System(instance), arena, count * size);
}

// ---- exparam handlers ---------------------------------------------------------------------

using ExparamHandler = uint32_t (*)(WeaveInstance* instance, void* value);

// A row serves a call when the instance's job mode bit is in jobModes, the current phase bit is in
// phases and the instance version is at least lowestVersion. The handler gets the exparam's raw
// pointer and must check it for null itself.
struct ExparamRow {
  int32_t kind;
  uint32_t jobModes;
  uint32_t lowestVersion;
  uint32_t phases;
  ExparamHandler handler;
};

// Normalizes the byte to a flag: exactly 1 turns it on, and other values such as 2 or 255 turn it
// off instead of being refused.
uint32_t BlankDataOut(WeaveInstance* instance, void* value) {
  if (instance == nullptr) return jobcode::kBlankNoInstance;
  if (value == nullptr) return jobcode::kBlankNoValue;
  instance->common.blankDataOut = *static_cast<const uint8_t*>(value) == 1 ? 1 : 0;
  return kOk;
}

// The resource decides whether tilt exists at all. With the support item absent or zero the answer
// is kNotHandled, and the value is not even range checked.
uint32_t HeadTilt(WeaveInstance* instance, void* value) {
  if (instance == nullptr) return jobcode::kTiltNoInstance;
  if (value == nullptr) return jobcode::kTiltNoValue;
  const auto* support = InstanceItem<ByteItem>(*instance, kItemHeadTiltSupport);
  if (support == nullptr || support->value == 0) return kNotHandled;
  int32_t tilt = *static_cast<const int32_t*>(value);
  // The range is symmetric, so -127 and 127 pass while -128 is refused. A refused value leaves the
  // earlier tilt in place.
  if (tilt < -127 || tilt > 127) return jobcode::kTiltRange;
  instance->values.headTilt = tilt;
  return kOk;
}

// Accepts 1 or 2 and keeps the caller's pointer, not the number. The check covers the byte as it
// is now; a later change by the caller would show through the pointer.
uint32_t EsciBitLength(WeaveInstance* instance, void* value) {
  if (instance == nullptr) return jobcode::kBitLenNoInstance;
  if (value == nullptr) return jobcode::kBitLenNoValue;
  const auto* bits = static_cast<const uint8_t*>(value);
  if (*bits != 1 && *bits != 2) return jobcode::kBitLenRange;
  instance->values.bitLength = bits;
  return kOk;
}

// Works like EsciBitLength, with 0 and 1 as the accepted values. It too keeps the pointer, so the
// byte must outlive each use of values.form.
uint32_t EsciForm(WeaveInstance* instance, void* value) {
  if (instance == nullptr) return jobcode::kFormNoInstance;
  if (value == nullptr) return jobcode::kFormNoValue;
  const auto* form = static_cast<const uint8_t*>(value);
  if (*form > 1) return jobcode::kFormRange;
  instance->values.form = form;
  return kOk;
}

// Makes a deep copy: the record and both byte arrays go into headNumberArena, so the kept value
// does not depend on the caller's arrays after the call.
uint32_t EsciHeadNumbers(WeaveInstance* instance, void* value) {
  if (instance == nullptr) return jobcode::kHeadNoInstance;
  if (value == nullptr) return jobcode::kHeadNoValue;
  const auto* given = static_cast<const HeadNumberValue*>(value);
  if (given->count < 1) return jobcode::kHeadNoCount;
  if (given->ink_codes == nullptr) return jobcode::kHeadNoInks;
  if (given->head_numbers == nullptr) return jobcode::kHeadNoNumbers;
  JobValues& values = instance->values;
  // The argument checks come before this release, so a malformed value leaves the previous head
  // numbers intact. From here on the old copy is gone, and the pointer is cleared at once so that
  // it cannot dangle if an allocation fails.
  ArenaFree(System(*instance), values.headNumberArena);
  values.headNumbers = nullptr;
  auto* copy = static_cast<HeadNumberValue*>(ArenaNew(*instance, values.headNumberArena, 1, sizeof(HeadNumberValue)));
  auto* inks = static_cast<uint8_t*>(ArenaNew(*instance, values.headNumberArena, given->count, 1));
  auto* heads = static_cast<uint8_t*>(ArenaNew(*instance, values.headNumberArena, given->count, 1));
  // The three allocations are tested together, and one failure releases whatever the others
  // obtained. The instance is then left with no head numbers.
  if (copy == nullptr || inks == nullptr || heads == nullptr) {
    ArenaFree(System(*instance), values.headNumberArena);
    return jobcode::kHeadNoRecord;
  }
  System(*instance).memory.memcpy(inks, given->ink_codes, given->count);
  System(*instance).memory.memcpy(heads, given->head_numbers, given->count);
  *copy = HeadNumberValue{given->count, inks, heads};
  values.headNumbers = copy;
  return kOk;
}

// Stores the whole 32-bit mask without a range check, so unknown bits are kept as well.
uint32_t NoOutputMask(WeaveInstance* instance, void* value) {
  if (instance == nullptr) return jobcode::kNoOutNoInstance;
  if (value == nullptr) return jobcode::kNoOutNoValue;
  instance->values.noOutputMask = *static_cast<const int32_t*>(value);
  return kOk;
}

// Each kind may appear in one row only, because the lookup stops at the first match and then tests
// that row's conditions. HeadTilt reads a resource item and belongs to the phase after the
// resource check; the bit length and form handlers need nothing from the resource and run at the
// beginning.
constexpr ExparamRow kExparamRows[] = {
    {kValueBlankDataOut, kAllModes, FormatVersion(1), kPhaseStartJobResourceChecked, BlankDataOut},
    {kValueHeadTilt, kJobMode1 | kJobMode8, FormatVersion(4), kPhaseStartJobResourceChecked, HeadTilt},
    {kValueEsciBitLength, kJobMode4, FormatVersion(4), kPhaseStartJobBegin, EsciBitLength},
    {kValueEsciForm, kJobMode4, FormatVersion(4), kPhaseStartJobBegin, EsciForm},
    {kValueEsciHeadNo, kJobMode4, FormatVersion(4), kPhaseStartJobResourceChecked, EsciHeadNumbers},
    {kValueRxltNoOut, kJobMode1 | kJobMode4, FormatVersion(4), kPhaseStartJobResourceChecked, NoOutputMask},
};

// ---- value kinds --------------------------------------------------------------------------

uint32_t PrintModeValue(WeaveInstance& instance, void* answerRecord) {
  // Gathers the answer from three resource items, a position summary asked of the logic module,
  // and the instance's geometry. The items and the summary are obtained before the first write, so
  // an error return leaves the caller's record untouched.
  auto* answer = static_cast<PrintModeAnswer*>(answerRecord);
  const auto* mode = InstanceItem<PrintModeRecord>(instance, kItemPrintMode);
  if (mode == nullptr) return jobcode::kModeNoPrintMode;
  const auto* buffer = InstanceItem<LineBufferRecord>(instance, kItemLineBuffer);
  if (buffer == nullptr) return jobcode::kModeNoLineBuffer;
  const auto* offsets = InstanceItem<OffsetRecord>(instance, kItemOffsets);
  if (offsets == nullptr) return jobcode::kModeNoOffsets;
  int32_t summary[4] = {};
  ModuleQuery query{kLogicInfoPositionSummary, nullptr};
  uint32_t code = CallModule(instance, kModuleLogic, kInternalCall | 1, &query, summary);
  if (code != kOk) return code;
  answer->resolution_1 = static_cast<int16_t>(mode->resolution_1);
  answer->resolution_2 = static_cast<int16_t>(mode->resolution_2);
  answer->resolution_6 = static_cast<int16_t>(mode->resolution_6);
  answer->x_resolution = static_cast<int16_t>(mode->x_resolution);
  answer->y_resolution = static_cast<int16_t>(mode->y_resolution);
  answer->pass_value = mode->pass_value;
  // Integer division drops a remainder: resolution_2 of 720 over y_resolution of 360 gives 2.
  answer->vertical_ratio = static_cast<int16_t>(mode->resolution_2 / mode->y_resolution);
  answer->buffer_lines = buffer->buffer_lines;
  answer->extra_3 = mode->extra[2];
  // The span is the distance between the first two summary entries in either order, so 300 and 120
  // give 180. Widening to 64 bits first keeps the subtraction from overflowing.
  answer->head_span = static_cast<int32_t>(std::llabs(int64_t{summary[1]} - summary[0]));
  answer->mode_value = mode->mode_value;
  answer->extra_1 = mode->extra[0];
  answer->offset_3 = offsets->offset_3;
  answer->offset_4 = offsets->offset_4;
  const uint32_t version = instance.common.version;
  // Later fields are written only for instances of a high enough version. For a lower version they
  // keep whatever the caller had in them.
  if (version >= FormatVersion(3)) answer->step_value = mode->step_value;
  if (version >= FormatVersion(4)) {
    // Copies the descriptor that BuildHeadPositions published; its arrays stay in
    // headPositionArena, so the pointers in the answer are good until FreeStartJobTables runs.
    // Before the table is built the field is left alone.
    if (instance.values.headPositions != nullptr) answer->head_positions = *instance.values.headPositions;
    answer->horizontal_offset = instance.geometry.horizontalOffset;
    answer->vertical_offset_negated = WrappedNegate(instance.geometry.verticalOffset);
  }
  return kOk;
}

using ValueHandler = uint32_t (*)(WeaveInstance& instance, void* answer);

// byState holds one handler per InstanceState value, indexed by the state number. A null entry
// means the kind is not answered in that state.
struct ValueRow {
  int32_t kind;
  uint32_t jobModes;
  uint32_t lowestVersion;
  ValueHandler byState[kStateFailed + 1];
};

// The print mode is answered in the third and fourth slots, which are kStateJobStarted and
// kStatePageOpen. In the created, job made and failed states the query yields kNotHandled.
constexpr ValueRow kValueRows[] = {
    {kValuePrintMode, kJobMode1 | kJobMode8, FormatVersion(0), {nullptr, nullptr, PrintModeValue, PrintModeValue, nullptr}},
};

} // namespace

// A null list is accepted when the count is zero. The return value reports only a bad instance or
// list; what became of each exparam is found in its own result.
uint32_t ApplyExparams(WeaveInstance* instance, uint16_t count, Exparam* exparams, uint32_t phase) {
  if (instance == nullptr) return jobcode::kApplyNoInstance;
  if (count > 0 && exparams == nullptr) return jobcode::kApplyNoList;
  for (uint16_t i = 0; i < count; ++i) {
    Exparam& exparam = exparams[i];
    const ExparamRow* row = nullptr;
    for (const ExparamRow& candidate : kExparamRows) {
      if (candidate.kind == exparam.kind) {
        row = &candidate;
        break;
      }
    }
    // An unknown kind, or one whose row does not serve this mode, phase or version, is skipped
    // with its result unchanged. That lets the same list be passed again in a later phase.
    if (row == nullptr || (row->jobModes & instance->jobMode) == 0 || (row->phases & phase) == 0 ||
        instance->common.version < row->lowestVersion) {
      continue;
    }
    uint32_t answer = row->handler(instance, exparam.p_value);
    const auto current = static_cast<uint32_t>(exparam.result);
    // The first error sticks. A result of kNotHandled takes any answer, kOk gives way only to an
    // error, and any other result stays. For example, kOk followed by a kTiltRange answer, if that
    // counts as an error code, becomes kTiltRange, and a later kOk does not erase it.
    if (current == kNotHandled || (current == kOk && IsErrorCode(answer))) exparam.result = static_cast<int32_t>(answer);
  }
  return kOk;
}

uint32_t GetJobValue(WeaveInstance& instance, const ValueIn* in) {
  if (in == nullptr || in->p_value == nullptr) return jobcode::kGetValueNoRecord;
  // The state indexes byState below, whose last slot is kStateFailed, so a larger number must be
  // turned away before the lookup.
  if (instance.state > kStateFailed) return jobcode::kGetValueState;
  for (const ValueRow& row : kValueRows) {
    if (row.kind != in->kind) continue;
    // The first row of the kind settles the query. Rows further down with the same kind would not
    // be tried.
    if ((row.jobModes & instance.jobMode) == 0 || instance.common.version < row.lowestVersion) return kNotHandled;
    ValueHandler handler = row.byState[instance.state];
    return handler == nullptr ? kNotHandled : handler(instance, in->p_value);
  }
  return kNotHandled;
}

// Validates the record and the state like GetJobValue, but no kind can be set, so a well-formed
// call gets kNotHandled.
uint32_t SetJobValue(WeaveInstance& instance, const ValueIn* in) {
  if (in == nullptr || in->p_value == nullptr) return jobcode::kSetValueNoRecord;
  if (instance.state > kStateFailed) return jobcode::kSetValueState;
  return kNotHandled;
}

// ---- tables and checks --------------------------------------------------------------------

uint32_t CheckChannelFlags(WeaveInstance& instance) {
  // Channel flags are optional: a missing item, or one whose enable is not 1, passes. Once enabled
  // they must carry a payload of at least one flag.
  const auto* flags = InstanceItem<ChannelFlagList>(instance, kItemChannelFlags);
  if (flags == nullptr || flags->enable != 1) return kOk;
  if (flags->payload == nullptr) return jobcode::kFlagsNoPayload;
  if (flags->payload->length < 1) return jobcode::kFlagsEmpty;
  return kOk;
}

// Resolves each ink map entry into a pair of byte codes. With code_index 2 and channel_index 0,
// mapped entries {5, 6, 7} and channel entries {1, 3}, the pair is 7 and 1.
uint32_t BuildCommandInkTable(WeaveInstance& instance) {
  const InkMapTable* map = InstanceItem<InkMapTable>(instance, kItemInkMap2);
  const CodeList* mapped = nullptr;
  const CodeList* channels = nullptr;
  // The second ink map takes precedence, and its own two lists must then exist; there is no
  // falling back to the first set, since the indexes belong to the lists of the same set. Having
  // neither map is not an error.
  if (map != nullptr) {
    mapped = InstanceItem<CodeList>(instance, kItemMappedCodes2);
    channels = InstanceItem<CodeList>(instance, kItemChannelCodes2);
    if (mapped == nullptr || channels == nullptr) return jobcode::kInk2Lists;
  } else {
    map = InstanceItem<InkMapTable>(instance, kItemInkMap);
    if (map == nullptr) return kOk;
    mapped = InstanceItem<CodeList>(instance, kItemMappedCodes);
    channels = InstanceItem<CodeList>(instance, kItemChannelCodes);
    if (mapped == nullptr || channels == nullptr) return jobcode::kInkLists;
  }
  if (map->count == 0) return jobcode::kInkMapEmpty;
  JobValues& values = instance.values;
  // Releases the earlier table before building anew, so repeated calls do not pile up in the
  // arena. The pointer stays null until every index has been checked.
  ArenaFree(System(instance), values.commandInkArena);
  values.commandInks = nullptr;
  auto* table = static_cast<CommandInkTable*>(ArenaNew(instance, values.commandInkArena, 1, sizeof(CommandInkTable)));
  if (table == nullptr) return jobcode::kInkTableMemory[0];
  table->mappedCodes = static_cast<uint8_t*>(ArenaNew(instance, values.commandInkArena, map->count, 1));
  if (table->mappedCodes == nullptr) return jobcode::kInkTableMemory[1];
  table->channelCodes = static_cast<uint8_t*>(ArenaNew(instance, values.commandInkArena, map->count, 1));
  if (table->channelCodes == nullptr) return jobcode::kInkTableMemory[2];
  table->count = map->count;
  for (uint16_t i = 0; i < map->count; ++i) {
    if (map->code_index[i] >= mapped->count) return jobcode::kInkCodeIndex;
    table->mappedCodes[i] = static_cast<uint8_t>(mapped->entries[map->code_index[i]]);
    if (map->channel_index[i] >= channels->count) return jobcode::kInkChannelIndex;
    table->channelCodes[i] = static_cast<uint8_t>(channels->entries[map->channel_index[i]]);
  }
  values.commandInks = table;
  return kOk;
}

uint32_t BuildNozzleUse(WeaveInstance& instance) {
  JobValues& values = instance.values;
  const auto* support = InstanceItem<ByteItem>(instance, kItemValueSupport1044);
  // An existing table is kept as it is, so changed flags take effect only after FreeNozzleUse.
  // Without resource support there is nothing to build, and that counts as success.
  if (values.nozzleUse != nullptr || support == nullptr || support->value == 0) return kOk;
  const auto* codes = InstanceItem<CodeList>(instance, kItemChannelCodes);
  if (codes == nullptr) return jobcode::kUseNoChannels;
  if (codes->count < 1) return jobcode::kUseChannelsEmpty;
  const auto* positions = InstanceItem<HeadPositionTable>(instance, kItemHeadPositions);
  if (positions == nullptr) return jobcode::kUseNoPositions;
  if (positions->head_position_count == 0) return jobcode::kUsePositionsEmpty;
  const auto* flags = InstanceItem<ChannelFlagList>(instance, kItemChannelFlags);
  if (flags == nullptr) return jobcode::kUseNoFlags;
  // Stricter than CheckChannelFlags: here flags that are absent or switched off are an error,
  // because the selected columns come from them.
  if (flags->enable != 1) return jobcode::kUseFlagsOff;
  if (flags->payload == nullptr) return jobcode::kUseNoFlagPayload;
  if (flags->payload->length < 1) return jobcode::kUseFlagsEmpty;
  const auto* channels = InstanceItem<ChannelTable>(instance, kItemChannels);
  if (channels == nullptr) return jobcode::kUseNoChannelTable;

  // Counts first so that the column arrays can be sized exactly. Flags {1, 0, 1, 1} give 3
  // selected and, further down, the columns {0, 2, 3}. Only the value 1 selects.
  uint32_t selected = 0;
  for (uint32_t i = 0; i < flags->payload->length; ++i) selected += flags->payload->flags[i] == 1 ? 1 : 0;
  if (selected < 1) return jobcode::kUseNoneSelected;
  // selectedCount is 16 bits wide, so a larger number could not be recorded. It is reported with
  // the memory code.
  if (selected > UINT16_MAX) return jobcode::kUseMemory[0];

  ItemArena& arena = values.nozzleUseArena;
  auto* use = static_cast<NozzleUseRecord*>(ArenaNew(instance, arena, 1, sizeof(NozzleUseRecord)));
  if (use == nullptr) return jobcode::kUseMemory[0];
  use->channelCount = codes->count;
  use->columnCount = static_cast<uint16_t>(positions->head_position_count);
  use->selectedCount = static_cast<uint16_t>(selected);
  // Borrowed from the resource item, not copied, so the resource has to stay loaded as long as
  // this table is in use.
  use->channelCodes = codes->entries;
  use->channelColumns = static_cast<uint16_t**>(ArenaNew(instance, arena, codes->count, sizeof(uint16_t*)));
  if (use->channelColumns == nullptr) return jobcode::kUseMemory[1];
  use->selectedColumns = static_cast<uint16_t*>(ArenaNew(instance, arena, selected, sizeof(uint16_t)));
  if (use->selectedColumns == nullptr) return jobcode::kUseMemory[2];
  uint32_t next = 0;
  for (uint32_t i = 0; i < flags->payload->length; ++i) {
    if (flags->payload->flags[i] == 1) use->selectedColumns[next++] = static_cast<uint16_t>(i);
  }
  // Every channel gets its own copy of the selected columns, so one channel's list can be changed
  // without touching the others.
  for (uint16_t c = 0; c < codes->count; ++c) {
    use->channelColumns[c] = static_cast<uint16_t*>(ArenaNew(instance, arena, selected, sizeof(uint16_t)));
    if (use->channelColumns[c] == nullptr) return jobcode::kUseMemory[3];
    System(instance).memory.memcpy(use->channelColumns[c], use->selectedColumns, selected * sizeof(uint16_t));
  }
  // Sized by the channel table, not by the channel code list used for the arrays above. A channel
  // table with no entries ends in this error too, because ArenaNew answers null for a zero count.
  use->corrections = static_cast<int32_t*>(ArenaNew(instance, arena, channels->count, sizeof(int32_t)));
  if (use->corrections == nullptr) return jobcode::kUseMemory[4];
  values.nozzleUse = use;
  return kOk;
}

// Checks the first ink map only, and unlike BuildCommandInkTable treats a missing map or list as
// an error. It allocates nothing and changes nothing.
uint32_t CheckInkCodes(WeaveInstance& instance) {
  const auto* map = InstanceItem<InkMapTable>(instance, kItemInkMap);
  if (map == nullptr) return jobcode::kCheckNoInkMap;
  const auto* mapped = InstanceItem<CodeList>(instance, kItemMappedCodes);
  if (mapped == nullptr) return jobcode::kCheckNoMapped;
  const auto* channels = InstanceItem<CodeList>(instance, kItemChannelCodes);
  if (channels == nullptr) return jobcode::kCheckNoChannels;
  if (map->count == 0) return jobcode::kCheckInkMapEmpty;
  for (uint16_t i = 0; i < map->count; ++i) {
    if (map->code_index[i] >= mapped->count) return jobcode::kCheckCodeIndex;
    if (map->channel_index[i] >= channels->count) return jobcode::kCheckChannelIndex;
  }
  return kOk;
}

uint32_t CheckMaskSets(WeaveInstance& instance) {
  const auto* sets = InstanceItem<MaskSetTable>(instance, kItemMaskSets);
  // Mask sets are optional, so an absent, disabled or empty item passes without the patterns being
  // looked at.
  if (sets == nullptr || sets->enable != 1 || sets->payload == nullptr) return kOk;
  const auto* patterns = InstanceItem<MaskPatternTable>(instance, kItemMaskPatterns);
  if (patterns == nullptr) return jobcode::kSetNoPatterns;
  const MaskGroup* group = nullptr;
  for (uint8_t g = 0; g < patterns->group_count; ++g) {
    // The loop does not stop at a match, so with several groups of kind 0 the last one is used.
    if (patterns->groups[g].group_kind == 0) group = &patterns->groups[g];
  }
  if (group == nullptr) return jobcode::kSetNoGroup;
  const MaskSets& payload = *sets->payload;
  if (payload.plane_count < 1) return jobcode::kSetPlanes;
  if (payload.set_count < 1) return jobcode::kSetCount;
  for (uint8_t s = 0; s < payload.set_count; ++s) {
    const MaskSet& set = payload.sets[s];
    if (set.set_length < 1) return jobcode::kSetLength;
    if (set.plane_record_count < 1) return jobcode::kSetPlaneRecords;
    for (uint8_t k = 0; k < set.plane_record_count; ++k) {
      // plane_kind serves as an index into the chosen group's patterns and must be bounded before
      // the pattern is read.
      const uint8_t index = set.planes[k].plane_kind;
      if (index >= group->pattern_count) return jobcode::kSetPatternIndex;
      const MaskPattern& pattern = group->patterns[index];
      if (pattern.dots_a == nullptr && pattern.dots_b == nullptr) return jobcode::kSetNoType;
      if (pattern.pattern_type != 201 && pattern.pattern_type != 202) return jobcode::kSetType;
      // Both data keys together must lead to an existing mask data item; one pattern without data
      // fails the whole check.
      if (FindItem(&instance.engine, kItemMaskData, pattern.data_key_1, pattern.data_key_2) == nullptr) {
        return jobcode::kSetNoData;
      }
    }
  }
  return kOk;
}

uint32_t DecideMaskLimit(WeaveInstance& instance) {
  // Cleared first, so every early return, including the error for a bad tile flag, leaves the
  // limit off.
  instance.common.maskLimitFlag = 0;
  const auto* patterns = InstanceItem<MaskPatternTable>(instance, kItemMaskPatterns);
  const auto* tile = InstanceItem<MaskTileRecord>(instance, kItemMaskTile);
  if (patterns == nullptr || tile == nullptr || patterns->group_count == 0) return kOk;
  uint32_t sum = 0;
  for (uint8_t g = 0; g < patterns->group_count; ++g) {
    const MaskGroup& group = patterns->groups[g];
    // A group of kind 0 counts each of its patterns, a group of kind 1 counts once, and other
    // kinds add nothing. Eight patterns in a kind 0 group give 8; one more group of kind 1 makes
    // it 9.
    if (group.group_kind == 0) sum += group.pattern_count;
    if (group.group_kind == 1) sum += 1;
  }
  if (sum == 0) return kOk;
  // A tile flag of 1 turns the limit on whatever the sum, and other nonzero values are refused.
  // With 0 the sum decides: 8 leaves it off, 9 turns it on.
  if (tile->tile_flag != 0) {
    if (tile->tile_flag != 1) return jobcode::kTileFlag;
    instance.common.maskLimitFlag = 1;
  } else {
    instance.common.maskLimitFlag = sum > 8 ? 1 : 0;
  }
  return kOk;
}

// Head position tables: the position and span of every channel at every head column, in the
// print mode's vertical resolution. Every index the resource gives is checked against the table
// it points into.
uint32_t BuildHeadPositions(WeaveInstance& instance) {
  // Works from one reference channel: its columns are placed absolutely, then the other channels
  // are derived by shifting that row. The counts and the position resolution are required to be
  // positive because they size the arrays and serve as a divisor.
  const auto* table = InstanceItem<HeadPositionTable>(instance, kItemHeadPositions);
  if (table == nullptr) return jobcode::kHeadNoTable;
  if (table->channel_count <= 0) return jobcode::kHeadChannels;
  if (table->head_position_count <= 0) return jobcode::kHeadColumns;
  if (table->position_resolution_2 <= 0) return jobcode::kHeadResolution;
  const auto* rows = InstanceItem<NozzleRowTable>(instance, kItemNozzleRows);
  if (rows == nullptr) return jobcode::kHeadNoRows;
  const auto* channels = InstanceItem<ChannelTable>(instance, kItemChannels);
  if (channels == nullptr) return jobcode::kHeadNoChannelTable;
  const auto* mode = InstanceItem<PrintModeRecord>(instance, kItemPrintMode);
  if (mode == nullptr) return jobcode::kHeadNoPrintMode;
  const auto* params = InstanceItem<CodeList>(instance, kItemRowParams);
  if (params == nullptr) return jobcode::kHeadNoParams;
  // The logic module fills this with one row pointer per item-4 channel. An entry may be null,
  // which rowSpan treats as a failed lookup.
  const int32_t* const* rowRefs = nullptr;
  ModuleQuery query{kLogicInfoRowReferences, nullptr};
  uint32_t code = CallModule(instance, kModuleLogic, kInternalCall | 1, &query, &rowRefs);
  if (code != kOk) return code;
  if (rowRefs == nullptr) return jobcode::kHeadNoRowRefs;

  const auto n = static_cast<uint16_t>(table->channel_count);
  const auto m = static_cast<uint16_t>(table->head_position_count);
  const size_t matrixSize = size_t{table->matrix_rows} * m;
  const int64_t res2 = mode->resolution_2;
  const int64_t posRes2 = table->position_resolution_2;
  // Converts a matrix entry from the table's resolution to the print mode's: 100 at 360 becomes
  // 200 at 720. The product is formed in 64 bits before dividing, and the quotient is truncated
  // toward zero.
  auto position = [&](uint16_t channel, uint16_t column, int64_t& value) {
    size_t at = size_t{table->matrix_offset[channel]} + column;
    if (at >= matrixSize) return false;
    value = table->position_matrix[at] * res2 / posRes2;
    return true;
  };
  // The span of the weave logic row that a nozzle row's first block feeds.
  auto rowSpan = [&](const NozzleRow& row, int32_t& span) {
    uint16_t h = row.blocks[0].block_channel;
    if (h >= channels->count || rowRefs[h] == nullptr) return false;
    // The span is entry 2 minus entry 1 of the logic row, so 40 and 100 give 60.
    span = rowRefs[h][2] - rowRefs[h][1];
    return true;
  };

  JobValues& values = instance.values;
  ItemArena& arena = values.headPositionArena;
  auto* descriptor = static_cast<HeadPositionDescriptor*>(ArenaNew(instance, arena, 1, sizeof(HeadPositionDescriptor)));
  if (descriptor == nullptr) return jobcode::kHeadMemory[0];
  auto* parameters = static_cast<uint8_t*>(ArenaNew(instance, arena, n, 1));
  auto** positions = static_cast<int32_t**>(ArenaNew(instance, arena, n, sizeof(int32_t*)));
  auto** spans = static_cast<int32_t**>(ArenaNew(instance, arena, n, sizeof(int32_t*)));
  if (parameters == nullptr || positions == nullptr || spans == nullptr) return jobcode::kHeadMemory[1];
  for (uint16_t i = 0; i < n; ++i) {
    positions[i] = static_cast<int32_t*>(ArenaNew(instance, arena, m, sizeof(int32_t)));
    spans[i] = static_cast<int32_t*>(ArenaNew(instance, arena, m, sizeof(int32_t)));
    if (positions[i] == nullptr || spans[i] == nullptr) return jobcode::kHeadMemory[2];
    uint16_t paramIndex = table->channel_param_index[i];
    if (paramIndex >= params->count) return jobcode::kHeadIndex;
    parameters[i] = static_cast<uint8_t>(params->entries[paramIndex]);
  }

  const NozzleRow* first = nullptr;
  // The reference is the first nozzle row whose channel and head position both lie inside the
  // table. Rows outside it are passed over; having none that fits is an error.
  for (uint16_t k = 0; k < rows->row_count && first == nullptr; ++k) {
    if (rows->rows[k].row_channel < n && rows->rows[k].head_position < m) first = &rows->rows[k];
  }
  if (first == nullptr) return jobcode::kHeadNoRow;
  const uint16_t c = first->row_channel;
  const NozzleBlock& block = first->blocks[0];
  if (block.block_channel >= channels->count) return jobcode::kHeadIndex;
  if (table->matrix_offset[c] >= table->matrix_rows) return jobcode::kHeadMatrixOffset;
  const ChannelEntry& h = channels->entries[block.block_channel];
  int64_t pcd = 0;
  if (!position(c, first->head_position, pcd)) return jobcode::kHeadIndex;
  // Subtracting pcd anchors the row, so the reference column itself lands on the offset plus the
  // block's own terms. With horizontal offset 10, pcd 200, pitch 2, line offset 3, base position 4
  // and channel value 1, base is -187, and the column at 200 ends up at 13.
  const int64_t base = int64_t{instance.geometry.horizontalOffset} - pcd + int64_t{h.pitch} * block.line_offset -
                       h.base_position + h.channel_value;
  int32_t span = 0;
  if (!rowSpan(*first, span)) return jobcode::kHeadIndex;
  for (uint16_t j = 0; j < m; ++j) {
    int64_t p = 0;
    if (!position(c, j, p)) return jobcode::kHeadIndex;
    positions[c][j] = static_cast<int32_t>(p + base);
    spans[c][j] = span;
  }
  // Revisits the reference channel too, which is harmless to the positions: its shift is 0, so
  // positions[c] keeps its values for the channels that follow.
  for (uint16_t i = 0; i < n; ++i) {
    if (table->matrix_offset[i] >= table->matrix_rows) return jobcode::kHeadMatrixOffset;
    // The channel's first nozzle row supplies its span. Since span is declared outside the loop, a
    // channel with no row carries on with the span found last.
    for (uint16_t k = 0; k < rows->row_count; ++k) {
      if (rows->rows[k].row_channel == i) {
        if (!rowSpan(rows->rows[k], span)) return jobcode::kHeadIndex;
        break;
      }
    }
    // The sign follows reference minus channel: start positions 30 and 20 at 360, converted to
    // 720, shift the channel by 20.
    const int64_t shift = (int64_t{table->start_position[c]} - table->start_position[i]) * res2 / posRes2;
    for (uint16_t j = 0; j < m; ++j) {
      positions[i][j] = static_cast<int32_t>(shift + positions[c][j]);
      spans[i][j] = span;
    }
  }
  *descriptor = HeadPositionDescriptor{n, m, parameters, positions, spans};
  values.headPositions = descriptor;
  return kOk;
}

// Each pointer is cleared along with its arena, which is what the null test in PrintModeValue
// relies on. The nozzle use table is not included and has its own release.
void FreeStartJobTables(WeaveInstance& instance) {
  JobValues& values = instance.values;
  const SystemRecord& system = System(instance);
  ArenaFree(system, values.commandInkArena);
  values.commandInks = nullptr;
  ArenaFree(system, values.headPositionArena);
  values.headPositions = nullptr;
  ArenaFree(system, values.headNumberArena);
  values.headNumbers = nullptr;
}

// Clearing the pointer also lets BuildNozzleUse build again, as it does nothing while a table is
// present.
void FreeNozzleUse(WeaveInstance& instance) {
  ArenaFree(System(instance), instance.values.nozzleUseArena);
  instance.values.nozzleUse = nullptr;
}

} // namespace weave
