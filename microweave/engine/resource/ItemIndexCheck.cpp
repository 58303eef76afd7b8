// After loading, the indexes items hold into other items are checked against those items, so
// that no consumer follows one out of its table. An absent target is the consumer's to report.
#include "ItemTable.h"
#include "WeaveCodes.h"

namespace weave {
namespace {

// The cast is unchecked, so T has to be the type that was stored for that kind. The null tests
// further down cover an item that is not held.
template <typename T>
const T* Held(const ResourceContext& c, int32_t kind) {
  return static_cast<const T*>(c.items[kind]);
}

// A null table lets any index through, while a table that is present but empty refuses even index
// 0, since 0 < 0 is false. With count 4, index 3 passes and index 4 does not.
bool Below(uint32_t index, const void* table, uint32_t count) { return table == nullptr || index < count; }

} // namespace

void CheckItemIndexes(ItemReader& r, ResourceContext& c) {
  const auto* patterns = Held<WeavePatternTable>(c, kItemWeavePatterns);
  const auto* groups = Held<PatternGroupTable>(c, kItemPatternGroups);
  const auto* channels = Held<ChannelTable>(c, kItemChannels);
  const auto* rows = Held<NozzleRowTable>(c, kItemNozzleRows);
  const auto* mapped = Held<CodeList>(c, kItemMappedCodes);
  const auto* rowCodes = Held<CodeList>(c, kItemRowCodes);
  const auto* rowParams = Held<CodeList>(c, kItemRowParams);
  const auto* channelCodes = Held<CodeList>(c, kItemChannelCodes);
  const auto* rowTypes = Held<NozzleRowTypeTable>(c, kItemNozzleRowTypes);
  const auto* slots = Held<LineSlotTable>(c, kItemLineSlots);
  // The 0 given for a null list never decides anything, because Below tests the pointer first.
  auto count = [](const auto* list) { return list == nullptr ? 0u : uint32_t{list->count}; };

  // The null test sits in the loop condition, so an absent table is simply walked zero times.
  for (uint16_t g = 0; groups != nullptr && g < groups->count; ++g) {
    for (uint16_t i = 0; i < groups->entries[g].count; ++i) {
      const uint16_t pattern = groups->entries[g].entries[i].pattern_index;
      if (!Require(r, patterns == nullptr || pattern < patterns->pattern_count, rescode::kRowIndex)) return;
    }
  }
  for (uint16_t i = 0; channels != nullptr && i < channels->count; ++i) {
    if (!Require(r, Below(channels->entries[i].pattern_group, groups, count(groups)), rescode::kRowIndex)) return;
  }
  for (uint16_t k = 0; rows != nullptr && k < rows->row_count; ++k) {
    const NozzleRow& row = rows->rows[k];
    // Blocks are walked only when the row's own three indexes hold, and the first bad block ends
    // the walk, so the one Require below reports for the whole row.
    bool inside = Below(row.row_code_index, rowCodes, count(rowCodes)) &&
                  Below(row.row_param_index, rowParams, count(rowParams)) &&
                  Below(row.row_type, rowTypes, count(rowTypes));
    for (uint16_t b = 0; inside && b < row.block_count; ++b) {
      const NozzleBlock& block = row.blocks[b];
      inside = Below(block.block_channel, channels, count(channels)) &&
               Below(block.channel_code_ref, channelCodes, count(channelCodes)) &&
               Below(block.ink_ref, mapped, count(mapped)) && Below(block.line_slot, slots, count(slots));
    }
    if (!Require(r, inside, rescode::kRowIndex)) return;
  }
}

} // namespace weave
