#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Utf8Case {
  const char* name;
  std::string text;
  int result;
  std::vector<uint16_t> units;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class DecodeUtf8Cases : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Cases, GiveTheUnits) {
  std::vector<uint16_t> units;
  EXPECT_EQ(DecodeUtf8(GetParam().text, units), GetParam().result);
  EXPECT_EQ(units, GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeUtf8Cases,
    ::testing::Values(
        Utf8Case{"ascii", "Ab", 1, {0x41, 0x62}},
        Utf8Case{"two and three bytes", "\xC3\xA9\xE6\x97\xA5", 1, {0x00E9, 0x65E5}},
        Utf8Case{"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", 1, {0xD83D, 0xDE00}},
        Utf8Case{"stray continuation bytes are skipped", "\x80\x80" "A", 1, {0x41}},
        Utf8Case{"text ending in stray continuations", "A\x80", 0, {0x41}},
        // The byte that cuts a sequence short is consumed with it.
        Utf8Case{"sequence cut by an ascii byte", "\xE6\x97" "AB", 1, {0x197, 0x42}},
        Utf8Case{"sequence cut by the end", "\xE6\x97", 1, {0x197}},
        Utf8Case{"empty", "", 1, {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
