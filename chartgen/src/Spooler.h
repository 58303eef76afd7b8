#pragma once
// Where the printer data of a chart job goes: a printer data file, or a named shared-memory
// section that the host created. bandpipe64 hands every block to WriteToSpooler.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/PendingFile.h"
#include "platform/SharedSection.h"

namespace chartgen {

class ISpooler {
public:
  virtual ~ISpooler() = default;
  virtual bool Open(const char* name) = 0;
  // The number of bytes written: size, or less when the output refused them.
  virtual uint64_t Write(const void* data, uint64_t size) = 0;
  // The job ended and every byte was written: the output is made complete. False when it
  // cannot be (the last bytes could not be stored); the output is then abandoned.
  virtual bool Finish() { return true; }
  // The job failed: what was written must not pass for a finished output.
  virtual void Abandon() {}
};

// A printer data file. It is written under a hidden temporary name beside the output name and
// gets that name (replacing a file of that name) only when Finish() has stored every byte, so a
// failed or killed run never leaves a partial file under the output name.
class CFileSpooler : public ISpooler {
public:
  bool Open(const char* name) override;
  uint64_t Write(const void* data, uint64_t size) override;
  bool Finish() override;
  // Closes and removes the temporary file; so does destroying a spooler that did not finish.
  void Abandon() override;
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }

private:
  platform::PendingFile file_;
};

// The section holds the count of data bytes (u64 little-endian) at 0 and the data from 8; the
// count is stored after every block.
class CMemSpooler : public ISpooler {
public:
  bool Open(const char* name) override;
  uint64_t Write(const void* data, uint64_t size) override;
  uint64_t BytesWritten() const { return written_; }

private:
  platform::SharedSection section_;
  uint64_t written_ = 0;
  uint64_t headerSize_ = 8;
};

inline constexpr const char* kOutputExtension = ".prn";

// A file spooler for a name ending in the extension (any case), none for the extension alone,
// a section spooler for any other name.
std::unique_ptr<ISpooler> CreateSpooler(const char* name, const char* extension = kOutputExtension);

// The pipeline's spool function; user data is the ISpooler. 1 when every byte was taken, else 0.
extern "C" int32_t WriteToSpooler(void* userData, const void* data, uint32_t size);

} // namespace chartgen
