#pragma once
// The file to be printed, read in pieces.
#include <cstddef>
#include <cstdint>
#include <string>

namespace chartbridge {

class CInputFile {
public:
  CInputFile() = default;
  ~CInputFile();
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;

  // Opens a regular file for reading, close-on-exec so that a generator started meanwhile does
  // not inherit it; false when it cannot be opened or is not a regular file.
  bool Open(const std::string& path);
  void Close();
  // The size when the file was opened.
  int64_t Size() const { return size_; }
  // Up to size bytes: the count read, 0 at the end of the file, -1 on a read error.
  int64_t Read(uint8_t* buffer, size_t size);

private:
  int fd_ = -1;
  int64_t size_ = 0;
};

} // namespace chartbridge
