#pragma once
// Where a dense kernel LUT lives. The kernels read it at random, a few nodes per pixel, so a LUT
// of 2 MiB or more is placed in 2 MiB pages where the system offers them (one address
// translation then covers what 512 small pages would each need); a smaller one in ordinary
// memory. The words come zero-filled.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace halftone {

class DenseLutWords {
public:
  DenseLutWords() = default;
  // words() is null when the memory is not there.
  explicit DenseLutWords(size_t count);

  uint32_t* words() const { return words_.get(); }

private:
  struct Release {
    void operator()(uint32_t* words) const;
  };
  std::unique_ptr<uint32_t, Release> words_;
};

} // namespace halftone
