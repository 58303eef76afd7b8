#pragma once
// A named shared-memory section made the way the host makes one (created empty, sized, unlinked
// when the test ends), to hand a job as its output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

class HostSection {
public:
  HostSection(const std::string& name, size_t size);
  ~HostSection();
  HostSection(const HostSection&) = delete;
  HostSection& operator=(const HostSection&) = delete;

  // The section's bytes as they stand (empty if it cannot be read).
  std::vector<uint8_t> Bytes() const;

private:
  std::string name_; // with its leading '/'
  size_t size_;
};

} // namespace testkit
