/*
 * Backs a TdffStream with a TraceFile and the stdio stream behind it. The constructor opens the
 * file but reports no failure, so IsOpen has to be asked afterwards. Read, Write and Seek test it
 * first and return an error on a file that is not open. A transfer shorter than requested counts
 * as failed, even though some bytes may have moved.
 */
#include <sys/stat.h>

#include <cstdio>

#include "common/TraceFile.h"
#include "resfile/TdffStream.h"

struct TdffFileStream::File {
  TraceFile trace;
  int64_t length = -1; // taken on first use
  File(const char* path, int8_t mode) : trace(path, mode) {}
};

TdffFileStream::TdffFileStream(const char* path, int8_t traceMode)
    : file_(std::make_unique<File>(path, traceMode)) {
  file_->trace.Open();
}

TdffFileStream::~TdffFileStream() = default;

void TdffFileStream::Close() { file_->trace.Close(); }

bool TdffFileStream::IsOpen() const { return file_->trace.IsOpen(); }

TdffResult TdffFileStream::Read(void* buffer, uint32_t length) {
  if (!IsOpen()) return TDFF_ERR_FILE_OPEN;
  if (length == 0) return TDFF_OK;
  return file_->trace.Read(buffer, length) == length ? TDFF_OK : TDFF_ERR_FILE_READ;
}

TdffResult TdffFileStream::Write(const void* data, uint32_t length) {
  if (!IsOpen()) return TDFF_ERR_FILE_OPEN;
  if (length == 0) return TDFF_OK;
  return file_->trace.Write(data, length) == length ? TDFF_OK : TDFF_ERR_FILE_WRITE;
}

TdffResult TdffFileStream::Seek(uint32_t position) {
  if (!IsOpen()) return TDFF_ERR_FILE_OPEN;
  return fseeko(file_->trace.Stream(), static_cast<off_t>(position), SEEK_SET) == 0 ? TDFF_OK : TDFF_ERR_FILE;
}

int32_t TdffFileStream::Tell() {
  if (!IsOpen()) return -1;
  // Positions above INT32_MAX do not fit the result and give -1, as a failed ftello does.
  off_t position = ftello(file_->trace.Stream());
  return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

// A closed file, a failed fstat and an empty file all give 0. The first result is kept, and larger
// sizes are reported as UINT32_MAX because stream positions are 32-bit.
uint64_t TdffFileStream::Length() {
  if (!IsOpen()) return 0;
  if (file_->length < 0) {
    struct stat info {};
    file_->length = fstat(fileno(file_->trace.Stream()), &info) == 0 && info.st_size > 0 ? info.st_size : 0;
  }
  return file_->length > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint64_t>(file_->length);
}

// Null is returned for a null path only; a file that failed to open still yields a stream.
std::unique_ptr<TdffStream> MakeTdffFileStream(const char* path, int8_t traceMode) {
  if (path == nullptr) return nullptr;
  return std::make_unique<TdffFileStream>(path, traceMode);
}
