#pragma once
// Text files written on Windows: lines end in CR LF or LF.
//
// Contract: ReadTextLines() gives each line without its LF and without a CR just before it;
// a last line without LF is kept; false when the file cannot be read whole (not a regular file,
// larger than kMostTextFileBytes, unreadable: WholeFile.h). Nothing throws.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

bool ReadTextLines(std::string_view path, std::vector<std::string>& lines);
// Splits text already in memory by the same rules.
std::vector<std::string> SplitTextLines(std::string_view text);
// Removes one trailing CR.
void StripCarriageReturn(std::string& line);

} // namespace platform
