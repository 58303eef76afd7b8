#pragma once
// Checks that stop the program at once: "Failed.\nFile: %s\nLine: %d\nExpression: %s" on standard
// error and exit code -99, in every build.
#include <cstdint>

namespace chartgen {

inline constexpr int32_t kExitAssertion = -99;

[[noreturn]] void AssertionFailed(const char* file, int32_t line, const char* expression);

inline void ChartAssert(bool holds, const char* file, int32_t line, const char* expression) {
  if (!holds) AssertionFailed(file, line, expression);
}

} // namespace chartgen

// The main flow's checks name the chart program's source; the controllers' checks name theirs.
#define CHART_ASSERT(expr) ::chartgen::ChartAssert((expr), "patchgen.cpp", __LINE__, #expr)
#define CONTROLLER_ASSERT(expr) ::chartgen::ChartAssert((expr), "DovricController.cpp", __LINE__, #expr)
