#include "ItemTable.h"

namespace weave {
namespace {

constexpr uint32_t V(uint32_t minor) { return 0x20000u | minor; }
constexpr uint32_t kHighest = 0x2FFFF;

} // namespace

// Kind 30 comes before kind 29: the order of the free, post-load and default steps.
const ItemTableRow kItemTable[] = {
    {kItemPrintMode, V(0), kHighest, ParsePrintMode, nullptr, DefaultPrintMode},
    {kItemWeavePatterns, V(0), kHighest, ParseWeavePatterns, nullptr, DefaultWeavePatterns},
    {kItemPatternGroups, V(0), kHighest, ParsePatternGroups, nullptr, DefaultPatternGroups},
    {kItemChannels, V(0), kHighest, ParseChannels, nullptr, DefaultChannels},
    {kItemWeaveOptions, V(0), kHighest, ParseWeaveOptions, nullptr, DefaultWeaveOptions},
    {kItemOffsets, V(0), kHighest, ParseOffsets, nullptr, DefaultOffsets},
    {kItemLineBuffer, V(0), kHighest, ParseLineBuffer, nullptr, DefaultLineBuffer},
    {kItemLineSlots, V(0), kHighest, ParseLineSlots, nullptr, DefaultLineSlots},
    {kItemNozzleRows, V(0), kHighest, ParseNozzleRows, nullptr, DefaultNozzleRows},
    {kItemMappedCodes, V(0), kHighest, ParseMappedCodes, nullptr, DefaultMappedCodes},
    {kItemRowCodes, V(0), kHighest, ParseRowCodes, nullptr, DefaultRowCodes},
    {kItemRowParams, V(0), kHighest, ParseRowParams, nullptr, DefaultRowParams},
    {kItemChannelCodes, V(0), kHighest, ParseChannelCodes, nullptr, DefaultChannelCodes},
    {kItemNozzleRowTypes, V(0), kHighest, ParseNozzleRowTypes, nullptr, DefaultNozzleRowTypes},
    {kItemCommandForm, V(0), kHighest, ParseCommandForm, nullptr, DefaultCommandForm},
    {kItemPositionOption, V(0), kHighest, ParsePositionOption, nullptr, DefaultPositionOption},
    {kItemMaskPatterns, V(0), kHighest, ParseMaskPatterns, nullptr, nullptr},
    {kItemMaskData, V(0), kHighest, ParseMaskData, nullptr, nullptr},
    {kItemBlockSelection, V(0), kHighest, ParseBlockSelection, nullptr, nullptr},
    {kItemStamp, V(0), kHighest, ParseStamp, nullptr, nullptr},
    {kItemId, V(0), kHighest, ParseResourceId, nullptr, nullptr},
    {kItemPassRuleA, V(0), kHighest, ParsePassRuleA, nullptr, nullptr},
    {kItemPassRuleB, V(0), kHighest, ParsePassRuleB, nullptr, nullptr},
    {kItemInkMap, V(0), kHighest, ParseInkMap, nullptr, DefaultInkMap},
    {kItemPassRuleC, V(0), kHighest, ParsePassRuleC, nullptr, nullptr},
    {kItemChannelFlags, V(0), kHighest, ParseChannelFlags, nullptr, DefaultChannelFlags},
    {kItemMaskSets, V(0), kHighest, ParseMaskSets, nullptr, nullptr},
    {kItemValueSupport1025, V(0), kHighest, ParseValueSupport1025, nullptr, nullptr},
    {kItemValueSupport1026, V(0), kHighest, ParseValueSupport1026, nullptr, nullptr},
    {kItemMaskTile, V(0), kHighest, ParseMaskTile, nullptr, nullptr},
    {kItemValueInfo1027, V(1), kHighest, ParseValueInfo1027, nullptr, nullptr},
    {kItemPassRuleTable, V(1), kHighest, ParsePassRuleTable, nullptr, nullptr},
    {kItemValueSupport1029, V(2), kHighest, ParseValueSupport1029, nullptr, nullptr},
    {kItemHeadTiltSupport, V(4), kHighest, ParseHeadTiltSupport, nullptr, nullptr},
    {kItemHeadPositions, V(4), kHighest, ParseHeadPositions, DeriveHeadPositions, DefaultHeadPositions},
    {kItemValueSupport1044, V(4), kHighest, ParseValueSupport1044, nullptr, nullptr},
    {kItemTransformOption, V(4), kHighest, ParseTransformOption, nullptr, nullptr},
    {kItemInkMap2, V(5), kHighest, ParseInkMap2, nullptr, nullptr},
    {kItemMappedCodes2, V(5), kHighest, ParseMappedCodes2, nullptr, nullptr},
    {kItemChannelCodes2, V(5), kHighest, ParseChannelCodes2, nullptr, nullptr},
    {kItemValueSupport1049, V(5), kHighest, ParseValueSupport1049, nullptr, nullptr},
    {kItemCommandInkSelection, V(5), kHighest, ParseCommandInkSelection, nullptr, nullptr},
    {0, 0, 0, nullptr, nullptr, nullptr},
};

const ItemTableRow* FindItemRow(int32_t kind) {
  for (const ItemTableRow* row = kItemTable; row->kind != 0; ++row) {
    if (row->kind == kind) return row;
  }
  return nullptr;
}

} // namespace weave
