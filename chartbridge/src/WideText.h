#pragma once
// Host strings: on Linux a wchar_t holds one Unicode code point; the system takes UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace chartbridge {

// The UTF-8 form of a NUL-terminated wide string; false (out cleared) when it holds a value that
// is not a Unicode scalar value (a surrogate or a value above 0x10FFFF).
bool WideToUtf8(const wchar_t* text, std::string& out);

// Characters (code points) in valid UTF-8 text.
size_t CountCharacters(std::string_view utf8);

} // namespace chartbridge
