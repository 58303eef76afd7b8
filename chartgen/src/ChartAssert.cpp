#include "ChartAssert.h"

#include <cstdio>
#include <cstdlib>

namespace chartgen {

void AssertionFailed(const char* file, int32_t line, const char* expression) {
  std::fprintf(stderr, "Failed.\nFile: %s\nLine: %d\nExpression: %s", file, line, expression);
  std::fflush(stdout);
  std::fflush(stderr);
  // At once: no clean-up runs, and nothing is left open for the next step.
  std::_Exit(kExitAssertion);
}

} // namespace chartgen
