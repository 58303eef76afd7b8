#pragma once
// An output file that gets its name only when it is complete, so that no reader (a user, a
// spooler picking up "*.prn") ever takes a half-written or failed output for a finished one.
//
// Contract:
// - Open() creates a new hidden file beside the final name, named "." + the final file name + "."
//   + six random letters or digits (so it never ends in the final name's extension), with the
//   permissions any new file gets (0666 less the umask), and gives a C stream on it. It fails
//   when the file cannot be created or when the final name is a folder. The final name is taken
//   as given; its folder is the part before its last '/'.
// - Commit() flushes and closes the stream, checking each, and renames the file to the final
//   name (replacing what is there). On any failure the file is removed and Commit() is false.
// - Abandon(), and destroying a PendingFile that was not committed, closes and removes the file.
// - RemovePendingFilesOnSignal() makes SIGTERM, SIGINT and SIGHUP (where they are not ignored)
//   remove every open PendingFile of the process before the signal ends it as it would have;
//   the handler only unlinks and re-raises. A process killed by SIGKILL keeps its hidden file.
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

class PendingFile {
public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool Open(std::string_view finalPath);
  std::FILE* Stream() const { return stream_; }
  bool IsOpen() const { return stream_ != nullptr; }
  const std::string& TemporaryPath() const { return temporary_; }
  bool Commit();
  void Abandon();

private:
  void Forget();

  std::FILE* stream_ = nullptr;
  std::string final_;
  std::string temporary_;
  int signalSlot_ = -1;
};

void RemovePendingFilesOnSignal();

} // namespace platform
