#pragma once
// One line of the mode table: a printing mode's header texts, ink layering and charts.
#include <cstdint>

#include "ChartOptions.h"

namespace chartgen {

inline constexpr int32_t kListEnd = -1;     // the entry after a list's last item
inline constexpr int32_t kNoDefaultRl = -1; // the mode line carries no default /RL
inline constexpr const char* kChartNotOffered = "-1";
inline constexpr int32_t kChartCount = 5;
inline constexpr int32_t kChartIdWhMs = 1;
inline constexpr size_t kLayerListCapacity = 4;
inline constexpr size_t kChartListCapacity = 13;

struct ChartRecord {
  int32_t chartId = 0; // 1 WhMs, 2 Rough, 3 RoughS, 4 Detail, 5 TextLine
  char imageName[kPathCapacity] = "";
  char whMsImageName[kPathCapacity] = "";
  int32_t listA[kChartListCapacity] = {};
  int32_t listB[kChartListCapacity] = {}; // channels (0-based) that take the patch IDF
  int32_t layout = 0;                     // non-zero: 16 patches in 3 rows
  uint8_t fluorescentFlag = 0;            // set by composition: both fluorescent canvases loaded
  uint8_t whMsFlag = 0;                   // set by composition: the Wh/Ms canvas was loaded
};

// Fields 122 to 138 of a mode line, in file order, the way the controllers take them.
struct ModeInts {
  int32_t channelCount = 0;                       // [122]
  int32_t whiteFlag = 0;                          // [123]
  int32_t metallicFlag = 0;                       // [124]
  int32_t layerCount = 0;                         // [125]
  int32_t colorLayers[kLayerListCapacity] = {};   // [126]-[129], 1-based layer numbers
  int32_t whiteLayers[kLayerListCapacity] = {};   // [130]-[133]
  int32_t metallicLayers[kLayerListCapacity] = {}; // [134]-[137]
  int32_t recommendedIdfMax = 0;                  // [138]
};
static_assert(sizeof(ModeInts) == 17 * sizeof(int32_t));

struct ModeRecord {
  ModeRecord() {
    for (int32_t i = 0; i < kChartCount; ++i) charts[i].chartId = i + 1;
  }

  char headerText1[260] = "";
  char headerText2[64] = "";
  char headerText3[32] = "";
  char headerText4[64] = "";
  char headerText5[64] = "";
  int32_t modeNumber = 0; // [121]
  ModeInts ints;
  ChartRecord charts[kChartCount]; // WhMs, Rough, RoughS, Detail, TextLine
  int32_t defaultRl = kNoDefaultRl; // [139]
};

} // namespace chartgen
