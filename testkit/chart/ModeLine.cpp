#include "testkit/ModeLine.h"

namespace testkit {

std::string ModeLine::Text() const {
  std::string text;
  auto add = [&](const std::string& field) {
    if (!text.empty()) text += ',';
    text += field;
  };
  for (const std::string& header : headers) add(header);
  for (int value : {mode, channels, whiteFlag, metallicFlag, layers}) add(std::to_string(value));
  add(colorLayers);
  add(whiteLayers);
  add(metallicLayers);
  add(std::to_string(recommendedIdfMax));
  for (const ModeLineChart& chart : charts) {
    for (const std::string* field : {&chart.image, &chart.whMsImage, &chart.listA, &chart.listB, &chart.layout}) {
      add(*field);
    }
  }
  if (defaultRl) add(std::to_string(*defaultRl));
  return text;
}

} // namespace testkit
