#pragma once
// Argument strings written for programs built with the Microsoft C run time.
//
// Contract: SplitCommandLine() splits the text after the program name into arguments the way that
// run time does:
// - arguments are separated by runs of blanks and tabs;
// - a double quote starts or ends a quoted part, in which blanks and tabs do not separate; a quoted
//   part can sit inside an argument ("a"b is ab), and "" is an empty argument;
// - inside a quoted part, two double quotes give one literal double quote and the part goes on;
// - 2n backslashes before a double quote give n backslashes and the quote acts as above; 2n+1 give
//   n backslashes and a literal double quote; backslashes before anything else are kept as they are;
// - a line that ends inside a quoted part ends the last argument there.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view arguments);

} // namespace platform
