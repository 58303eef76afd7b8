// Seeds for fuzz_block_codec: encoded blocks (the bytes after the signature) of a few kinds of
// data, so the fuzzer starts from streams that decode. Usage: seeds_block_codec FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/BlockCodec.h"

namespace {

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> stream(data.size() * 3 / 2 + 16);
  const size_t length =
      blockcodec::BlockEncode(data.data(), static_cast<uint32_t>(data.size()), stream.data(), stream.size());
  std::vector<uint8_t> seed;
  for (int shift = 0; shift < 32; shift += 8) seed.push_back(static_cast<uint8_t>(length >> shift));
  seed.insert(seed.end(), stream.begin(), stream.begin() + static_cast<long>(length));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
  return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<uint8_t> text, runs, ramp;
  const char words[] = "cyan magenta yellow black pass nozzle ";
  while (text.size() < 3000) text.insert(text.end(), words, words + sizeof words - 1);
  for (int i = 0; i < 2000; ++i) runs.push_back(static_cast<uint8_t>(i / 50));
  for (int i = 0; i < 1500; ++i) ramp.push_back(static_cast<uint8_t>(i * 37));
  bool ok = WriteSeed(folder + "/text", text) && WriteSeed(folder + "/runs", runs) &&
            WriteSeed(folder + "/ramp", ramp) && WriteSeed(folder + "/byte", {0x41});
  return ok ? 0 : 1;
}
