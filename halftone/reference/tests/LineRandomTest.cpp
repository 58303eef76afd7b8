#include "halftone_reference/LineRandom.h"

#include <gtest/gtest.h>

namespace halftone::reference {
namespace {

struct LineVector {
  uint32_t line;
  uint32_t words[4];
};

TEST(ReferenceLineRandom, GivesTheKnownWordsForTheFirstLines) {
  const LineVector vectors[] = {
      {0, {0xC02BB292u, 0x18372D95u, 0x3A439ADFu, 0xE82F2E4Fu}},
      {1, {0x80576524u, 0x306E5B2Au, 0x748735BEu, 0xB89DC331u}},
  };
  for (const LineVector& v : vectors) {
    uint32_t state[4] = {};
    EXPECT_EQ(SeedLineRandom(state, v.line), v.words[3]) << "line " << v.line;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(state[i], v.words[i]) << "line " << v.line << " word " << i;
    }
  }
}

} // namespace
} // namespace halftone::reference
