/*
 * Ties each item kind to the format version it starts at and to the functions that handle it: a
 * parser, a step after loading and a default. A null function means the kind has no such step;
 * only the head positions have one after loading. The rows are ordered by starting version, and a
 * row of kind 0 closes the table. FindItemRow relies on that row to stop, so new rows go before it
 * and no item may use kind 0.
 */
#include "ItemTable.h"

namespace weave {
namespace {

// The same upper version bound stands in every row but the closing one, so the rows differ in
// where a kind begins and not in where it ends. Raising it here raises it for all of them.
constexpr uint32_t kHighest = 0x2FFFF;

} // namespace

// Kind 30 comes before kind 29: the order of the free, post-load and default steps.
const ItemTableRow kItemTable[] = {
    {kItemPrintMode, FormatVersion(0), kHighest, ParsePrintMode, nullptr, DefaultPrintMode},
    {kItemWeavePatterns, FormatVersion(0), kHighest, ParseWeavePatterns, nullptr, DefaultWeavePatterns},
    {kItemPatternGroups, FormatVersion(0), kHighest, ParsePatternGroups, nullptr, DefaultPatternGroups},
    {kItemChannels, FormatVersion(0), kHighest, ParseChannels, nullptr, DefaultChannels},
    {kItemWeaveOptions, FormatVersion(0), kHighest, ParseWeaveOptions, nullptr, DefaultWeaveOptions},
    {kItemOffsets, FormatVersion(0), kHighest, ParseOffsets, nullptr, DefaultOffsets},
    {kItemLineBuffer, FormatVersion(0), kHighest, ParseLineBuffer, nullptr, DefaultLineBuffer},
    {kItemLineSlots, FormatVersion(0), kHighest, ParseLineSlots, nullptr, DefaultLineSlots},
    {kItemNozzleRows, FormatVersion(0), kHighest, ParseNozzleRows, nullptr, DefaultNozzleRows},
    {kItemMappedCodes, FormatVersion(0), kHighest, ParseMappedCodes, nullptr, DefaultMappedCodes},
    {kItemRowCodes, FormatVersion(0), kHighest, ParseRowCodes, nullptr, DefaultRowCodes},
    {kItemRowParams, FormatVersion(0), kHighest, ParseRowParams, nullptr, DefaultRowParams},
    {kItemChannelCodes, FormatVersion(0), kHighest, ParseChannelCodes, nullptr, DefaultChannelCodes},
    {kItemNozzleRowTypes, FormatVersion(0), kHighest, ParseNozzleRowTypes, nullptr, DefaultNozzleRowTypes},
    {kItemCommandForm, FormatVersion(0), kHighest, ParseCommandForm, nullptr, DefaultCommandForm},
    {kItemPositionOption, FormatVersion(0), kHighest, ParsePositionOption, nullptr, DefaultPositionOption},
    {kItemMaskPatterns, FormatVersion(0), kHighest, ParseMaskPatterns, nullptr, nullptr},
    {kItemMaskData, FormatVersion(0), kHighest, ParseMaskData, nullptr, nullptr},
    {kItemBlockSelection, FormatVersion(0), kHighest, ParseBlockSelection, nullptr, nullptr},
    {kItemStamp, FormatVersion(0), kHighest, ParseStamp, nullptr, nullptr},
    {kItemId, FormatVersion(0), kHighest, ParseResourceId, nullptr, nullptr},
    {kItemPassRuleA, FormatVersion(0), kHighest, ParsePassRuleA, nullptr, nullptr},
    {kItemPassRuleB, FormatVersion(0), kHighest, ParsePassRuleB, nullptr, nullptr},
    {kItemInkMap, FormatVersion(0), kHighest, ParseInkMap, nullptr, DefaultInkMap},
    {kItemPassRuleC, FormatVersion(0), kHighest, ParsePassRuleC, nullptr, nullptr},
    {kItemChannelFlags, FormatVersion(0), kHighest, ParseChannelFlags, nullptr, DefaultChannelFlags},
    {kItemMaskSets, FormatVersion(0), kHighest, ParseMaskSets, nullptr, nullptr},
    {kItemValueSupport1025, FormatVersion(0), kHighest, ParseValueSupport1025, nullptr, nullptr},
    {kItemValueSupport1026, FormatVersion(0), kHighest, ParseValueSupport1026, nullptr, nullptr},
    {kItemMaskTile, FormatVersion(0), kHighest, ParseMaskTile, nullptr, nullptr},
    {kItemValueInfo1027, FormatVersion(1), kHighest, ParseValueInfo1027, nullptr, nullptr},
    {kItemPassRuleTable, FormatVersion(1), kHighest, ParsePassRuleTable, nullptr, nullptr},
    {kItemValueSupport1029, FormatVersion(2), kHighest, ParseValueSupport1029, nullptr, nullptr},
    {kItemHeadTiltSupport, FormatVersion(4), kHighest, ParseHeadTiltSupport, nullptr, nullptr},
    {kItemHeadPositions, FormatVersion(4), kHighest, ParseHeadPositions, DeriveHeadPositions, DefaultHeadPositions},
    {kItemValueSupport1044, FormatVersion(4), kHighest, ParseValueSupport1044, nullptr, nullptr},
    {kItemTransformOption, FormatVersion(4), kHighest, ParseTransformOption, nullptr, nullptr},
    {kItemInkMap2, FormatVersion(5), kHighest, ParseInkMap2, nullptr, nullptr},
    {kItemMappedCodes2, FormatVersion(5), kHighest, ParseMappedCodes2, nullptr, nullptr},
    {kItemChannelCodes2, FormatVersion(5), kHighest, ParseChannelCodes2, nullptr, nullptr},
    {kItemValueSupport1049, FormatVersion(5), kHighest, ParseValueSupport1049, nullptr, nullptr},
    {kItemCommandInkSelection, FormatVersion(5), kHighest, ParseCommandInkSelection, nullptr, nullptr},
    {0, 0, 0, nullptr, nullptr, nullptr},
};

// Looks a row up by kind alone and does not test the format version, so a caller that cares has to
// compare the row's bounds itself. Kind 30, for example, is found whatever the format of the
// block. The row belongs to the static table and is not to be freed.
const ItemTableRow* FindItemRow(int32_t kind) {
  // The scan ends at the closing row before comparing it, so asking for kind 0 gives null like an
  // unknown kind. If a kind were listed twice, the earlier row would win.
  for (const ItemTableRow* row = kItemTable; row->kind != 0; ++row) {
    if (row->kind == kind) return row;
  }
  return nullptr;
}

} // namespace weave
