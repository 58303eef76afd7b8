#pragma once
// Helpers shared by chartgen's tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/TiffWriter.h"

namespace charttest {

// An argument vector with the program's name first.
class Arguments {
public:
  Arguments(std::initializer_list<std::string> args) : strings_{"chartgen"} {
    strings_.insert(strings_.end(), args);
    for (const std::string& s : strings_) pointers_.push_back(s.c_str());
  }
  Arguments(const Arguments&) = delete; // the pointers refer to its own strings
  Arguments& operator=(const Arguments&) = delete;
  int Count() const { return static_cast<int>(pointers_.size()); }
  const char* const* Vector() const { return pointers_.data(); }

private:
  std::vector<std::string> strings_;
  std::vector<const char*> pointers_;
};

// The sample set mksamples wrote for this build, chart images too, copied into dir: tests write
// into their set and run chartgen there, and run side by side.
// FNV-1a of a file's bytes: enough to tell a print from its reference.
inline uint64_t PrintDigest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
  return h;
}

inline void CopySampleSet(const std::string& dir) {
  std::filesystem::copy(SAMPLE_SET_DIR, dir, std::filesystem::copy_options::recursive);
}

// The built modules beside a sample set, under the names its settings map their ".dll" names to.
inline void CopyModules(const std::string& dir, const char* passweave = PASSWEAVE64_PATH) {
  const std::pair<const char*, const char*> modules[] = {{BANDPIPE64_PATH, "bandpipe64.so"},
                                                         {DOTSCREEN64_PATH, "dotscreen64.so"},
                                                         {passweave, "passweave64.so"},
                                                         {INKMETER_PATH, "libinkmeter.so"}};
  for (const auto& [from, to] : modules) std::filesystem::copy_file(from, dir + "/" + to);
}

// The README's main-job folder: the sample set with the built modules beside it.
inline void CopySampleSetWithModules(const std::string& dir) {
  CopySampleSet(dir);
  CopyModules(dir);
}

// What the call printed on standard output.
inline std::string StdoutOf(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

inline std::string StderrOf(const std::function<void()>& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

// The pixels of an image of that format, every byte set to value.
inline std::vector<uint8_t> Filled(const testkit::TiffFormat& format, uint8_t value) {
  return std::vector<uint8_t>(size_t{format.width} * format.height * format.samplesPerPixel * format.bitsPerSample / 8, value);
}

inline void WriteTiffOrFail(const std::string& path, const testkit::TiffFormat& format, const std::vector<uint8_t>& pixels) {
  std::string error;
  ASSERT_TRUE(testkit::WriteTiff(path, format, pixels, error)) << error;
}

} // namespace charttest
