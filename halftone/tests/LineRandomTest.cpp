#include <gtest/gtest.h>

#include "LineRandom.h"

namespace halftone {
namespace {

TEST(SeedLineRandom, GivesTheWordsOfLinesZeroAndOne) {
  struct Case {
    uint32_t line;
    uint32_t words[4];
  };
  const Case cases[] = {
      {0, {0xC02BB292u, 0x18372D95u, 0x3A439ADFu, 0xE82F2E4Fu}},
      {1, {0x80576524u, 0x306E5B2Au, 0x748735BEu, 0xB89DC331u}},
  };
  for (const Case& c : cases) {
    LineRandomState state{};
    EXPECT_EQ(SeedLineRandom(&state, c.line), c.words[3]) << "line " << c.line;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state.words[i], c.words[i]) << "line " << c.line << " word " << i;
  }
}

} // namespace
} // namespace halftone
