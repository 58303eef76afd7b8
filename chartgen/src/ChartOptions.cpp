#include "ChartOptions.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "ChartgenMessages.h"
#include "Numbers.h"
#include "Report.h"
#include "platform/FileSystem.h"

namespace chartgen {

namespace {

constexpr std::string_view kWhMsChart = "WhMs";
constexpr std::string_view kRoughSChart = "RoughS";

std::vector<OptionRow> BuildOptionTable(ChartOptions& o) {
  using R = RequiredRule;
  return {
      {1, "/S", std::span<char>(o.settingsFile), R::Optional},
      {2, "/M", &o.modeNumber, R::Required},
      {3, "/N", std::span<char>(o.chartName), R::Required},
      {4, "/W", &o.paperWidth, R::Required},
      {5, "/L", &o.idfLowerLimit, R::RequiredUnlessRoughS},
      {6, "/I", &o.idfInterval, R::RequiredUnlessRoughS},
      {7, "/F", &o.whMsIdf, R::RequiredBySecondChecks},
      {8, "/O", std::span<char>(o.outputName), R::Required},
      {10, "/C", std::span<char>(o.comment), R::Optional},
      {kOptionUpperLimit, "/R", &o.upperLimitFlag, R::Optional},
      {12, "/RL", &o.rlValue, R::Optional},
      {13, "/PB", &o.pbValue, R::Optional},
      {14, "/AQ", &o.aqValue, R::Optional},
      {15, "/CS", &o.csValue, R::Optional},
      {16, "/NJL", &o.njlValue, R::Optional},
      {kOptionTableEnd, "", std::monostate{}, R::Optional},
  };
}

OptionRow* FindRow(std::vector<OptionRow>& table, std::string_view argument) {
  for (OptionRow& row : table) {
    if (row.id != kOptionTableEnd && platform::EqualsIgnoreCase(row.name, argument)) return &row;
  }
  return nullptr;
}

// The argument after an option is its value unless it begins with '/'. Absolute paths on this
// system begin with '/' too, so a text option also takes one that names no option.
bool IsValue(std::vector<OptionRow>& table, const OptionRow& row, int index, int argc, const char* const* argv) {
  if (index >= argc) return false;
  if (argv[index][0] != '/') return true;
  return std::holds_alternative<std::span<char>>(row.destination) && FindRow(table, argv[index]) == nullptr;
}

void StoreValue(OptionRow& row, const char* text) {
  if (auto* i = std::get_if<int32_t*>(&row.destination)) {
    **i = ParseLeadingInt(text);
  } else if (auto* d = std::get_if<double*>(&row.destination)) {
    **d = std::atof(text);
  } else if (auto* t = std::get_if<std::span<char>>(&row.destination)) {
    const size_t length = strnlen(text, t->size() - 1);
    std::memcpy(t->data(), text, length);
    (*t)[length] = '\0';
  }
}

} // namespace

void ParseOptions(int argc, const char* const* argv, ChartOptions& options) {
  options.status = kOptionsOk;
  try {
    options.optionTable = BuildOptionTable(options);
  } catch (const std::bad_alloc&) {
    options.status = kOptionsNoMemory;
    return;
  }
  std::vector<OptionRow>& table = options.optionTable;

  for (int i = 0; i < argc; ++i) {
    OptionRow* row = FindRow(table, argv[i]);
    if (row == nullptr) continue;
    if (row->id == kOptionUpperLimit) {
      options.upperLimitFlag = 1;
      row->given = 1;
      if (IsValue(table, *row, i + 1, argc, argv)) options.idfUpperLimit = ParseLeadingInt(argv[++i]);
      continue;
    }
    if (!IsValue(table, *row, i + 1, argc, argv)) {
      options.status = kOptionsParseError;
      return;
    }
    StoreValue(*row, argv[++i]);
    row->given = 1;
  }

  const std::string_view chart = options.chartName;
  options.whMsFlag = chart == kWhMsChart ? 1 : 0;
  options.roughSFlag = chart == kRoughSChart ? 1 : 0;
  for (const OptionRow& row : table) {
    const bool missing = row.given == 0 && (row.rule == RequiredRule::Required ||
                                            (row.rule == RequiredRule::RequiredUnlessRoughS && chart != kRoughSChart));
    if (missing) {
      options.status = kOptionsParseError;
      return;
    }
  }
}

int32_t CheckOptions(ChartOptions& options) {
  if (options.status == kOptionsNoMemory) {
    Report(kMsgMemoryError);
    return options.status;
  }
  if (options.status != kOptionsOk) {
    PrintUsage();
    return options.status;
  }
  if (!(options.paperWidth >= 25.0 && options.paperWidth <= 50.0)) { // "nan" is out of range too
    Report(kMsgPaperWidth);
    return options.status = kOptionsPaperWidth;
  }
  if (options.roughSFlag == 0) {
    if (options.idfInterval < 2 || options.idfInterval > 25) {
      Report(kMsgInterval);
      return options.status = kOptionsInterval;
    }
  } else if (options.paperWidth < 44.0) {
    Report(kMsgRoughSPaper);
    Report(kMsgRoughSReset);
    return options.status = kOptionsRoughSPaper;
  }
  return options.status;
}

int32_t CheckOptionRanges(ChartOptions& options, int32_t layerCount, int32_t idfMaximum) {
  if (options.status != kOptionsOk) return options.status;
  for (const OptionRow& row : options.optionTable) {
    if (row.rule == RequiredRule::RequiredBySecondChecks && options.whMsFlag == 0 && layerCount >= 2 &&
        row.given == 0) {
      Report(kMsgWhMsIdf);
      return options.status = kOptionsWhMsIdfMissing;
    }
  }
  if (options.upperLimitFlag != 0 && (idfMaximum < 32 || idfMaximum > 400)) {
    Report(kMsgUpperLimit);
    return options.status = kOptionsUpperLimit;
  }
  if (options.roughSFlag == 0 && (options.idfLowerLimit < 0 || options.idfLowerLimit > idfMaximum)) {
    Report(kMsgLowerLimit, idfMaximum);
    return options.status = kOptionsLowerLimit;
  }
  if (options.whMsFlag == 0 && layerCount > 1 && static_cast<uint32_t>(options.whMsIdf) > 100u) {
    Report(kMsgWhMsIdf);
    return options.status = kOptionsWhMsIdfRange;
  }
  return options.status;
}

void PrintUsage() {
  for (const char* line : kUsageLines) Report(line);
}

void FreeOptions(ChartOptions& options) {
  options.optionTable.clear();
  options.optionTable.shrink_to_fit();
}

} // namespace chartgen
