#pragma once
// The command line: the option table, its parser and the two rounds of checks.
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace chartgen {

inline constexpr size_t kPathCapacity = 260;
inline constexpr size_t kCommentCapacity = 101;

enum class RequiredRule : uint32_t {
  Optional = 0,
  Required = 1,
  RequiredBySecondChecks = 2, // /F: needed for modes of two or more layers
  RequiredUnlessRoughS = 3,
};

// Where a row's value goes: an integer, a double, a text (the span's size is its maximum length,
// terminating NUL included), or the upper-limit flag of "/R".
using OptionDestination = std::variant<std::monostate, int32_t*, double*, std::span<char>, uint8_t*>;

struct OptionRow {
  uint32_t id = 0;
  const char* name = "";
  OptionDestination destination;
  RequiredRule rule = RequiredRule::Optional;
  uint32_t given = 0;
};

inline constexpr uint32_t kOptionTableEnd = 0xFFFFFFFFu;
inline constexpr uint32_t kOptionUpperLimit = 11; // "/R": a flag with an optional value

// Holds pointers into itself (the option table's destinations), so it stays where it was made.
struct ChartOptions {
  ChartOptions() = default;
  ChartOptions(const ChartOptions&) = delete;
  ChartOptions& operator=(const ChartOptions&) = delete;

  int32_t status = 0;
  int32_t whMsFlag = 0;
  int32_t roughSFlag = 0;
  char settingsFile[kPathCapacity] = ".\\chartgen.ini";
  int32_t modeNumber = 0;
  char chartName[kPathCapacity] = "";
  double paperWidth = 0.0;
  int32_t idfLowerLimit = 0;
  int32_t idfInterval = 0;
  int32_t whMsIdf = 80;
  char outputName[kPathCapacity] = "";
  char comment[kCommentCapacity] = "";
  uint8_t upperLimitFlag = 0;
  int32_t idfUpperLimit = 0;
  int32_t pbValue = -1;
  int32_t rlValue = -1;
  int32_t aqValue = -1;
  int32_t csValue = -1;
  int32_t njlValue = 0;
  std::vector<OptionRow> optionTable; // the rows in table order, the end row last
};

// Fills the options from the arguments, argv[0] included; the status tells the outcome.
void ParseOptions(int argc, const char* const* argv, ChartOptions& options);
// The first checks, on the parser's status; prints the usage text or the failing rule's message.
int32_t CheckOptions(ChartOptions& options);
// The checks that need the mode's layer count and the IDF maximum.
int32_t CheckOptionRanges(ChartOptions& options, int32_t layerCount, int32_t idfMaximum);
void PrintUsage();
void FreeOptions(ChartOptions& options);

} // namespace chartgen
