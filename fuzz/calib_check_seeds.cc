// Seeds for fuzz_calib_check: a calibration resource with the profile it was made from, so the
// fuzzer starts from inputs that reach every comparison. Usage: seeds_calib_check FOLDER
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SeedFolder.h"

namespace {

void PutU32(std::vector<uint8_t>& data, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::vector<uint8_t> Profile(const char* description) {
  const size_t textLength = std::strlen(description) + 1;
  std::vector<uint8_t> p(144 + 12 + textLength, 0);
  PutU32(p, 0, static_cast<uint32_t>(p.size()));
  std::memcpy(p.data() + 12, "prtrCMYKLab ", 12);
  p[25] = 0xE8; // year 2024 (0x07E8)
  p[24] = 0x07;
  PutU32(p, 128, 1);
  std::memcpy(p.data() + 132, "desc", 4);
  PutU32(p, 136, 144);
  PutU32(p, 140, static_cast<uint32_t>(12 + textLength));
  std::memcpy(p.data() + 144, "desc", 4);
  PutU32(p, 152, static_cast<uint32_t>(textLength));
  std::memcpy(p.data() + 156, description, textLength);
  return p;
}

std::vector<uint8_t> Seed(const std::vector<uint8_t>& resource, const std::vector<uint8_t>& profile) {
  // Two bytes of resource size, big-endian, then the resource and the profile.
  std::vector<uint8_t> input = {static_cast<uint8_t>(resource.size() >> 8), static_cast<uint8_t>(resource.size())};
  input.insert(input.end(), resource.begin(), resource.end());
  input.insert(input.end(), profile.begin(), profile.end());
  return input;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  std::vector<uint8_t> profile = Profile("Glossy Media.icc");
  std::vector<uint8_t> resource(800, 0);
  std::memcpy(resource.data(), "KKCC", 4);
  std::memcpy(resource.data() + 292, profile.data(), 128);
  std::memcpy(resource.data() + 420, "Glossy Media.icc", 16);
  bool ok = fuzzseed::WriteSeed(folder, "match", Seed(resource, profile));
  resource[420] = 'X';
  ok = fuzzseed::WriteSeed(folder, "other-name", Seed(resource, profile)) && ok;
  return ok ? 0 : 1;
}
