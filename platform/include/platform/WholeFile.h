#pragma once
// Files read whole into memory: settings files, tables and resources.
//
// Contract:
// - Only a regular file is read; a symbolic link to one is followed. A folder, a device (such as
//   /dev/zero, which never ends), a FIFO or a socket (which could block) cannot be opened. The
//   check is made on the opened descriptor, and opening never blocks.
// - A file larger than the caller's bound is refused before anything is read, and so is one that
//   grows past the bound while it is read; the caller states the bound for its format.
// - Nothing throws (no memory for the content is kTooLarge); on any failure the output is empty.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ReadFileResult { kOk, kCannotOpen, kTooLarge, kReadFailed };

// The bound for a text file (settings file, mode table, diagnostic settings): the system's own
// are a few KiB, so this leaves any hand-edited one room and stops a stray large file.
inline constexpr uint64_t kMostTextFileBytes = uint64_t{4} << 20;

ReadFileResult ReadWholeFile(std::string_view path, uint64_t maxBytes, std::vector<uint8_t>& bytes);
ReadFileResult ReadWholeText(std::string_view path, uint64_t maxBytes, std::string& text);

} // namespace platform
