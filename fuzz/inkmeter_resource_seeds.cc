// Seeds for fuzz_inkmeter_resource: the sample printer's resource in both byte orders, with the
// mode byte that keeps the digest valid. Usage: seeds_inkmeter_resource FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "SeedFolder.h"
#include "testkit/InkResourceWriter.h"

namespace {

// The mode byte that keeps the digest, then the file.
std::vector<uint8_t> Seed(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> input = {1};
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  const testkit::InkResourceWriter sample = testkit::SampleInkResource();
  bool ok = fuzzseed::WriteSeed(folder, "sample-le", Seed(sample.Build(testkit::Endian::Little)));
  ok = fuzzseed::WriteSeed(folder, "sample-be", Seed(sample.Build(testkit::Endian::Big))) && ok;
  return ok ? 0 : 1;
}
