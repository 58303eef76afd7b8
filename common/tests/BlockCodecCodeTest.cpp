#include <gtest/gtest.h>

#include <cstdint>

#include "common/BlockCodec.h"

namespace {

using blockcodec::kSymbolCount;

struct Code {
  uint8_t length[kSymbolCount];
  uint16_t value[kSymbolCount];
};

Code Build(const uint16_t* count) {
  Code code{};
  blockcodec::CodeScratch scratch;
  EXPECT_EQ(blockcodec::BuildCode(count, scratch, code.length, code.value), blockcodec::CodeStatus::kBuilt);
  return code;
}

TEST(BlockCodecCode, EqualCountsGiveTheFirstCode) {
  uint16_t count[kSymbolCount];
  for (uint16_t& c : count) c = 1;
  const Code code = Build(count);
  for (int s = 0; s < kSymbolCount; ++s) {
    SCOPED_TRACE(s);
    if (s < 120) {
      EXPECT_EQ(code.length[s], 8);
      EXPECT_EQ(code.value[s], s);
    } else {
      EXPECT_EQ(code.length[s], 9);
      EXPECT_EQ(code.value[s], 240 + s - 120);
    }
  }
}

// One heavy symbol: the Shell sort carries it to the front through gaps 49, 12, 3 and 1 and
// leaves the symbols it passed out of place; the codes follow that order.
TEST(BlockCodecCode, CanonicalCodesFollowTheShellSortOrder) {
  uint16_t count[kSymbolCount];
  for (uint16_t& c : count) c = 1;
  count[65] = 3705;
  const Code code = Build(count);
  struct Expected {
    int symbol, length, value;
  };
  const Expected expected[] = {
      {65, 1, 0},    {0, 9, 256},   {2, 9, 257},   {3, 9, 258},   {1, 9, 259},   {5, 9, 260},
      {15, 9, 270},  {4, 9, 271},   {17, 9, 272},  {64, 9, 319},  {16, 9, 320},  {66, 9, 321},
      {121, 9, 376}, {122, 10, 754}, {391, 10, 1023},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.symbol);
    EXPECT_EQ(code.length[e.symbol], e.length);
    EXPECT_EQ(code.value[e.symbol], e.value);
  }
}

// Doubling counts over the 386 ones would need codes of 13 bits; the limit keeps 12 bits and a
// complete code, and a more frequent symbol never gets a longer code.
TEST(BlockCodecCode, DepthLimitKeepsTheCodeComplete) {
  uint16_t count[kSymbolCount];
  for (uint16_t& c : count) c = 1;
  const uint16_t chain[] = {50, 100, 200, 400, 800, 1600};
  for (size_t i = 0; i < std::size(chain); ++i) count[300 + i] = chain[i];
  const Code code = Build(count);
  uint32_t kraft = 0;
  int longest = 0;
  for (int s = 0; s < kSymbolCount; ++s) {
    kraft += 1u << (12 - code.length[s]);
    longest = std::max(longest, int{code.length[s]});
    for (int t = 0; t < kSymbolCount; ++t) {
      if (count[s] > count[t]) {
        ASSERT_LE(code.length[s], code.length[t]) << s << " " << t;
      }
    }
  }
  EXPECT_EQ(kraft, 4096u);
  EXPECT_EQ(longest, 12);
}

// The tree walk of the code construction: a child index beyond the nodes and a node reached a
// second time (a loop back to the root) are told apart.
TEST(BlockCodecCode, TreeWalkTellsABadChildFromABadNode) {
  uint16_t count[kSymbolCount];
  for (uint16_t& c : count) c = 1;
  Code code{};
  blockcodec::CodeScratch scratch;
  ASSERT_EQ(blockcodec::BuildCode(count, scratch, code.length, code.value), blockcodec::CodeStatus::kBuilt);
  constexpr int kRoot = blockcodec::kTreeNodeCount - 1;
  struct Case {
    uint16_t child;
    blockcodec::CodeStatus status;
  };
  for (const Case& c : {Case{uint16_t(kSymbolCount + blockcodec::kTreeNodeCount), blockcodec::CodeStatus::kBadChild},
                        Case{uint16_t(kSymbolCount + kRoot), blockcodec::CodeStatus::kBadNode},
                        Case{0, blockcodec::CodeStatus::kBuilt}}) {
    SCOPED_TRACE(c.child);
    blockcodec::CodeScratch bent = scratch;
    bent.nodes[kRoot].child[0] = c.child;
    uint16_t leaves[kSymbolCount] = {};
    EXPECT_EQ(blockcodec::CountTreeDepths(bent, leaves), c.status);
  }
}

} // namespace
