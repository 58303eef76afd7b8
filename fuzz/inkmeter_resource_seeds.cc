// Seeds for fuzz_inkmeter_resource: the sample printer's resource in both byte orders, with the
// mode byte that keeps the digest valid. Usage: seeds_inkmeter_resource FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/InkResourceWriter.h"

namespace {

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& file) {
  std::vector<uint8_t> input = {1};
  input.insert(input.end(), file.begin(), file.end());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(input.data(), 1, input.size(), f) == input.size();
  return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const testkit::InkResourceWriter sample = testkit::SampleInkResource();
  bool ok = WriteSeed(folder + "/sample-le", sample.Build(testkit::Endian::Little));
  ok = WriteSeed(folder + "/sample-be", sample.Build(testkit::Endian::Big)) && ok;
  return ok ? 0 : 1;
}
