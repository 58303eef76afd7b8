#pragma once
// The items that carry their bytes in the file: a literal block and a block repeated a number of
// times. Both are non-empty and, repeated, at most INT32_MAX bytes (the reader checks).
#include <cstdint>
#include <vector>

#include "CommandItem.h"

namespace pipeline {

class LiteralItem final : public CommandItem {
public:
  LiteralItem(const CommandItemHeader& header, std::vector<uint8_t> bytes)
      : CommandItem(header), bytes_(std::move(bytes)) {}
  int32_t GetSize() const override { return static_cast<int32_t>(bytes_.size()); }
  int32_t Write(uint8_t* out, int64_t room) const override;

private:
  std::vector<uint8_t> bytes_;
};

class RepeatItem final : public CommandItem {
public:
  RepeatItem(const CommandItemHeader& header, std::vector<uint8_t> bytes, int32_t repeatCount)
      : CommandItem(header), bytes_(std::move(bytes)), repeatCount_(repeatCount) {}
  int32_t GetSize() const override;
  int32_t Write(uint8_t* out, int64_t room) const override;

private:
  std::vector<uint8_t> bytes_;
  int32_t repeatCount_;
};

} // namespace pipeline
