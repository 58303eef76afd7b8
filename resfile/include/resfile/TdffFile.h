#pragma once
// The handle of one open resource file. Open and OpenMemory close first, then make the document
// for the open mode (1: the in-memory tree; anything else: the direct reader) and read the header
// through it. The document is public: its queries are called on it directly.
//
// A failed open still leaves the document attached: a mode-1 open of a file that cannot be read
// leaves an empty tree that SetItemData can fill and Save can write as a new file.
#include <cstdint>
#include <memory>

#include "resfile/TdffDocument.h"
#include "resfile/TdffErrors.h"
#include "resfile/TdffFormat.h"

class TdffStream;

class TdffFile {
public:
  TdffFile() = default;
  TdffFile(const TdffFile&) = delete;
  TdffFile& operator=(const TdffFile&) = delete;
  ~TdffFile();

  TdffResult Open(const char* path, int32_t openMode);
  TdffResult OpenMemory(const void* image, uint32_t size, int32_t openMode);
  // Mode 1 only; writes the header and the tree with the byte-order mark given.
  TdffResult Save(const char* path, uint16_t byteOrderMark);
  // Mode 1 only; the image size is always reported, and a missing or smaller buffer gives
  // TDFF_ERR_INSUFFICENT_BUFFER. Bytes 12 to 27 of the buffer are left as they were.
  TdffResult SaveToMemory(void* buffer, uint32_t capacity, uint32_t* imageSize, uint16_t byteOrderMark);
  TdffResult SetItemData(const int32_t* path, int32_t elementType, int32_t count, const void* data);
  void Close();

  TdffDocument* Document() const { return document_.get(); }
  int32_t OpenMode() const { return openMode_; }
  const char* Signature() const { return signature_; }
  uint16_t ByteOrderMark() const { return byteOrderMark_; }
  uint8_t VersionMajor() const { return versionMajor_; }
  uint8_t VersionMinor() const { return versionMinor_; }

private:
  TdffResult ReadHeader(TdffStream* stream);
  TdffResult WriteHeader(TdffStream* stream);
  void ResetHeader();

  char signature_[5] = {};
  uint16_t byteOrderMark_ = 0;
  uint8_t versionMajor_ = 1;
  uint8_t versionMinor_ = 0;
  std::unique_ptr<TdffDocument> document_;
  int32_t openMode_ = kTdffOpenDirect;
};

// The open file's document, for readers that work under TdffException: throws
// TDFF_ERR_NOTSUPPORT when the file is closed.
TdffDocument& DocumentOf(TdffFile& file);
