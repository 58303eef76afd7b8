// Seeds for fuzz_page_setup_records: two records, a record longer than the value and a JPEG-like
// value.
#include <cstdint>
#include <vector>

#include "SeedFolder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  const std::vector<std::vector<uint8_t>> seeds = {
      {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 2, 0, 0, 0, 2, 0, 0, 0, 'd', 'e'},
      {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'},
      {0xFF, 0xD8, 0, 1},
  };
  bool ok = true;
  for (size_t i = 0; i < seeds.size(); ++i) ok = fuzzseed::WriteSeed(folder, "seed_" + std::to_string(i), seeds[i]) && ok;
  return ok ? 0 : 1;
}
