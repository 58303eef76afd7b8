// The engine callbacks' contracts on their edge arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "EngineCallbacks.h"

namespace halftone {
namespace {

TEST(EngineCallbacksTest, AllocRefusesEmptyElementsAndOverflowingCountsAndZeroesWhatItGives) {
  EXPECT_EQ(EngineCbAlloc(5, 0, nullptr), nullptr);
  EXPECT_EQ(EngineCbAlloc(5, -1, nullptr), nullptr);
  EXPECT_EQ(EngineCbAlloc(-1, 4, nullptr), nullptr);
  // 0x10000 x 0x10000 wraps to 0 in 32 bits; in 64 bits it is a 4 GiB request, refused.
  EXPECT_EQ(EngineCbAlloc(0x10000, 0x10000, nullptr), nullptr);
  void* empty = EngineCbAlloc(0, 4, nullptr);
  EXPECT_NE(empty, nullptr);
  EngineCbFree(empty);
  auto* block = static_cast<uint8_t*>(EngineCbAlloc(3, 7, nullptr));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(block[i], 0);
  EngineCbFree(block);
  EngineCbFree(nullptr);
  // Large blocks are mapped rather than taken from the heap: zero, writable, freed alike.
  for (const int32_t count : {64 * 1024 - 1, 64 * 1024, 3 * 1024 * 1024}) {
    auto* large = static_cast<uint8_t*>(EngineCbAlloc(count, 1, nullptr));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    EXPECT_EQ(large[0], 0);
    EXPECT_EQ(large[count - 1], 0);
    large[0] = large[count - 1] = 0xAB;
    EngineCbFree(large);
  }
}

TEST(EngineCallbacksTest, MemoryAndStringEntriesDoNothingOnEmptyArguments) {
  uint8_t a[4] = {1, 2, 3, 4};
  const uint8_t b[4] = {9, 9, 9, 9};
  EXPECT_EQ(EngineCbMemset(a, 7, 0), a);
  EXPECT_EQ(EngineCbMemcpy(a, b, -1), a);
  EXPECT_EQ(EngineCbMemcpy(a, nullptr, 4), a);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(EngineCbMemcpy(a, b, 2), a);
  EXPECT_EQ(a[1], 9);
  EXPECT_EQ(a[2], 3);
  EXPECT_EQ(EngineCbStrlen(nullptr), 0);
  EXPECT_EQ(EngineCbStrlen("abc"), 3);
  char dst[8] = {};
  EXPECT_EQ(EngineCbStrcpy(nullptr, "x"), nullptr);
  EXPECT_EQ(EngineCbStrcpy(dst, nullptr), nullptr);
  EXPECT_EQ(EngineCbStrcpy(dst, "abc"), dst);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(EngineCbAtoi("42"), 42);
  EXPECT_EQ(EngineCbReadResource(nullptr, nullptr, 1, 0), nullptr);
  EXPECT_EQ(EngineCbResourceIdentity(nullptr), nullptr);
}

TEST(EngineCallbacksTest, StrcmpComparesBytesAsUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int32_t expected;
  };
  const Case cases[] = {{"ab", "abc", -1}, {"abc", "abc", 0}, {"abc", "ab", 1}, {"\xE9", "A", 1}, {"A", "\xE9", -1}};
  for (const Case& c : cases) EXPECT_EQ(EngineCbStrcmp(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(EngineCallbacksTest, TheSetHoldsEveryEntryWithTheManagerAsContext) {
  int token = 0;
  const EngineCallbackSet set = MakeEngineCallbackSet(reinterpret_cast<ResourceManager*>(&token));
  EXPECT_EQ(set.context, &token);
  EXPECT_EQ(set.alloc, &EngineCbAlloc);
  EXPECT_EQ(set.strcmpFn, &EngineCbStrcmp);
  EXPECT_EQ(set.atoiFn, &EngineCbAtoi);
  EXPECT_EQ(set.resourceIdentity, &EngineCbResourceIdentity);
}

} // namespace
} // namespace halftone
