#include "platform/TextLines.h"

#include "platform/WholeFile.h"

namespace platform {

void StripCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    StripCarriageReturn(line);
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool ReadTextLines(std::string_view path, std::vector<std::string>& lines) {
  std::string text;
  if (ReadWholeText(path, kMostTextFileBytes, text) != ReadFileResult::kOk) return false;
  lines = SplitTextLines(text);
  return true;
}

} // namespace platform
