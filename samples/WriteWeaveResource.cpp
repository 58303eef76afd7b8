// The sample printer's weave resource as a bare blob; the microweave interface reads the same
// bytes from a resource file item.
#include <cstdio>
#include <string>
#include <vector>

#include "SampleWriters.h"
#include "testkit/SampleWeaveResource.h"

namespace samples {

bool WriteWeaveResource(const std::string& outDir, std::string& error) {
  const std::vector<uint8_t> blob = testkit::SampleWeaveResource();
  const std::string path = outDir + "/weave.bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(blob.data(), 1, blob.size(), file) == blob.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace samples
