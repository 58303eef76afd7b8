#include "platform/CommandLine.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> arguments;
  size_t i = 0;
  const size_t end = text.size();
  while (true) {
    while (i < end && IsBlank(text[i])) ++i;
    if (i == end) break;

    std::string argument;
    bool quoted = false;
    while (i < end) {
      char c = text[i];
      if (c == '\\') {
        size_t slashes = 0;
        while (i < end && text[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < end && text[i] == '"') {
          argument.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            argument.push_back('"');
            ++i;
          }
          // An even count leaves the quote to be read as a delimiter on the next round.
        } else {
          argument.append(slashes, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < end && text[i + 1] == '"') {
          argument.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (IsBlank(c) && !quoted) {
        break;
      } else {
        argument.push_back(c);
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

} // namespace platform
