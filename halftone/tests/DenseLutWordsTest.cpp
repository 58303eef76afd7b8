// Where dense LUTs live: zero-filled words, large tables on 2 MiB boundaries (so that the system
// can back them with large pages), nothing for an empty or impossible size.
#include <gtest/gtest.h>

#include <cstdint>

#include "DenseLutWords.h"

namespace halftone {
namespace {

TEST(DenseLutWords, TablesComeZeroFilledAndLargeOnesOnLargePageBoundaries) {
  for (const size_t count : {size_t{1}, size_t{1000}, size_t{1} << 20, (size_t{1} << 20) + 3}) {
    const DenseLutWords table(count);
    ASSERT_NE(table.words(), nullptr) << count;
    uint32_t any = 0;
    for (size_t i = 0; i < count; ++i) {
      any |= table.words()[i];
    }
    EXPECT_EQ(any, 0u) << count;
    if (count * sizeof(uint32_t) >= (size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table.words()) % (uintptr_t{2} << 20), 0u) << count;
    }
  }
  EXPECT_EQ(DenseLutWords(0).words(), nullptr);
  EXPECT_EQ(DenseLutWords(SIZE_MAX / 2).words(), nullptr);
  EXPECT_EQ(DenseLutWords().words(), nullptr);
}

} // namespace
} // namespace halftone
