#pragma once
// What every seed writer shares: its one argument, the corpus folder, and writing a seed file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzseed {

// The corpus folder named on the command line; "" (after the usage line) when there is none.
inline std::string CorpusFolder(int argc, char** argv) {
  if (argc == 2) return argv[1];
  std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "seeds");
  return {};
}

// Writes one seed below the folder; false when it cannot be written whole.
inline bool WriteSeed(const std::string& folder, std::string_view name, const void* data, size_t size) {
  const std::string path = folder + "/" + std::string(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

inline bool WriteSeed(const std::string& folder, std::string_view name, const std::vector<uint8_t>& bytes) {
  return WriteSeed(folder, name, bytes.data(), bytes.size());
}

inline bool WriteSeed(const std::string& folder, std::string_view name, std::string_view text) {
  return WriteSeed(folder, name, text.data(), text.size());
}

} // namespace fuzzseed
