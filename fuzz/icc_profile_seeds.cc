// Seeds for fuzz_icc_profile: the test writer's profiles of every class and lookup-table type,
// and Debian's colord profiles when the test script has fetched them. Usage: seeds_icc_profile FOLDER
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "IccWriterSeeds.h"
#include "SeedFolder.h"
#include "testkit/IccWriter.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  using fuzzseed::WriteSeed;
  bool ok = fuzzseed::WriteIccWriterSeeds(folder);
#ifdef TROV_ICC_TESTDATA
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TROV_ICC_TESTDATA, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ok = ok && WriteSeed(folder, "debian-" + entry.path().filename().string(), bytes);
  }
#endif
  return ok ? 0 : 1;
}
