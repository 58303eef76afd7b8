#pragma once
// The document of every open mode but 1: it loads nothing, keeps the path or a private copy of the
// image, and for each query opens a stream of its own, follows the directory offsets the key path
// needs and reads just the entries and values asked for. It cannot edit or save. Queries share
// nothing but the path and the image copy, so they may run on several threads at once while no
// new path or image is given.
//
// Answers that differ from the tree's for the same file: a missing item leaves the caller's type
// and count outputs as they were; the empty item path gives TDFF_ERR_NOTSUPPORT; a repeated tag is
// answered by its first entry; a directory entry has its stored count and its stored bytes; a
// directory handle holds an absolute position.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resfile/TdffDocument.h"

class TdffDirectReader final : public TdffDocument {
public:
  TdffDirectReader() = default;
  ~TdffDirectReader() override;

  // Reads nothing: the handle has checked the header.
  TdffResult Load(TdffStream* stream) override;
  TdffResult Save(TdffStream* stream) override;
  TdffResult FindItem(const int32_t* path, TdffItem** item, const TdffDirHandle* start) override;
  TdffResult PutItem(const int32_t* path, const TdffItem* source) override;
  TdffResult DeleteItem(const int32_t* path) override;
  TdffResult MoveItem(const int32_t* path, uint32_t from, uint32_t to) override;
  TdffResult SortItems(const int32_t* path, int32_t descending) override;
  // Every item of the directory that the index-th entry of the start directory names.
  TdffResult ReadDirectoryAt(uint32_t index, std::vector<TdffBuffer>* items, const TdffDirHandle* start) override;
  // Every item of the directory at the path; each tag of the path uses up one unit of depth, and
  // a path of k tags needs a depth of at least k + 1.
  TdffResult ReadDirectory(const int32_t* path, uint32_t depth, std::vector<TdffBuffer>* items,
                           const TdffDirHandle* start) override;
  TdffResult GetItemData(const int32_t* path, int32_t* elementType, int32_t* count, void* buffer, int32_t capacity,
                         const TdffDirHandle* start) override;
  TdffResult SetItemData(const int32_t* path, int32_t elementType, int32_t count, const void* data) override;
  TdffResult GetSaveSize(uint32_t* size) override;
  TdffResult EnumItem(const int32_t* path, int32_t index, int32_t* tag, int32_t* elementType, int32_t* count,
                      const TdffDirHandle* start) override;
  TdffResult GetItemCount(const int32_t* path, int32_t* count, const TdffDirHandle* start) override;
  // Always from the root; the handle receives the named directory's absolute position.
  TdffResult GetDirectory(const int32_t* path, TdffDirHandle* handle) override;
  // Frees the image copy; the path stays.
  void Clear() override;

  TdffResult SetFileName(const char* path);
  // Copies the image, so the caller may free its own.
  TdffResult SetBuffer(const void* image, uint32_t size);

private:
  struct Query;
  Query OpenQuery(const TdffDirHandle* start) const;

  bool useImage_ = false;
  std::unique_ptr<uint8_t[]> image_;
  uint32_t imageSize_ = 0;
  std::string path_;
};
