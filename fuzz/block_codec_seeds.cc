// Seeds for fuzz_block_codec: encoded blocks (the bytes after the signature) of a few kinds of
// data, so the fuzzer starts from streams that decode. Usage: seeds_block_codec FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SeedFolder.h"
#include "common/BlockCodec.h"

namespace {

// The stream's length word, then the stream.
std::vector<uint8_t> EncodedSeed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> stream(data.size() * 3 / 2 + 16);
  const size_t length =
      blockcodec::BlockEncode(data.data(), static_cast<uint32_t>(data.size()), stream.data(), stream.size());
  std::vector<uint8_t> seed;
  for (int shift = 0; shift < 32; shift += 8) seed.push_back(static_cast<uint8_t>(length >> shift));
  seed.insert(seed.end(), stream.begin(), stream.begin() + static_cast<long>(length));
  return seed;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  std::vector<uint8_t> text, runs, ramp;
  const char words[] = "cyan magenta yellow black pass nozzle ";
  while (text.size() < 3000) text.insert(text.end(), words, words + sizeof words - 1);
  for (int i = 0; i < 2000; ++i) runs.push_back(static_cast<uint8_t>(i / 50));
  for (int i = 0; i < 1500; ++i) ramp.push_back(static_cast<uint8_t>(i * 37));
  using fuzzseed::WriteSeed;
  bool ok = WriteSeed(folder, "text", EncodedSeed(text)) && WriteSeed(folder, "runs", EncodedSeed(runs)) &&
            WriteSeed(folder, "ramp", EncodedSeed(ramp)) && WriteSeed(folder, "byte", EncodedSeed({0x41}));
  return ok ? 0 : 1;
}
