// Seeds for fuzz_weave_resource: the sample printer's weave resource, led by the selector byte.
// Usage: seeds_weave_resource FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "SeedFolder.h"
#include "testkit/SampleWeaveResource.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  std::vector<uint8_t> seed = testkit::SampleWeaveResource();
  seed.insert(seed.begin(), 0);
  return fuzzseed::WriteSeed(folder, "sample", seed) ? 0 : 1;
}
