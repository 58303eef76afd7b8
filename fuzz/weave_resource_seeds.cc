// Seeds for fuzz_weave_resource: the sample printer's weave resource, led by the selector byte.
// Usage: seeds_weave_resource FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/SampleWeaveResource.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<uint8_t> seed = testkit::SampleWeaveResource();
  seed.insert(seed.begin(), 0);
  std::FILE* f = std::fopen((std::string(argv[1]) + "/sample").c_str(), "wb");
  if (f == nullptr) return 1;
  std::fwrite(seed.data(), 1, seed.size(), f);
  std::fclose(f);
  return 0;
}
