/*
 * Checks the weight tables, the random sign lines and the block pool that error diffusion relies
 * on, comparing each with values worked out by hand or by a second implementation. The sign-line
 * test draws its memory from a pool, compares the lines with ExpectedSigns and destroys the pool
 * last. ExpectedSigns has a test of its own, so an error in the reference does not pass for one in
 * the engine. The pool test counts calls to the free callback through a global counter, which it
 * must reset first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "EngineCodes.h"
#include "ErrorDiffusionState.h"

namespace halftone {
namespace {

void* TestAlloc(int32_t count, int32_t size, void*) {
  return calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}

// Also handed to CreatePool as the context pointer, which TestAlloc ignores; only CountingFree
// changes the count.
int gFrees = 0;
void CountingFree(void* p) {
  ++gFrees;
  free(p);
}

TEST(InitErrorDiffusionWeights, InterpolatesTheBreakpointsTimes64) {
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  struct Case {
    int table, entry, value;
  };
  // Values are whole numbers times 64: 16320 is 255 × 64, 4992 is 78 × 64 and -7104 is -111 × 64.
  const Case cases[] = {
      {0, 0, 16320}, {0, 1, 0},     {0, 127, 10240}, {0, 200, 16320}, {0, 224, 12736}, {0, 255, 0},
      {0, 64, 4992}, {1, 0, -16320}, {1, 160, -16320}, {1, 196, -7104}, {1, 224, 0},    {1, 255, 0},
      {2, 127, 8128}, {2, 0, 16320}, {2, 255, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(state.tables[c.table][c.entry], c.value) << c.table << "[" << c.entry << "]";
  for (int i = 0; i <= 160; ++i) EXPECT_EQ(state.tables[1][i], -16320) << i;
}

// Entry i of a sign line takes bit i mod 32 of its word, 1 giving +16; each further 32 entries
// step the word by w × 69069 + 62003.
std::vector<int32_t> ExpectedSigns(uint32_t word, int32_t count) {
  // The word is unsigned so that the multiply wraps modulo 2^32. The i > 0 test lets entries 0-31
  // use the seed word itself before the first step.
  std::vector<int32_t> signs;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0 && i % 32 == 0) word = word * 69069u + 62003u;
    signs.push_back(((word >> (i % 32)) & 1u) != 0 ? 16 : -16);
  }
  return signs;
}

TEST(CreateSignVectors, MakesTwoLinesAndSeedsTheCurrentOneForLineZero) {
  EnginePool* pool = CreatePool(TestAlloc, free, &gFrees);
  ASSERT_NE(pool, nullptr);
  BandBuffer band{};
  band.stride = 104;
  LineRandomState generator{};
  ErrorDiffusionState state{};
  ErrorLinePair* pair = CreateSignVectors(&state, &band, &generator, 0, pool);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(state.lines, pair);
  // The line is 60 entries longer than the stride: 104 + 60 = 164.
  EXPECT_EQ(pair->entryCount, 164);
  EXPECT_EQ(pair->currentIndex, 0);
  EXPECT_EQ(pair->previousScreenLines, 1);
  // Line 0 with ink code 0 is seeded by SeedLineRandom(0) = 0xE82F2E4F.
  EXPECT_EQ(std::vector<int32_t>(pair->lines[0], pair->lines[0] + 164), ExpectedSigns(0xE82F2E4Fu, 164));
  EXPECT_EQ(std::vector<int32_t>(pair->lines[1], pair->lines[1] + 164), std::vector<int32_t>(164, 0));

  // The ink code moves the seed to line + 1031 × code; the other line is left alone.
  pair->seedOffset = 3;
  pair->currentIndex = 1;
  FillRandomSigns(pair, &generator, 7);
  LineRandomState check{};
  const uint32_t word = SeedLineRandom(&check, 7 + 3 * 1031);
  EXPECT_EQ(std::vector<int32_t>(pair->lines[1], pair->lines[1] + 164), ExpectedSigns(word, 164));
  EXPECT_EQ(std::vector<int32_t>(pair->lines[0], pair->lines[0] + 164), ExpectedSigns(0xE82F2E4Fu, 164));

  // A stride of zero must give null and still leave the pool fit to be destroyed.
  band.stride = 0;
  EXPECT_EQ(CreateSignVectors(&state, &band, &generator, 0, pool), nullptr);
  EXPECT_EQ(DestroyPool(pool), 0);
}

TEST(ExpectedSigns, FollowTheWordStepOfTheSignLines) {
  // Seed word 1: +16 at entry 0, -16 for entries 1-31; entry 32 takes 1 × 69069 + 62003 = 131072.
  const std::vector<int32_t> signs = ExpectedSigns(1, 64);
  EXPECT_EQ(signs[0], 16);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(signs[static_cast<size_t>(i)], -16);
  // 131072 is 2^17, so bit 17 alone is set and only entry 32 + 17 = 49 is +16.
  for (int i = 32; i < 64; ++i) EXPECT_EQ(signs[static_cast<size_t>(i)], i == 32 + 17 ? 16 : -16) << i;
}

TEST(EnginePool, FreesOnlyItsOwnBlocksAndEverythingWhenDestroyed) {
  gFrees = 0;
  EnginePool* a = CreatePool(TestAlloc, CountingFree, &gFrees);
  EnginePool* b = CreatePool(TestAlloc, CountingFree, &gFrees);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* first = static_cast<uint8_t*>(PoolAlloc(a, 40));
  void* second = PoolAlloc(a, 8);
  void* other = PoolAlloc(b, 8);
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(first[i], 0);
  // A block of another pool is refused without being freed, so the count stays at 0.
  EXPECT_EQ(PoolFree(a, other), kPoolBlockNotFound);
  EXPECT_EQ(gFrees, 0);
  EXPECT_EQ(PoolFree(a, nullptr), kEngineOk);
  // The refused call leaves the block allocated, which lets the next line free it through its own
  // pool.
  EXPECT_EQ(PoolFree(nullptr, second), kPoolMissing);
  EXPECT_EQ(PoolFree(a, second), kEngineOk);
  EXPECT_EQ(gFrees, 1);
  EXPECT_EQ(DestroyPool(a), kEngineOk);
  EXPECT_EQ(gFrees, 3); // the first block and the header
  EXPECT_EQ(DestroyPool(b), kEngineOk);
  EXPECT_EQ(DestroyPool(nullptr), kPoolMissing);
  EXPECT_EQ(CreatePool(nullptr, free, &gFrees), nullptr);
}

} // namespace
} // namespace halftone
