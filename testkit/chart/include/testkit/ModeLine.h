#pragma once
// One line of chartgen's mode table, field by field.
#include <optional>
#include <string>

namespace testkit {

struct ModeLineChart {
  std::string image = "-1"; // "-1": the mode does not offer the chart
  std::string whMsImage = "-1";
  std::string listA;        // items separated by ';'
  std::string listB;
  std::string layout = "0";
};

struct ModeLine {
  std::string headers[5] = {"Head1", "Head2", "Head3", "Head4", "Head5"};
  int mode = 1;
  int channels = 4;
  int whiteFlag = 0;
  int metallicFlag = 0;
  int layers = 1;
  std::string colorLayers = "1";
  std::string whiteLayers;
  std::string metallicLayers;
  int recommendedIdfMax = 400;
  ModeLineChart charts[5]; // WhMs, Rough, RoughS, Detail, TextLine
  std::optional<int> defaultRl;

  // The comma-separated fields, without a line end.
  std::string Text() const;
};

} // namespace testkit
