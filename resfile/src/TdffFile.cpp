/*
 * Opens a container from a file or memory, checks its header and passes the contents to a document
 * object. The open mode picks that object: a TdffTree, which is loaded and can be edited and
 * saved, or a TdffDirectReader, which reads on demand. ReadHeader and WriteHeader mirror each
 * other, and both end by handing the stream to the document. Opening again closes the previous
 * document first.
 */
#include "resfile/TdffFile.h"

#include <cstring>
#include <vector>

#include "common/TraceFile.h"
#include "resfile/TdffDirectReader.h"
#include "resfile/TdffException.h"
#include "resfile/TdffStream.h"
#include "resfile/TdffTree.h"

namespace {

// Has no terminating zero, so it is compared and written as exactly 4 bytes.
constexpr char kSignature[4] = {'T', 'D', 'F', 'F'};

} // namespace

TdffFile::~TdffFile() { Close(); }

void TdffFile::ResetHeader() {
  std::memset(signature_, 0, sizeof signature_);
  byteOrderMark_ = 0;
  versionMajor_ = 1;
  versionMinor_ = 0;
}

void TdffFile::Close() {
  ResetHeader();
  if (document_) document_->Clear();
  document_.reset();
}

TdffResult TdffFile::Open(const char* path, int32_t openMode) {
  Close();
  openMode_ = openMode;
  return TdffGuard([&] {
    if (openMode == kTdffOpenTree) {
      // The document must exist before ReadHeader runs, because that ends by calling its Load.
      document_ = std::make_unique<TdffTree>();
    } else {
      auto reader = std::make_unique<TdffDirectReader>();
      if (reader->SetFileName(path) != TDFF_OK) return TDFF_ERR_ALLOC_MEM;
      document_ = std::move(reader);
    }
    // This stream serves the header check and the tree's load; a direct reader opens the path
    // again for each lookup.
    std::unique_ptr<TdffStream> stream = MakeTdffFileStream(path, kTraceReadBinary);
    if (!stream) return TDFF_ERR_FILE_OPEN;
    return ReadHeader(stream.get());
  });
}

TdffResult TdffFile::OpenMemory(const void* image, uint32_t size, int32_t openMode) {
  Close();
  openMode_ = openMode;
  return TdffGuard([&] {
    if (openMode == kTdffOpenTree) {
      document_ = std::make_unique<TdffTree>();
    } else {
      // The reader takes its own copy of the image, while the stream below reads the caller's
      // memory during this call.
      auto reader = std::make_unique<TdffDirectReader>();
      if (reader->SetBuffer(image, size) != TDFF_OK) return TDFF_ERR_ALLOC_MEM;
      document_ = std::move(reader);
    }
    std::unique_ptr<TdffStream> stream = MakeTdffMemoryStream(image, size);
    if (!stream) return TDFF_ERR_ALLOC_MEM;
    return ReadHeader(stream.get());
  });
}

TdffResult TdffFile::ReadHeader(TdffStream* stream) {
  if (stream == nullptr) return TDFF_ERR_PARAM;
  char signature[4];
  if (TdffResult r = stream->ReadBytes(signature, 4); r != TDFF_OK) return r;
  // Stored before the comparison, so the bytes found are kept even when they do not match.
  std::memcpy(signature_, signature, 4);
  if (std::memcmp(signature, kSignature, 4) != 0) return TDFF_ERR_FILE_READ;
  uint8_t mark[2];
  if (TdffResult r = stream->ReadBytes(mark, 2); r != TDFF_OK) return r;
  byteOrderMark_ = static_cast<uint16_t>(mark[0] | (mark[1] << 8));
  stream->SetByteOrderMark(byteOrderMark_);
  uint8_t version[2];
  if (TdffResult r = stream->ReadBytes(version, 2); r != TDFF_OK) return r;
  const bool big = stream->IsBigEndian();
  // The version is one 16-bit value with the major number in its high byte: 1.0 is stored as 01 00
  // in big-endian order and 00 01 in little-endian.
  versionMajor_ = big ? version[0] : version[1];
  versionMinor_ = big ? version[1] : version[0];
  uint32_t root = 0;
  if (TdffResult r = stream->ReadLong(&root); r != TDFF_OK) return r;
  // Load expects the stream to stand at the root directory.
  if (stream->Seek(root) != TDFF_OK) return TDFF_ERR_UNKNOWN;
  return document_->Load(stream);
}

// The stream's byte order must already match byteOrderMark_, since the mark is written from the
// field but the version and offset follow the stream.
TdffResult TdffFile::WriteHeader(TdffStream* stream) {
  if (stream == nullptr) return TDFF_ERR_PARAM;
  if (TdffResult r = stream->WriteBytes(kSignature, 4); r != TDFF_OK) return r;
  const uint8_t mark[2] = {static_cast<uint8_t>(byteOrderMark_ & 0xFF), static_cast<uint8_t>(byteOrderMark_ >> 8)};
  if (TdffResult r = stream->WriteBytes(mark, 2); r != TDFF_OK) return r;
  const bool big = stream->IsBigEndian();
  const uint8_t version[2] = {big ? versionMajor_ : versionMinor_, big ? versionMinor_ : versionMajor_};
  if (TdffResult r = stream->WriteBytes(version, 2); r != TDFF_OK) return r;
  // The root directory is placed right behind the header, so its offset is the header size.
  if (TdffResult r = stream->WriteLong(kTdffHeaderSize); r != TDFF_OK) return r;
  if (stream->Seek(kTdffHeaderSize) != TDFF_OK) return TDFF_ERR_UNKNOWN;
  return document_ ? document_->Save(stream) : TDFF_OK;
}

TdffResult TdffFile::Save(const char* path, uint16_t byteOrderMark) {
  if (openMode_ != kTdffOpenTree) return TDFF_ERR_NOTSUPPORT;
  // The image is laid out in zeroed memory first: a value field holds only the bytes its values
  // take, so a tree whose last entry holds a short value, written straight to a file, would end
  // inside that entry and read back as truncated.
  uint32_t size = 0;
  // With no buffer, TDFF_ERR_INSUFFICENT_BUFFER is the expected answer and means size is now
  // known; any other result is a real failure.
  if (TdffResult r = SaveToMemory(nullptr, 0, &size, byteOrderMark); r != TDFF_ERR_INSUFFICENT_BUFFER) return r;
  std::vector<uint8_t> image(size, 0);
  if (TdffResult r = SaveToMemory(image.data(), size, &size, byteOrderMark); r != TDFF_OK) return r;
  return TdffGuard([&] {
    // The file is opened only after the whole image has been built, so an error while laying it
    // out never touches the file.
    std::unique_ptr<TdffStream> stream = MakeTdffFileStream(path, kTraceWriteBinary);
    if (!stream) return TDFF_ERR_FILE_OPEN;
    return stream->Write(image.data(), size);
  });
}

// Writes the needed size to imageSize before testing the buffer, so a call with a null buffer
// serves to measure.
TdffResult TdffFile::SaveToMemory(void* buffer, uint32_t capacity, uint32_t* imageSize, uint16_t byteOrderMark) {
  if (openMode_ != kTdffOpenTree) return TDFF_ERR_NOTSUPPORT;
  if (imageSize == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&] {
    uint32_t treeSize = 0;
    if (document_) {
      if (TdffResult r = document_->GetSaveSize(&treeSize); r != TDFF_OK) return r;
    }
    // Added in 64 bits, because a tree size close to UINT32_MAX would wrap to a small total and
    // pass the capacity test.
    if (uint64_t{kTdffHeaderSize} + treeSize > UINT32_MAX) return TDFF_ERR_PARAM;
    const uint32_t size = kTdffHeaderSize + treeSize;
    *imageSize = size;
    if (buffer == nullptr || capacity < size) return TDFF_ERR_INSUFFICENT_BUFFER;
    // Set only once the buffer is known to fit, so a measuring call leaves the field as it was.
    // WriteHeader takes the mark from here.
    byteOrderMark_ = byteOrderMark;
    TdffMemoryStream stream(buffer, capacity, true);
    stream.SetByteOrderMark(byteOrderMark);
    return WriteHeader(&stream);
  });
}

TdffResult TdffFile::SetItemData(const int32_t* path, int32_t elementType, int32_t count, const void* data) {
  if (openMode_ != kTdffOpenTree || !document_) return TDFF_ERR_NOTSUPPORT;
  return document_->SetItemData(path, elementType, count, data);
}

// Lets callers use the document without a null test, but it throws, so they must be ready for a
// TdffException. The reference must not be kept past Close or another open, which destroy the
// document.
TdffDocument& DocumentOf(TdffFile& file) {
  if (file.Document() == nullptr) TdffThrow(TDFF_ERR_NOTSUPPORT);
  return *file.Document();
}
