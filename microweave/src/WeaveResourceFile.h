#pragma once
// The weave resource's file: one TDFF resource file, kept open between reads, whose item
// {0x40000016, key} holds the weave resource blob.
#include <cstdint>
#include <memory>
#include <string>

class TdffFile;

namespace mwif {

inline constexpr int32_t kWeaveResourceTag = 0x40000016;

// Bytes of one element of a TDFF element type; 0 for a type the item is never read as.
uint32_t WeaveItemElementSize(int32_t elementType);

class WeaveResourceFile {
public:
  explicit WeaveResourceFile(std::string path);
  ~WeaveResourceFile();
  WeaveResourceFile(const WeaveResourceFile&) = delete;
  WeaveResourceFile& operator=(const WeaveResourceFile&) = delete;

  // The item's bytes (the caller frees them with std::free) and their count, or null when the
  // file or the item cannot be read. Key 0 reads as 256.
  uint8_t* ReadItem(int32_t key, uint32_t* size);
  const std::string& Path() const { return path_; }

private:
  std::string path_;
  std::unique_ptr<TdffFile> file_;
};

} // namespace mwif
