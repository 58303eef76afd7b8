// The command resource file, parsed from memory: "COMRES_", three version characters, then
// groups of commands of items, all integers little-endian and unaligned.
#include <algorithm>
#include <cstring>
#include <limits>

#include "ByteBlockItems.h"
#include "CommandResource.h"
#include "ComputedItem.h"
#include "ParameterItem.h"

namespace pipeline {

namespace {

constexpr size_t kSignatureSize = sizeof kCommandResourceSignature - 1;
constexpr size_t kVersionSize = 3;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Reads fields from the front of the bytes; a field longer than what is left fails.
class ByteCursor {
public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool U32(uint32_t& v) {
    if (bytes_.size() < 4) return false;
    v = uint32_t{bytes_[0]} | uint32_t{bytes_[1]} << 8 | uint32_t{bytes_[2]} << 16 | uint32_t{bytes_[3]} << 24;
    bytes_ = bytes_.subspan(4);
    return true;
  }
  bool U8(uint8_t& v) {
    if (bytes_.empty()) return false;
    v = bytes_[0];
    bytes_ = bytes_.subspan(1);
    return true;
  }
  // A block of n bytes, n at least 1 (a read of nothing fails) and no more than is left.
  bool Block(uint32_t n, std::vector<uint8_t>& out) {
    if (n == 0 || n > bytes_.size()) return false;
    out.assign(bytes_.begin(), bytes_.begin() + n);
    bytes_ = bytes_.subspan(n);
    return true;
  }
  bool Skip(size_t n, std::span<const uint8_t>& taken) {
    if (n > bytes_.size()) return false;
    taken = bytes_.first(n);
    bytes_ = bytes_.subspan(n);
    return true;
  }

private:
  std::span<const uint8_t> bytes_;
};

// Digits build the number, '-' makes it negative, any other character ends it.
int32_t ParseVersion(std::span<const uint8_t> text) {
  int32_t value = 0;
  int32_t sign = 1;
  for (uint8_t c : text) {
    if (c == '-') {
      sign = -1;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    } else {
      break;
    }
  }
  return sign * value;
}

bool KnownVersion(int32_t version) { return version == 100 || version == 101 || version == 110; }

class ItemReader {
public:
  ItemReader(ByteCursor& in, int32_t version, void* context, GetValueCallback func)
      : in_(in), version_(version), context_(context), func_(func) {}

  std::unique_ptr<CommandItem> Read(const CommandItemList* owner) {
    CommandItemHeader h;
    uint32_t kind = 0, format = 0, optional = 0, byteOrder = 0;
    if (!in_.U32(kind) || !in_.U32(format)) return nullptr;
    if (version_ >= 101 && !in_.U32(optional)) return nullptr;
    if (version_ >= 110 && !in_.U32(byteOrder)) return nullptr;
    h.kind = static_cast<int32_t>(kind);
    h.format = static_cast<int32_t>(format);
    h.optional = static_cast<int32_t>(optional);
    h.byteOrder = static_cast<int32_t>(byteOrder);
    switch (kind) {
      case kItemLiteral: return Literal(h);
      case kItemParameter: return Parameter(h);
      case kItemComputed: return Computed(h, owner);
      case kItemRepeat: return Repeat(h);
      default: return nullptr;
    }
  }

private:
  std::unique_ptr<CommandItem> Literal(const CommandItemHeader& h) {
    uint32_t length = 0;
    std::vector<uint8_t> bytes;
    if (!in_.U32(length) || !in_.Block(length, bytes)) return nullptr;
    return std::make_unique<LiteralItem>(h, std::move(bytes));
  }

  std::unique_ptr<CommandItem> Parameter(const CommandItemHeader& h) {
    uint32_t id = 0, length = 0;
    ParameterItemFields f;
    if (!in_.U32(id) || !in_.U32(length) || !in_.U8(f.padFlag) || !in_.U8(f.padByte)) return nullptr;
    f.id = static_cast<int32_t>(id);
    f.length = static_cast<int32_t>(length);
    return std::make_unique<ParameterItem>(h, f, context_, func_);
  }

  std::unique_ptr<CommandItem> Computed(const CommandItemHeader& h, const CommandItemList* owner) {
    uint32_t subKind = 0, first = 0, last = 0;
    if (!in_.U32(subKind) || !in_.U32(first) || !in_.U32(last)) return nullptr;
    // Positions are held as i32: one that reads as negative is a wrong file.
    if (first > uint32_t{kInt32Max} || last > uint32_t{kInt32Max}) return nullptr;
    const auto f = static_cast<int32_t>(first);
    const auto l = static_cast<int32_t>(last);
    if (subKind == kComputedLength) return std::make_unique<LengthItem>(h, f, l, owner);
    if (subKind == kComputedChecksum) return std::make_unique<ChecksumItem>(h, f, l, owner);
    return nullptr;
  }

  std::unique_ptr<CommandItem> Repeat(const CommandItemHeader& h) {
    uint32_t length = 0, count = 0;
    std::vector<uint8_t> bytes;
    if (!in_.U32(length) || !in_.U32(count) || !in_.Block(length, bytes)) return nullptr;
    if (uint64_t{length} * count > uint64_t{kInt32Max}) return nullptr;
    return std::make_unique<RepeatItem>(h, std::move(bytes), static_cast<int32_t>(count));
  }

  ByteCursor& in_;
  int32_t version_;
  void* context_;
  GetValueCallback func_;
};

// Checksum items that cover each other would compute each other forever. Depth-first over the
// "covers" edges between the checksum items of one command, without recursion.
bool HasChecksumCycle(const CommandItemList& items) {
  const size_t n = items.size();
  enum Mark : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> mark(n, kUnseen);
  auto checksum = [&](size_t i) { return dynamic_cast<const ChecksumItem*>(items[i].get()); };
  struct Frame {
    size_t item;
    int64_t next;
  };
  std::vector<Frame> path;
  for (size_t start = 0; start < n; ++start) {
    if (mark[start] != kUnseen || checksum(start) == nullptr) continue;
    mark[start] = kOnPath;
    path.push_back({start, checksum(start)->First()});
    while (!path.empty()) {
      Frame& top = path.back();
      const ChecksumItem* c = checksum(top.item);
      const int64_t end = std::min<int64_t>(c->Last(), static_cast<int64_t>(n) - 1);
      if (top.next > end) {
        mark[top.item] = kDone;
        path.pop_back();
        continue;
      }
      const auto covered = static_cast<size_t>(top.next++);
      if (covered == top.item || checksum(covered) == nullptr || mark[covered] == kDone) continue;
      if (mark[covered] == kOnPath) return true;
      mark[covered] = kOnPath;
      path.push_back({covered, checksum(covered)->First()});
    }
  }
  return false;
}

} // namespace

bool CommandResource::Parse(std::span<const uint8_t> file, void* valueContext, GetValueCallback valueFunc) {
  groups_.clear();
  version_ = 0;
  // What was built before a failure goes with it: its last command was never checked, and a
  // resource that failed to load is never sent.
  auto fail = [this] {
    formatErrorFlag_ = 0;
    groups_.clear();
    return false;
  };
  ByteCursor in(file);
  std::span<const uint8_t> signature, versionText;
  if (!in.Skip(kSignatureSize, signature) ||
      std::memcmp(signature.data(), kCommandResourceSignature, kSignatureSize) != 0)
    return fail();
  if (!in.Skip(kVersionSize, versionText)) return fail();
  version_ = ParseVersion(versionText);
  if (!KnownVersion(version_)) return fail();

  ItemReader items(in, version_, valueContext, valueFunc);
  uint32_t groupCount = 0;
  if (!in.U32(groupCount)) return fail();
  for (uint32_t g = 0; g < groupCount; ++g) {
    uint32_t id = 0, commandCount = 0;
    if (!in.U32(id) || id == kNoGroupId) return fail();
    groups_.push_back(std::make_unique<CommandGroup>(static_cast<int32_t>(id)));
    if (!in.U32(commandCount)) return fail();
    for (uint32_t c = 0; c < commandCount; ++c) {
      auto& commands = groups_.back()->Commands();
      commands.push_back(std::make_unique<Command>());
      CommandItemList& list = commands.back()->Items();
      uint32_t itemCount = 0;
      if (!in.U32(itemCount)) return fail();
      for (uint32_t i = 0; i < itemCount; ++i) {
        std::unique_ptr<CommandItem> item = items.Read(&list);
        if (!item) return fail();
        list.push_back(std::move(item));
      }
      if (HasChecksumCycle(list)) return fail();
    }
  }
  return true;
}

} // namespace pipeline
