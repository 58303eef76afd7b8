#pragma once
// The document behind a TdffFile handle: the in-memory tree (open mode 1) or the direct reader
// (every other mode). Key paths are arrays of tags ending with -1; an item path needs at least one
// tag, a directory path may be empty. A start handle (or null for the root) says where the path
// begins. Every operation returns a TDFF code and throws nothing; operations a document does not
// offer return TDFF_ERR_NOTSUPPORT.
//
// GetItemData is a two-pass query: without a buffer, or with a capacity (in elements) below the
// count, it reports the element type and count with TDFF_ERR_INSUFFICENT_BUFFER; a second call
// with capacity = count copies the values (host byte order, strings as plain text; a directory
// item as its bytes in file layout).
#include <cstdint>
#include <vector>

#include "resfile/TdffBuffer.h"
#include "resfile/TdffDirHandle.h"
#include "resfile/TdffErrors.h"

class TdffItem;
class TdffStream;

class TdffDocument {
public:
  TdffDocument() = default;
  TdffDocument(const TdffDocument&) = delete;
  TdffDocument& operator=(const TdffDocument&) = delete;
  virtual ~TdffDocument() = default;

  virtual TdffResult Load(TdffStream* stream) = 0;
  virtual TdffResult Save(TdffStream* stream) = 0;
  // The item is borrowed: valid until it is deleted, replaced, cleared or the file is closed.
  virtual TdffResult FindItem(const int32_t* path, TdffItem** item, const TdffDirHandle* start) = 0;
  virtual TdffResult PutItem(const int32_t* path, const TdffItem* source) = 0;
  virtual TdffResult DeleteItem(const int32_t* path) = 0;
  virtual TdffResult MoveItem(const int32_t* path, uint32_t from, uint32_t to) = 0;
  virtual TdffResult SortItems(const int32_t* path, int32_t descending) = 0;
  virtual TdffResult ReadDirectoryAt(uint32_t index, std::vector<TdffBuffer>* items, const TdffDirHandle* start) = 0;
  virtual TdffResult ReadDirectory(const int32_t* path, uint32_t depth, std::vector<TdffBuffer>* items,
                                   const TdffDirHandle* start) = 0;
  virtual TdffResult GetItemData(const int32_t* path, int32_t* elementType, int32_t* count, void* buffer,
                                 int32_t capacity, const TdffDirHandle* start) = 0;
  virtual TdffResult SetItemData(const int32_t* path, int32_t elementType, int32_t count, const void* data) = 0;
  virtual TdffResult GetSaveSize(uint32_t* size) = 0;
  // elementType and count are optional outputs.
  virtual TdffResult EnumItem(const int32_t* path, int32_t index, int32_t* tag, int32_t* elementType,
                              int32_t* count, const TdffDirHandle* start) = 0;
  virtual TdffResult GetItemCount(const int32_t* path, int32_t* count, const TdffDirHandle* start) = 0;
  virtual TdffResult GetDirectory(const int32_t* path, TdffDirHandle* handle) = 0;
  virtual void Clear() = 0;
};
