#pragma once
// UTF-8 text to UTF-16 code units, lenient the way the printer's text commands need it: stray
// continuation bytes are skipped, and a sequence cut short by a byte that is not a continuation
// byte ends there (that byte is consumed) and keeps the bits gathered so far.
#include <cstdint>
#include <string_view>
#include <vector>

// Appends the units of the text (no terminator) to out. Gives 1, or 0 when the text ends while
// stray continuation bytes are being skipped.
int DecodeUtf8(std::string_view text, std::vector<uint16_t>& out);
