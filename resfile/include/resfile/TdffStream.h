#pragma once
// Positioned byte access to a file or a memory image, and on top of it the reading and writing of
// elements in the file's byte order (big-endian for the mark 0x1111, little-endian otherwise),
// strings masked. A stream lives for one operation of a handle or document.
//
// Every operation returns a TDFF code. A memory stream never moves on a failed transfer; a failed
// read may leave the destination partly written.
#include <cstdint>
#include <memory>

#include "resfile/TdffErrors.h"

class TdffStream {
public:
  TdffStream() = default;
  TdffStream(const TdffStream&) = delete;
  TdffStream& operator=(const TdffStream&) = delete;
  virtual ~TdffStream() = default;

  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual TdffResult Read(void* buffer, uint32_t length) = 0;
  virtual TdffResult Write(const void* data, uint32_t length) = 0;
  // Absolute position from the start.
  virtual TdffResult Seek(uint32_t position) = 0;
  // Current position, -1 when unknown.
  virtual int32_t Tell() = 0;
  // Bytes the stream holds (at most 0xFFFFFFFF): the bound that readers check every length and
  // offset read from the data against.
  virtual uint64_t Length() = 0;

  uint16_t ByteOrderMark() const { return mark_; }
  void SetByteOrderMark(uint16_t mark) { mark_ = mark; }
  bool IsBigEndian() const;

  // count elements of the element type into buffer, in host order (strings unmasked, a string
  // whose last stored byte is not NUL is bad data); count 0 reads nothing, whatever the type.
  TdffResult ReadTyped(void* buffer, int32_t elementType, uint32_t count);
  TdffResult WriteTyped(const void* data, int32_t elementType, uint32_t count);
  // One 32-bit value for each output given, in this order, from consecutive positions.
  TdffResult ReadEntry(uint32_t* tag, uint32_t* elementType, uint32_t* count, uint32_t* value);

  TdffResult ReadBytes(void* buffer, uint32_t count);
  TdffResult ReadShorts(uint16_t* values, uint32_t count);
  TdffResult ReadLongs(uint32_t* values, uint32_t count);
  TdffResult Read64(uint64_t* values, uint32_t count);
  TdffResult ReadReals(double* values, uint32_t count);
  TdffResult ReadRecord(uint16_t* fields);

  TdffResult WriteBytes(const void* data, uint32_t count);
  TdffResult WriteShorts(const uint16_t* values, uint32_t count);
  TdffResult WriteLongs(const uint32_t* values, uint32_t count);
  TdffResult Write64(const uint64_t* values, uint32_t count);
  // count - 1 masked bytes of data, then a zero byte.
  TdffResult WriteString(const void* data, uint32_t count);
  TdffResult WriteRecord(const uint16_t* fields);

  TdffResult ReadLong(uint32_t* value) { return ReadLongs(value, 1); }
  TdffResult WriteLong(uint32_t value) { return WriteLongs(&value, 1); }

private:
  TdffResult ReadUnits(void* values, uint32_t count, uint32_t width);
  TdffResult WriteUnits(const void* values, uint32_t count, uint32_t width);
  uint16_t mark_ = 0;
};

// A file opened through the trace-file writer in "rb" (kTraceReadBinary) or "wb"
// (kTraceWriteBinary). It is made even when the file cannot be opened; every transfer and seek
// then fails with TDFF_ERR_FILE_OPEN.
class TdffFileStream final : public TdffStream {
public:
  TdffFileStream(const char* path, int8_t traceMode);
  ~TdffFileStream() override;

  void Close() override;
  bool IsOpen() const override;
  TdffResult Read(void* buffer, uint32_t length) override;
  TdffResult Write(const void* data, uint32_t length) override;
  TdffResult Seek(uint32_t position) override;
  int32_t Tell() override;
  uint64_t Length() override;

private:
  struct File;
  std::unique_ptr<File> file_;
};

// A caller's image. A stream made for reading refuses writes; a stream over size 0 holds no
// image, so every transfer of a byte or more fails with TDFF_ERR_MEMORY_ACCESS.
class TdffMemoryStream final : public TdffStream {
public:
  TdffMemoryStream(const void* image, uint32_t size);   // for reading
  TdffMemoryStream(void* image, uint32_t size, bool writable);

  void Close() override;
  bool IsOpen() const override { return image_ != nullptr; }
  TdffResult Read(void* buffer, uint32_t length) override;
  TdffResult Write(const void* data, uint32_t length) override;
  TdffResult Seek(uint32_t position) override;
  int32_t Tell() override;
  uint64_t Length() override { return size_; }

private:
  uint8_t* image_ = nullptr;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  bool writable_ = false;
};

// Null without a path (or image): no stream can be made.
std::unique_ptr<TdffStream> MakeTdffFileStream(const char* path, int8_t traceMode);
std::unique_ptr<TdffStream> MakeTdffMemoryStream(const void* image, uint32_t size);
std::unique_ptr<TdffStream> MakeTdffWritableMemoryStream(void* image, uint32_t size);
