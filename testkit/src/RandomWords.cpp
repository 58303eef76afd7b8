#include "testkit/RandomWords.h"

#include <memory>

namespace testkit {

// Flattened: the engine's and the vector's code is inlined here, at this file's level. Called out
// of line they are the one copy the linker keeps, possibly a test program's unoptimised one.
[[gnu::flatten]] void DrawWords(std::mt19937& engine, std::span<uint32_t> words) {
  for (uint32_t& w : words) w = static_cast<uint32_t>(engine());
}

[[gnu::flatten]] std::vector<int32_t> DrawValues(std::mt19937& engine, size_t count, uint32_t modulus) {
  std::vector<int32_t> values(count);
  for (int32_t& v : values) v = static_cast<int32_t>(engine() % modulus);
  return values;
}

void XorShiftWords(uint32_t state, std::span<uint32_t> words) {
  for (uint32_t& w : words) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    w = state;
  }
}

[[gnu::flatten]] int32_t Uniform(std::mt19937& engine, int32_t lo, int32_t hi) {
  return std::uniform_int_distribution<int32_t>(lo, hi)(engine);
}

// Copied from a zeroed block, with memmove: the vector's own fill is a word-by-word loop, and
// may be a test program's unoptimised copy.
std::vector<uint32_t> ZeroWords(size_t count) {
  const std::unique_ptr<uint32_t[]> zeros(new uint32_t[count]());
  return std::vector<uint32_t>(zeros.get(), zeros.get() + count);
}

} // namespace testkit
