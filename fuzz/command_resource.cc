// The command resource parser on arbitrary bytes, then a send of every group it loaded, with a
// value callback that answers every type code (by the parameter id) and a sink that refuses every
// seventh command. Groups whose commands need more than 1 MiB are not sent, to keep within the
// fuzzer's memory limit, nor groups whose checksums over checksums multiply beyond a budget (each
// path through nested checksums computes them once more).
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "CommandResource.h"
#include "ComputedItem.h"

namespace {

constexpr int32_t kTypeCodes[] = {0, 1, 2, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7, 3, -8};
constexpr int64_t kMaxSendBytes = 1 << 20;

// 8 elements of 8 bytes at most; a string's NUL falls where the id says.
int32_t AnyValue(void* context, int32_t id, void** data, int32_t* size, int32_t* type) {
  auto* cells = static_cast<std::array<uint8_t, 64>*>(context);
  const auto u = static_cast<uint32_t>(id);
  *type = kTypeCodes[u % std::size(kTypeCodes)];
  const int32_t count = static_cast<int32_t>((u >> 4) % 9);
  const int32_t width = *type == 2 ? 1 : *type == 5 || *type == -5 ? 2 : *type == -3 || *type == -4 ? 1
                        : *type == 6 || *type == 7 || *type == -6 || *type == -7 ? 8 : 4;
  for (size_t i = 0; i < cells->size(); ++i) (*cells)[i] = static_cast<uint8_t>('a' + i);
  if (*type == -4 && count > 0) (*cells)[static_cast<size_t>(count - 1)] = (u & 0x100) ? 0 : 'z';
  *data = count > 0 ? cells->data() : nullptr;
  *size = width;
  return count;
}

class CountingSink final : public pipeline::SpoolSink {
public:
  int32_t Send(const uint8_t* data, int32_t size) override {
    if (data == nullptr || size <= 0) __builtin_trap();
    checksum_ += data[0] + data[size - 1];
    return ++calls_ % 7 != 0;
  }

private:
  uint32_t calls_ = 0;
  uint32_t checksum_ = 0;
};

constexpr uint64_t kChecksumBudget = 100000;

uint64_t ChecksumCost(const pipeline::CommandItemList& items, size_t i, std::vector<uint64_t>& memo) {
  const auto* c = dynamic_cast<const pipeline::ChecksumItem*>(items[i].get());
  if (c == nullptr) return 0;
  if (memo[i] != 0) return memo[i];
  uint64_t cost = 1;
  const int64_t end = std::min<int64_t>(c->Last(), static_cast<int64_t>(items.size()) - 1);
  for (int64_t j = c->First(); j <= end && cost <= kChecksumBudget; ++j)
    if (static_cast<size_t>(j) != i) cost += ChecksumCost(items, static_cast<size_t>(j), memo);
  return memo[i] = std::min(cost, kChecksumBudget + 1);
}

bool WithinBudget(const pipeline::CommandGroup& group) {
  for (const auto& command : group.Commands()) {
    const auto& items = command->Items();
    std::vector<uint64_t> memo(items.size(), 0);
    uint64_t total = 0;
    for (size_t i = 0; i < items.size() && total <= kChecksumBudget; ++i) total += ChecksumCost(items, i, memo);
    if (total > kChecksumBudget) return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<uint8_t, 64> cells{};
  pipeline::CommandResource resource;
  resource.Parse(std::span<const uint8_t>(data, size), &cells, AnyValue);
  CountingSink sink;
  // Send picks the first group of an id, so only first groups are checked and sent.
  std::vector<int32_t> seen;
  for (const auto& group : resource.Groups()) {
    if (std::find(seen.begin(), seen.end(), group->Id()) != seen.end()) continue;
    seen.push_back(group->Id());
    if (resource.SendCapacity(*group) > kMaxSendBytes || !WithinBudget(*group)) continue;
    resource.Send(group->Id(), sink);
  }
  return 0;
}
