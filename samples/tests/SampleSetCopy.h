#pragma once
// The sample set mksamples wrote for this build, copied into a test's folder: the same writers'
// output, written once a tree (the chart images' compression is slow under the sanitizers).
#include <filesystem>
#include <string>

namespace samples::test {

inline void CopySampleSet(const std::string& dir) {
  std::filesystem::copy(SAMPLE_SET_DIR, dir, std::filesystem::copy_options::recursive);
}

} // namespace samples::test
