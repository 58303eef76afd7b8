#pragma once
// A number computed at send time over other items of the same command: the length of items
// first to last (LengthItem) or the sum of their bytes (ChecksumItem). Both run over the current
// values, so they may cover items that stand after them; both skip themselves and stop at the
// end of the command.
#include <cstdint>

#include "CommandItem.h"

namespace pipeline {

class ComputedItem : public CommandItem {
public:
  // first and last are non-negative positions in items, the item list of the item's own command.
  ComputedItem(const CommandItemHeader& header, int32_t first, int32_t last, const CommandItemList* items)
      : CommandItem(header), first_(first), last_(last), items_(items) {}

  int32_t GetSize() const override { return FixedFormatWidth(Format()); }
  int32_t Write(uint8_t* out, int64_t room) const override;
  virtual int32_t ComputeValue() const = 0;

  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }

protected:
  // Calls visit(item) for every covered item other than this one, in order.
  template <typename Visit> void ForEachCovered(Visit visit) const {
    const auto end = static_cast<int64_t>(items_->size());
    for (int64_t i = first_; i <= last_ && i < end; ++i) {
      const CommandItem* item = (*items_)[static_cast<size_t>(i)].get();
      if (item != this) visit(*item);
    }
  }

private:
  int32_t first_;
  int32_t last_;
  const CommandItemList* items_;
};

class LengthItem final : public ComputedItem {
public:
  using ComputedItem::ComputedItem;
  int32_t ComputeValue() const override;
};

class ChecksumItem final : public ComputedItem {
public:
  using ComputedItem::ComputedItem;
  int32_t ComputeValue() const override;
};

} // namespace pipeline
