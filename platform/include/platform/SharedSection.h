#pragma once
// A named shared-memory section that another process created: opened for writing, never created
// or resized here.
//
// Contract:
// - Open() takes the section's name as the host spells it: a leading "Local\" or "Global\" is
//   dropped, and any other "\" or "/" in the rest (or an empty rest) refuses the name.
// - WriteAt(offset, data, size) copies the bytes into the section through its descriptor, keeping
//   no view mapped: true only when the whole range lies inside the section and every byte was
//   written. The section's readers map it and see the bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class SharedSection {
public:
  SharedSection() = default;
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  bool Open(std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  bool WriteAt(uint64_t offset, const void* data, uint64_t size) const;
  // The section's size in bytes, or -1 when it is not open.
  int64_t Size() const;

  // The POSIX object name ("/NAME") for a host's section name, or "" when the name is refused.
  static std::string ObjectName(std::string_view name);

private:
  int fd_ = -1;
};

} // namespace platform
