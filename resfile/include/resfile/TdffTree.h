#pragma once
// The document of open mode 1: one directory level of a TDFF file held in memory, in entry order;
// a nested directory is a directory item owning the tree of the level below. It loads, answers the
// queries, edits and saves. Not thread-safe: one thread at a time, queries included.
//
// A tag repeated within one loaded directory makes one item, at the first entry's place, holding
// the later entry's values (an entry of another element type replaces the item).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "resfile/TdffDocument.h"

class TdffItem;
struct TdffDirView;

// What a load may still consume: every byte of a well-formed file is read once, so a corrupt file
// whose entries share or overlap their data cannot make a load do more work than its size.
struct TdffLoadBudget {
  uint64_t bytes;
};

class TdffTree final : public TdffDocument {
public:
  TdffTree();
  ~TdffTree() override;

  // Loads the directory at the stream's position and everything below it, merging by tag into
  // what the tree holds.
  TdffResult Load(TdffStream* stream) override;
  // Writes the directory at the stream's position, its data area right after its entries.
  TdffResult Save(TdffStream* stream) override;
  TdffResult FindItem(const int32_t* path, TdffItem** item, const TdffDirHandle* start) override;
  TdffResult PutItem(const int32_t* path, const TdffItem* source) override;
  TdffResult DeleteItem(const int32_t* path) override;
  TdffResult MoveItem(const int32_t* path, uint32_t from, uint32_t to) override;
  TdffResult SortItems(const int32_t* path, int32_t descending) override;
  TdffResult ReadDirectoryAt(uint32_t index, std::vector<TdffBuffer>* items, const TdffDirHandle* start) override;
  TdffResult ReadDirectory(const int32_t* path, uint32_t depth, std::vector<TdffBuffer>* items,
                           const TdffDirHandle* start) override;
  TdffResult GetItemData(const int32_t* path, int32_t* elementType, int32_t* count, void* buffer, int32_t capacity,
                         const TdffDirHandle* start) override;
  // Creates the directories and the item that are missing; a failed set leaves none of them.
  TdffResult SetItemData(const int32_t* path, int32_t elementType, int32_t count, const void* data) override;
  TdffResult GetSaveSize(uint32_t* size) override;
  TdffResult EnumItem(const int32_t* path, int32_t index, int32_t* tag, int32_t* elementType, int32_t* count,
                      const TdffDirHandle* start) override;
  TdffResult GetItemCount(const int32_t* path, int32_t* count, const TdffDirHandle* start) override;
  TdffResult GetDirectory(const int32_t* path, TdffDirHandle* handle) override;
  void Clear() override;

  TdffResult GetItemAt(int32_t index, TdffItem** item);
  TdffResult FindTag(int32_t tag, TdffItem** item, uint32_t* index = nullptr);
  // count x the item's element size, or its own count x element size for count 0; 0 for a
  // directory item.
  static uint64_t DataSize(const TdffItem& item, uint32_t count);

  size_t ItemCount() const { return items_.size(); }

  // For the library's own layers; they throw TdffException.
  void LoadDirectory(TdffStream& stream, const TdffDirView& dir, TdffLoadBudget& budget, size_t depth);
  uint64_t SaveSize() const;
  void SaveDirectory(TdffStream& stream) const;

private:
  TdffItem* Find(int32_t tag, size_t* index = nullptr) const;
  TdffTree& StartTree(const TdffDirHandle* start);
  TdffItem& Resolve(std::span<const int32_t> tags, const TdffDirHandle* start);
  TdffTree& ResolveDirectory(std::span<const int32_t> tags, const TdffDirHandle* start);
  std::unique_ptr<TdffItem> SetBelow(std::span<const int32_t> tags, int32_t elementType, int32_t count,
                                     const void* data);
  void PutBelow(std::span<const int32_t> tags, const TdffItem& source);

  std::vector<std::unique_ptr<TdffItem>> items_;
};
