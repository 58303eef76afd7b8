/*
 * Holds the values of one tagged entry, either as an array of plain elements or as a nested tree.
 * Create picks the class from the element type, and a table row then steers how a value item
 * checks, sizes and stores its data. Value items copy what they are given, inside the item when it
 * is small and in a heap block otherwise. A directory item keeps no bytes: it saves its tree to
 * produce data and loads its tree to accept data.
 */
#include "resfile/TdffItem.h"

#include <cstring>
#include <new>

#include "resfile/TdffException.h"
#include "resfile/TdffFormat.h"
#include "resfile/TdffStream.h"
#include "resfile/TdffTree.h"

namespace {

// How the classes of value items differ; one table row per class.
struct ItemClass {
  uint32_t elementSize;
  // Bytes and strings: a capacity without a destination is refused; the numeric classes accept a
  // null destination with capacity 0 and copy nothing.
  bool byteRules;
  // Values of up to four bytes live inside the item.
  bool mayInline;
  bool isString;
};

constexpr ItemClass kBytes{1, true, true, false};
constexpr ItemClass kString{1, true, true, true};
constexpr ItemClass kShorts{2, false, true, false};
constexpr ItemClass kLongs{4, false, true, false};
// One element already exceeds the four inline bytes, so these classes use the heap block for every
// non-empty value.
constexpr ItemClass kWide{8, false, false, false};   // 64-bit values, reals, pairs
constexpr ItemClass kRecords{12, false, false, false};

const ItemClass* ClassOf(int32_t elementType) {
  switch (elementType) {
    case kTdffUInt8: case kTdffSInt8: case kTdffRaw: return &kBytes;
    case kTdffString: return &kString;
    case kTdffUInt16: case kTdffSInt16: return &kShorts;
    case kTdffUInt32: case kTdffSInt32: return &kLongs;
    case kTdffUInt64: case kTdffSInt64: case kTdffReal: case kTdffUPair: case kTdffSPair: return &kWide;
    case kTdffRecord: return &kRecords;
    default: return nullptr;
  }
}

constexpr uint32_t kLongestString = 0x7FFFFFFE;

class TdffValueItem final : public TdffItem {
public:
  TdffValueItem(int32_t tag, int32_t elementType, const ItemClass& cls)
      : TdffItem(tag, elementType, cls.elementSize), cls_(cls) {}

  // Capacity and count are in elements, not bytes: three 16-bit values need a capacity of 3 and
  // copy 6 bytes.
  TdffResult GetData(void* destination, uint32_t capacity) const override {
    if (cls_.byteRules) {
      if (capacity != 0 && destination == nullptr) return TDFF_ERR_PARAM;
      if (capacity < count_) return TDFF_ERR_INSUFFICENT_BUFFER;
    } else {
      if (destination == nullptr) return capacity == 0 ? TDFF_OK : TDFF_ERR_PARAM;
      if (capacity < count_) return TDFF_ERR_INSUFFICENT_BUFFER;
    }
    if (count_ != 0) std::memcpy(destination, GetDataPointer(), size_t{count_} * elementSize_);
    return TDFF_OK;
  }

  TdffResult SetData(const void* source, uint32_t count) override {
    if (source == nullptr) {
      if (count != 0) return TDFF_ERR_PARAM;
      // Only the byte class is emptied by a null source; the others keep their values.
      if (elementType_ == kTdffUInt8 || elementType_ == kTdffSInt8 || elementType_ == kTdffRaw) {
        FreeData();
        count_ = 0;
      }
      return TDFF_OK;
    }
    // For a string, count 0 with a source means "measure it": "abc" gives 3 + 1 = 4, so the NUL is
    // stored too. The limit keeps the result within INT32_MAX.
    if (cls_.isString && count == 0) count = static_cast<uint32_t>(strnlen(static_cast<const char*>(source), kLongestString)) + 1;
    // The product is formed in 64 bits because a 32-bit count times an element size of up to 12
    // can overflow 32 bits.
    uint64_t bytes = uint64_t{count} * elementSize_;
    if (bytes > SIZE_MAX) return TDFF_ERR_ALLOC_MEM;
    if (cls_.mayInline && bytes <= kTdffInlineBytes) {
      // Dropping the block matters as much as the copy, since GetDataPointer prefers the block
      // whenever there is one.
      block_.reset();
      std::memset(inline_, 0, sizeof inline_);
      std::memcpy(inline_, source, static_cast<size_t>(bytes));
    } else {
      // The new block is filled before it replaces the old one, so a failed allocation leaves the
      // item's values and count as they were.
      std::unique_ptr<uint8_t[]> block;
      if (bytes != 0) {
        block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
        if (!block) return TDFF_ERR_ALLOC_MEM;
        std::memcpy(block.get(), source, static_cast<size_t>(bytes));
      }
      block_ = std::move(block);
    }
    count_ = count;
    return TDFF_OK;
  }

private:
  const ItemClass& cls_;
};

class TdffDirectoryItem final : public TdffItem {
public:
  // The element size is 1 because a directory's count is its size in bytes when saved. An empty
  // tree still takes its head, hence the initial count.
  explicit TdffDirectoryItem(int32_t tag) : TdffItem(tag, kTdffDirectory, 1), tree_(std::make_unique<TdffTree>()) {
    count_ = kTdffDirectoryHead;
  }

  // Recomputed on each call because the nested tree can be changed through SubTree without the
  // item noticing. If the size cannot be had, the head size is reported.
  uint32_t GetCount() const override {
    uint32_t size = kTdffDirectoryHead;
    if (tree_->GetSaveSize(&size) != TDFF_OK) size = kTdffDirectoryHead;
    count_ = size;
    return count_;
  }

  // Writes the nested tree as a directory in file layout, little-endian, strings masked.
  TdffResult GetData(void* destination, uint32_t capacity) const override {
    if (destination == nullptr) return TDFF_ERR_PARAM;
    uint32_t size = 0;
    if (TdffResult r = tree_->GetSaveSize(&size); r != TDFF_OK) return r;
    count_ = size;
    if (capacity < size) return TDFF_ERR_INSUFFICENT_BUFFER;
    // The buffer must hold the whole image, as the save moves back and forth between the entry
    // table and the data behind it.
    TdffMemoryStream stream(destination, capacity, true);
    return tree_->Save(&stream);
  }

  // The image is merged into the nested tree: tags it names are updated or added, others stay. A
  // null source with count 0 changes nothing.
  TdffResult SetData(const void* source, uint32_t count) override {
    if (source == nullptr) return count != 0 ? TDFF_ERR_PARAM : TDFF_OK;
    TdffMemoryStream stream(source, count);
    if (TdffResult r = tree_->Load(&stream); r != TDFF_OK) return r;
    count_ = count;
    return TDFF_OK;
  }

  TdffTree* SubTree() const override { return tree_.get(); }

private:
  std::unique_ptr<TdffTree> tree_;
};

} // namespace

TdffItem::TdffItem(int32_t tag, int32_t elementType, uint32_t elementSize)
    : tag_(tag), elementType_(elementType), elementSize_(elementSize) {}

TdffItem::~TdffItem() = default;

// Null stands for an unknown element type as well as for exhausted memory, so a caller that must
// tell them apart has to check the type first.
std::unique_ptr<TdffItem> TdffItem::Create(int32_t tag, int32_t elementType) {
  try {
    if (elementType == kTdffDirectory) return std::make_unique<TdffDirectoryItem>(tag);
    const ItemClass* cls = ClassOf(elementType);
    if (cls == nullptr) return nullptr;
    return std::make_unique<TdffValueItem>(tag, elementType, *cls);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool TdffItem::IsDirectory() const { return elementType_ == kTdffDirectory; }

// A directory has no flat data to point at. For an empty value item the pointer is still non-null,
// so the count decides whether anything may be read.
const void* TdffItem::GetDataPointer() const {
  if (IsDirectory()) return nullptr;
  return block_ ? static_cast<const void*>(block_.get()) : static_cast<const void*>(inline_);
}

TdffResult TdffItem::GetElementInfo(uint32_t* elementSize, uint32_t* count) const {
  if (IsDirectory()) return TDFF_ERR_NOTSUPPORT;
  if (elementSize != nullptr) *elementSize = elementSize_;
  if (count != nullptr) *count = count_;
  return TDFF_OK;
}

// Leaves the count alone, so whoever calls this must set it to match.
void TdffItem::FreeData() { block_.reset(); }
