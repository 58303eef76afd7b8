#pragma once
// File and folder services.
//
// Contract:
// - Paths may use "\\" or "/" between folders (resources and settings are written on Windows);
//   every function here accepts both.
// - Status queries never throw; a path that cannot be examined is "not there".
// - IsPrivateFolder() is the gate for diagnostic folders under the shared /tmp: true only for a
//   real directory (not a symbolic link) owned by the running user.
// - Every Open function here opens only a regular file (a folder, a device, a FIFO or a socket
//   cannot be opened, and errno tells EISDIR or ENXIO). The check is made on the opened
//   descriptor, and the open itself never blocks: a FIFO without a writer (or, for writing,
//   without a reader) would stall it for good. Reads and writes afterwards block as usual.
//   The descriptors they return are closed on exec.
// - OpenNoFollow() and OpenStreamNoFollow() also refuse to open through a symbolic link in the
//   last path component; OpenRegularFile() and OpenRegularStream() follow it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

std::string NormalizeSeparators(std::string_view path);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

bool Exists(std::string_view path);
bool IsRegularFile(std::string_view path);
bool IsDirectory(std::string_view path);
// Size of a regular file, or -1 when it cannot be examined.
int64_t FileSize(std::string_view path);

// a joined to b with one separator; b alone when a is empty or b is absolute.
std::string JoinPath(std::string_view a, std::string_view b);
// The folder part of a path (without the trailing separator), "" when there is none.
std::string ParentFolder(std::string_view path);

// Creates the folder and its missing parents; true when the folder exists afterwards.
bool CreateDirectories(std::string_view path);

bool IsPrivateFolder(std::string_view path);

// open(2) of a regular file, with O_CLOEXEC added; -1 on failure.
int OpenRegularFile(std::string_view path, int flags, unsigned mode = 0644);
int OpenNoFollow(std::string_view path, int flags, unsigned mode = 0644);
// A C stream on a regular file, opened with an fopen mode text ("r", "wb", "at+", ...); null on
// failure.
std::FILE* OpenRegularStream(std::string_view path, std::string_view fopenMode);
std::FILE* OpenStreamNoFollow(std::string_view path, std::string_view fopenMode);

} // namespace platform
