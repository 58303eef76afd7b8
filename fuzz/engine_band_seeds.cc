// Seeds of the band harness: whole bands, half bands, edge offsets, missing rows, user colour blocks.
#include "SeedFolder.h"

namespace {

std::vector<uint8_t> Record(int32_t hSize, int32_t hOffset, int32_t vSize, int32_t vPosition, uint8_t nullRows,
                            uint8_t what, std::vector<uint8_t> rest) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(hSize), static_cast<uint8_t>(hSize >> 8),
                            static_cast<uint8_t>(hOffset), static_cast<uint8_t>(hOffset >> 8),
                            static_cast<uint8_t>(vSize),  static_cast<uint8_t>(vPosition),
                            static_cast<uint8_t>(vPosition >> 8), nullRows, what};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  const std::vector<uint8_t> ramp = {0, 40, 80, 120, 160, 200, 240, 255, 7, 3};
  const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
      {"whole_band", Record(1024, 0, 2, 0, 0, 3, ramp)},
      {"one_row", Record(100, 17, 1, 9, 0, 3, ramp)},
      {"edge", Record(4, 1020, 2, 30000, 0, 1, ramp)},
      {"null_rows", Record(64, 0, 2, 4, 0x21, 3, ramp)},
      {"convert_null_buffer", Record(64, 8, 2, 2, 0, 10, ramp)},
      {"user_color", Record(0, 0, 0, 0, 0, 4 | 0x20, {4, 1, 2, 0, 10, 20, 30, 40, 50, 60, 70, 80})},
      {"user_color_words", Record(0, 0, 0, 0, 0, 4 | 0x40, {4, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
  };
  for (const auto& [name, bytes] : seeds)
    if (!fuzzseed::WriteSeed(folder, name, bytes)) return 1;
  return 0;
}
