#pragma once
// The static table of item kinds: version range and the parse, post-load and default steps of
// each. Steps report failure through the reader (its first error).
#include <cstdint>

#include "ItemReader.h"
#include "WeaveResource.h"

namespace weave {

using ParseStep = void (*)(ItemReader& reader, ResourceContext& context);
using PostLoadStep = void (*)(ItemReader& allocator, ResourceContext& context);
using DefaultStep = void (*)(ItemReader& allocator, const DefaultsRecord& defaults, void*& record);

struct ItemTableRow {
  int32_t kind;
  uint32_t lowestVersion;
  uint32_t highestVersion;
  ParseStep parse;
  PostLoadStep postLoad;
  DefaultStep makeDefault;
};

// Ended by a row of kind 0.
extern const ItemTableRow kItemTable[];
const ItemTableRow* FindItemRow(int32_t kind);

// Makes the record of `kind` the reader's new allocation target: frees what the kind held and
// points the reader's allocations at the kind's arena. Returns the slot to fill.
void*& BeginItem(ItemReader& reader, ResourceContext& context, int32_t kind);
void FreeItem(ResourceContext& context, int32_t kind);

// Parse steps, one per kind (kinds 19-21 are the container's own).
void ParsePrintMode(ItemReader& r, ResourceContext& c);
void ParseOffsets(ItemReader& r, ResourceContext& c);
void ParseLineBuffer(ItemReader& r, ResourceContext& c);
void ParseLineSlots(ItemReader& r, ResourceContext& c);
void ParseMappedCodes(ItemReader& r, ResourceContext& c);
void ParseRowCodes(ItemReader& r, ResourceContext& c);
void ParseRowParams(ItemReader& r, ResourceContext& c);
void ParseChannelCodes(ItemReader& r, ResourceContext& c);
void ParseMappedCodes2(ItemReader& r, ResourceContext& c);
void ParseChannelCodes2(ItemReader& r, ResourceContext& c);
void ParseNozzleRowTypes(ItemReader& r, ResourceContext& c);
void ParseCommandForm(ItemReader& r, ResourceContext& c);
void ParsePositionOption(ItemReader& r, ResourceContext& c);
void ParseInkMap(ItemReader& r, ResourceContext& c);
void ParseInkMap2(ItemReader& r, ResourceContext& c);
void ParseChannelFlags(ItemReader& r, ResourceContext& c);
void ParseValueSupport1025(ItemReader& r, ResourceContext& c);
void ParseValueSupport1026(ItemReader& r, ResourceContext& c);
void ParseValueInfo1027(ItemReader& r, ResourceContext& c);
void ParseValueSupport1029(ItemReader& r, ResourceContext& c);
void ParseHeadTiltSupport(ItemReader& r, ResourceContext& c);
void ParseValueSupport1044(ItemReader& r, ResourceContext& c);
void ParseValueSupport1049(ItemReader& r, ResourceContext& c);
void ParseCommandInkSelection(ItemReader& r, ResourceContext& c);
void ParseWeavePatterns(ItemReader& r, ResourceContext& c);
void ParsePatternGroups(ItemReader& r, ResourceContext& c);
void ParseChannels(ItemReader& r, ResourceContext& c);
void ParseNozzleRows(ItemReader& r, ResourceContext& c);
void ParseHeadPositions(ItemReader& r, ResourceContext& c);
void ParseWeaveOptions(ItemReader& r, ResourceContext& c);
void ParsePassRuleA(ItemReader& r, ResourceContext& c);
void ParsePassRuleB(ItemReader& r, ResourceContext& c);
void ParsePassRuleC(ItemReader& r, ResourceContext& c);
void ParsePassRuleTable(ItemReader& r, ResourceContext& c);
void ParseTransformOption(ItemReader& r, ResourceContext& c);
void ParseMaskPatterns(ItemReader& r, ResourceContext& c);
void ParseMaskData(ItemReader& r, ResourceContext& c);
void ParseMaskSets(ItemReader& r, ResourceContext& c);
void ParseMaskTile(ItemReader& r, ResourceContext& c);
void ParseBlockSelection(ItemReader& r, ResourceContext& c);
void ParseStamp(ItemReader& r, ResourceContext& c);
void ParseResourceId(ItemReader& r, ResourceContext& c);

void DeriveHeadPositions(ItemReader& allocator, ResourceContext& c);
// Fails with kRowIndex when an item indexes past another item it refers to.
void CheckItemIndexes(ItemReader& reader, ResourceContext& c);

void DefaultPrintMode(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultWeavePatterns(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultPatternGroups(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultChannels(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultWeaveOptions(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultOffsets(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultLineBuffer(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultLineSlots(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultNozzleRows(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultMappedCodes(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultRowCodes(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultRowParams(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultChannelCodes(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultNozzleRowTypes(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultCommandForm(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultPositionOption(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultInkMap(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultChannelFlags(ItemReader& a, const DefaultsRecord& d, void*& record);
void DefaultHeadPositions(ItemReader& a, const DefaultsRecord& d, void*& record);

// Shared sub-records (item 2, 5 and 37 use them).
void ReadListHeader(ItemReader& r, ListHeader& header);
void ReadOptionalValue(ItemReader& r, OptionalValue& value);
void ReadRangePair(ItemReader& r, RangePair& pair);
void ReadPeriodicMapList(ItemReader& r, PeriodicMapList& list);
void ReadConditionList(ItemReader& r, ConditionList& list);
void ReadConditionRecordList(ItemReader& r, ConditionRecordList& list);

template <typename T>
T* BeginRecord(ItemReader& r, ResourceContext& c, int32_t kind) {
  void*& slot = BeginItem(r, c, kind);
  auto* record = r.Record<T>();
  slot = record;
  return record;
}

// A gated item: the payload is read only when the enable byte is 1.
template <typename Payload>
Payload* BeginGated(ItemReader& r, ResourceContext& c, int32_t kind) {
  auto* record = BeginRecord<Gated<Payload>>(r, c, kind);
  if (record == nullptr) return nullptr;
  record->enable = r.U8();
  if (record->enable != 1 || r.Failed()) return nullptr;
  record->payload = r.Record<Payload>();
  return record->payload;
}

// Checks a value read from the stream; false (with `code` unless an earlier error stands).
inline bool Require(ItemReader& r, bool holds, uint32_t code) {
  if (!holds) r.Fail(code);
  return holds && !r.Failed();
}

} // namespace weave
