#pragma once
// Where the printer data of a chart job goes: a printer data file, or a named shared-memory
// section that the host created. bandpipe64 hands every block to WriteToSpooler.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/SharedSection.h"

namespace chartgen {

class ISpooler {
public:
  virtual ~ISpooler() = default;
  virtual bool Open(const char* name) = 0;
  // The number of bytes written: size, or less when the output refused them.
  virtual uint64_t Write(const void* data, uint64_t size) = 0;
  // The job failed: what was written must not pass for a finished output.
  virtual void Abandon() {}
};

// A printer data file, created or truncated.
class CFileSpooler : public ISpooler {
public:
  ~CFileSpooler() override;
  bool Open(const char* name) override;
  uint64_t Write(const void* data, uint64_t size) override;
  // Closes and removes the file.
  void Abandon() override;

private:
  std::FILE* file_ = nullptr;
  std::string path_;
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
