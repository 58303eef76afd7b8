#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> arguments;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << '[' << c.line << ']'; }

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, FollowsTheCRunTimeRules) {
  EXPECT_EQ(platform::SplitCommandLine(GetParam().line), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{" \t ", {}},
        SplitCase{"/S a.ini  /M\tmodes.csv ", {"/S", "a.ini", "/M", "modes.csv"}},
        // Quoted parts keep blanks and can sit inside an argument.
        SplitCase{R"("a b c" d e)", {"a b c", "d", "e"}},
        SplitCase{R"(/Oout" dir"\x.prn z)", {"/Oout dir\\x.prn", "z"}},
        SplitCase{R"("" x "")", {"", "x", ""}},
        // Backslashes are literal unless a double quote follows them.
        SplitCase{R"(C:\tmp\out\ d)", {"C:\\tmp\\out\\", "d"}},
        SplitCase{R"(a\\\b d"e f"g h)", {"a\\\\\\b", "de fg", "h"}},
        // 2n+1 backslashes before a quote: n backslashes and a literal quote.
        SplitCase{R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
        SplitCase{R"(a\\\"b c d)", {"a\\\"b", "c", "d"}},
        // 2n backslashes before a quote: n backslashes, the quote opens or closes.
        SplitCase{R"(a\\\\"b c" d e)", {"a\\\\b c", "d", "e"}},
        SplitCase{R"("C:\out dir\\" next)", {"C:\\out dir\\", "next"}},
        // Two quotes inside a quoted part: one literal quote, still quoted.
        SplitCase{R"(a"b"" c d)", {"ab\" c d"}},
        SplitCase{R"("say ""hi""" x)", {"say \"hi\"", "x"}},
        // The line ends inside a quoted part: the last argument ends there.
        SplitCase{R"(x "open to the end )", {"x", "open to the end "}},
        SplitCase{"caf\xC3\xA9 \"\xE2\x84\x96 1\"", {"caf\xC3\xA9", "\xE2\x84\x96 1"}}));

} // namespace
