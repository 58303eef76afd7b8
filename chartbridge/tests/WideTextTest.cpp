#include "WideText.h"

#include <gtest/gtest.h>

namespace {

TEST(WideText, HostStringsBecomeUtf8) {
  struct Case { std::wstring wide; const char* utf8; size_t characters; } cases[] = {
      {L"", "", 0},
      {L"/tmp/chart.prn", "/tmp/chart.prn", 14},
      {L"\u00e4\u00df", "\xC3\xA4\xC3\x9F", 2},
      {L"\u2116\uFFFD", "\xE2\x84\x96\xEF\xBF\xBD", 2},
      {L"\U0001F5A8x", "\xF0\x9F\x96\xA8x", 2},
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF", 1},
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    ASSERT_TRUE(chartbridge::WideToUtf8(c.wide.c_str(), out)) << c.utf8;
    EXPECT_EQ(out, c.utf8);
    EXPECT_EQ(chartbridge::CountCharacters(out), c.characters) << c.utf8;
  }
}

TEST(WideText, ValuesThatAreNotCharactersAreRefused) {
  for (uint32_t bad : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0x7FFFFFFFu}) {
    const wchar_t text[] = {L'a', static_cast<wchar_t>(bad), L'\0'};
    std::string out;
    EXPECT_FALSE(chartbridge::WideToUtf8(text, out)) << std::hex << bad;
    EXPECT_TRUE(out.empty());
  }
  std::string out;
  EXPECT_FALSE(chartbridge::WideToUtf8(nullptr, out));
}

} // namespace
