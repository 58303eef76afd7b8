#pragma once
// Composition of the chart page: the patch layout, the chart images found in the image folders,
// and the canvases of TiffInfo with their labels, IDF values and patch count.
#include <cstdint>
#include <string>
#include <vector>

#include "ChartLayout.h"
#include "IniInfo.h"
#include "ModeRecord.h"
#include "TiffInfo.h"

namespace chartgen {

inline constexpr size_t kHeaderCapacity = 260;

// Formats a path into the destination, "\\" read as "/"; false (destination empty) when it does
// not fit.
bool FormatPath(char (&destination)[kPathCapacity], const char* format, ...) __attribute__((format(printf, 2, 3)));

struct ChartRequest {
  double paperWidth = 0.0;
  int32_t idfLowerLimit = 0;
  int32_t idfInterval = 0;
  int32_t whMsIdf = 0;
  const char* comment = "";
  const ModeRecord* mode = nullptr;
  int32_t idfMaximum = 0;
  double pitch = 0.0;
  const IniInfo* iniInfo = nullptr;
  bool fullHeader = true;
};

// Composes every canvas the chart has and sets the chart's fluorescent and Wh/Ms flags: 0, or -7
// after a message. Canvases composed before a failure stay in tiffInfo.
int32_t BuildChart(const ChartRequest& request, ChartRecord& chart, TiffInfo& tiffInfo, int32_t& patchCount,
                   std::vector<int32_t>& idfValues);

struct ChartImageRequest {
  double paperWidth = 0.0;
  const ChartLayout* layout = nullptr;
  std::string header;
  int32_t whMsDensity = -1;
  std::string folder;
  std::string imageName;
  double pitch = 0.0;
  const IniInfo* iniInfo = nullptr;
  bool drawLabels = false;
  bool fullHeader = true;
};

// Loads "folder/imageName.tif" and composes it into the target canvas: labels above (when asked
// for) and the image's patches ORed in below the label area. 0, or -7 after a message, with the
// target unchanged.
int32_t ComposeChartImage(const ChartImageRequest& request, TiffImage& target);

// The first of the folders that holds "name.tif", or "" when none does.
std::string FindChartImageFolder(const std::string& name, std::initializer_list<const char*> folders);

} // namespace chartgen
