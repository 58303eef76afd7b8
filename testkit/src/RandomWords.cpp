#include "testkit/RandomWords.h"

#include <algorithm>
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

int32_t EdgyValue(std::mt19937& engine, int32_t top) {
  switch (Uniform(engine, 0, 9)) {
  case 0:
    return 0;
  case 1:
    return top;
  case 2:
    return Uniform(engine, 0, 9);
  case 3:
    return top - Uniform(engine, 0, 9);
  default:
    return Uniform(engine, 0, top);
  }
}

std::vector<int32_t> RunsOfEdgyValues(std::mt19937& engine, int32_t count, int32_t top) {
  std::vector<int32_t> values(static_cast<size_t>(std::max(count, 0)));
  int32_t x = 0;
  while (x < count) {
    const int32_t run = Uniform(engine, 0, 99) < 80 ? Uniform(engine, 1, 12) : Uniform(engine, 13, 400);
    const int32_t kind = Uniform(engine, 0, 3);
    const int32_t flat = EdgyValue(engine, top);
    for (int32_t i = 0; i < run && x < count; ++i, ++x) {
      values[static_cast<size_t>(x)] = kind == 0 ? 0 : kind == 1 ? flat : EdgyValue(engine, top);
    }
  }
  return values;
}

// Copied from a zeroed block, with memmove: the vector's own fill is a word-by-word loop, and
// may be a test program's unoptimised copy.
std::vector<uint32_t> ZeroWords(size_t count) {
  const std::unique_ptr<uint32_t[]> zeros(new uint32_t[count]());
  return std::vector<uint32_t>(zeros.get(), zeros.get() + count);
}

} // namespace testkit
