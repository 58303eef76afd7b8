#pragma once
// One entry of the in-memory tree: tag, element type, count and the values, which lie inside the
// item when they fit in four bytes (never for 64-bit, real, pair, record and directory items) and
// in an owned block otherwise. A directory item (type 71) owns the nested tree; its count is that
// tree's save size.
#include <cstdint>
#include <memory>

#include "resfile/TdffErrors.h"

class TdffTree;

class TdffItem {
public:
  // An empty item of the class for the element type; null for a type the format does not define.
  static std::unique_ptr<TdffItem> Create(int32_t tag, int32_t elementType);

  TdffItem(const TdffItem&) = delete;
  TdffItem& operator=(const TdffItem&) = delete;
  virtual ~TdffItem();

  virtual uint32_t GetCount() const { return count_; }
  // Copies the values out; capacity in elements (bytes for a directory item).
  virtual TdffResult GetData(void* destination, uint32_t capacity) const = 0;
  // Replaces the values by count elements of source (a directory item loads source as a
  // directory in file layout, little-endian, merging it into its tree).
  virtual TdffResult SetData(const void* source, uint32_t count) = 0;

  int32_t Tag() const { return tag_; }
  int32_t ElementType() const { return elementType_; }
  uint32_t ElementSize() const { return elementSize_; }
  bool IsDirectory() const;
  // The nested tree of a directory item, null for every other item.
  virtual TdffTree* SubTree() const { return nullptr; }

  // The values: the inline bytes or the block; null for a directory item (its values are SubTree).
  const void* GetDataPointer() const;
  // Element size and count; TDFF_ERR_NOTSUPPORT for a directory item.
  TdffResult GetElementInfo(uint32_t* elementSize, uint32_t* count) const;
  void FreeData();

protected:
  TdffItem(int32_t tag, int32_t elementType, uint32_t elementSize);

  int32_t tag_;
  int32_t elementType_;
  mutable uint32_t count_ = 0; // a directory item keeps its last computed save size
  uint32_t elementSize_;
  uint8_t inline_[4] = {};
  std::unique_ptr<uint8_t[]> block_;
};
