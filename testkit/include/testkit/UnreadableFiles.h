#pragma once
// Paths that no reader of whole files may take: each must be refused as a file that cannot be
// opened, at once, without reading on for ever or blocking.
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/TempDir.h"

namespace testkit {

struct UnreadableFile {
  std::string what;
  std::string path;
};

// Made in dir: a folder, a FIFO with no writer, /dev/zero (never ends) and a file without read
// permission. The last is left out when the tests run as root, who reads a mode-000 file all the
// same. Names are the same in every dir, so a dir takes them once.
std::vector<UnreadableFile> UnopenableFiles(const TempDir& dir);
// The same and a sparse regular file of tooLargeBytes + 1 bytes, for readers of whole files.
std::vector<UnreadableFile> UnreadableFiles(const TempDir& dir, uint64_t tooLargeBytes);

} // namespace testkit
