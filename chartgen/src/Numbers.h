#pragma once
// Number conversions of the text formats chartgen reads.
#include <cstdint>
#include <string_view>

namespace chartgen {

// As atoi reads: leading white space, an optional sign, decimal digits up to the first other
// character; no digits give 0. Values beyond 32 bits saturate instead of wrapping.
int32_t ParseLeadingInt(std::string_view text);

// The whole text as a base-10 integer (leading white space and a sign allowed); false when no
// digit was read, a character is left over, or the value does not fit 32 bits.
bool ParseWholeInt(std::string_view text, int32_t& value);

} // namespace chartgen
