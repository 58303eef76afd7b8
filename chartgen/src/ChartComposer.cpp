#include "ChartComposer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "ChartCanvas.h"
#include "ChartGeometry.h"
#include "ChartLabels.h"
#include "ChartgenMessages.h"
#include "Report.h"
#include "common/FormatText.h"
#include "platform/FileSystem.h"

namespace chartgen {

namespace {

constexpr const char* kImagePathFormat = "%s\\%s.tif";
constexpr const char* kFluorescentYellowName = "%s_Fy";
constexpr const char* kFluorescentPinkName = "%s_Fp";

std::string HeaderText(const ChartRequest& request) {
  const ModeRecord& m = *request.mode;
  std::string header = request.fullHeader ? std::string(m.headerText1) + " " + m.headerText2 + " " + m.headerText3 +
                                                " " + m.headerText4 + " " + m.headerText5 + "/" + request.comment
                                          : std::string(request.comment);
  // A header longer than its buffer is cut: it is only drawn.
  if (header.size() >= kHeaderCapacity) header.resize(kHeaderCapacity - 1);
  return header;
}

// The canvas that holds a patch image: the paper's printable width, at least min_print_area_y
// rows, one uncompressed strip of the image's kind of pixels, all zero.
bool MakeCanvas(const TiffImage& work, double paperWidth, const IniInfo& ini, TiffImage& canvas) {
  const std::optional<uint32_t> width = ToPixelExtent(paperWidth - kUnprintableWidth, work.xResolution);
  const uint32_t height = std::max(work.height, static_cast<uint32_t>(ini.min_print_area_y));
  if (!width) return false;
  const uint64_t bytes = uint64_t{*width} * height * work.samplesPerPixel * work.bitsPerSample / 8;
  if (bytes > kMaxImageBytes) return false;

  canvas.width = *width;
  canvas.height = height;
  canvas.photometric = work.photometric;
  canvas.resolutionUnit = work.resolutionUnit;
  canvas.samplesPerPixel = work.samplesPerPixel;
  canvas.minSampleValue = work.minSampleValue;
  canvas.maxSampleValue = work.maxSampleValue;
  canvas.bitsPerSample = work.bitsPerSample;
  canvas.xResolution = work.xResolution;
  canvas.yResolution = work.yResolution;
  canvas.stripCount = 1;
  canvas.stripSize = static_cast<uint32_t>(bytes);
  canvas.rowsPerStrip = height;
  canvas.compression = 1;
  canvas.predictor = 1;
  canvas.planarConfig = 1;
  canvas.data = AllocatePixels(bytes, true);
  return canvas.data != nullptr;
}

// Where the patch image goes on the canvas: its rows from firstRow on, their first `columns`
// columns.
struct PatchPlacement {
  uint32_t firstRow = 0;
  uint32_t columns = 0;
};

// Decodes every strip of the patch image through one strip's buffer, a damaged strip failing the
// image as a whole load would, and ORs the placed rows into the canvas (when there is one) as
// each strip comes; false after the read message. The strips hold whole rows (HoldsCanvasSamples)
// or are not placed.
bool OverlayStrips(TiffStripReader& reader, const TiffImage& work, const char* path, PatchPlacement place,
                   TiffImage* canvas) {
  const PixelBytes buffer = AllocatePixels(work.stripSize, false);
  if (!buffer) {
    Report(kMsgTiffRead, path);
    return false;
  }
  const uint64_t stride = uint64_t{work.width} * work.samplesPerPixel;
  const bool placed = canvas != nullptr && place.columns > 0 && stride != 0;
  const uint64_t stripRows = placed ? work.stripSize / stride : 0;
  for (uint32_t strip = 0; strip < work.stripCount; ++strip) {
    if (!reader.ReadStrip(strip, buffer.get())) return false;
    if (!placed) continue;
    // The strip's rows that are placed: from firstRow to the image's last.
    const uint64_t top = strip * stripRows;
    const uint64_t from = std::max<uint64_t>(top, place.firstRow);
    const uint64_t to = std::min<uint64_t>(top + stripRows, work.height);
    if (from < to)
      OverlayPatchRows(buffer.get() + (from - top) * stride, stride, static_cast<uint32_t>(from),
                       static_cast<uint32_t>(to - from), place.columns, *canvas);
  }
  return true;
}

uint32_t ClampedPixels(double inches, double resolution, uint32_t limit) {
  return static_cast<uint32_t>(std::clamp<int64_t>(ToPixels(inches, resolution), 0, limit));
}

} // namespace

bool FormatPath(char (&destination)[kPathCapacity], const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = FormatTextV(destination, kPathCapacity, format, args);
  va_end(args);
  if (written < 0) return false;
  std::replace(destination, destination + written, '\\', '/');
  return true;
}

std::string FindChartImageFolder(const std::string& name, std::initializer_list<const char*> folders) {
  for (const char* folder : folders) {
    char path[kPathCapacity];
    if (FormatPath(path, kImagePathFormat, folder, name.c_str()) && platform::Exists(path)) return folder;
  }
  return {};
}

int32_t ComposeChartImage(const ChartImageRequest& request, TiffImage& target) {
  char path[kPathCapacity];
  if (!FormatPath(path, kImagePathFormat, request.folder.c_str(), request.imageName.c_str())) {
    const std::string whole = request.folder + "/" + request.imageName + ".tif";
    Report(kMsgTiffOpen, whole.c_str());
    return kComposeError;
  }
  TiffImage work;
  TiffStripReader reader;
  if (reader.Open(path, work) != kTiffOk) return kComposeError;
  // The canvas is written as 8-bit samples, 1 or 4 to a pixel; anything else would be misread.
  // Both checks are reported after the strips were read, as for an image loaded whole.
  const bool samplesOk = HoldsCanvasSamples(work);
  TiffImage canvas;
  const bool canvasOk = samplesOk && MakeCanvas(work, request.paperWidth, *request.iniInfo, canvas);

  // The patches go in first and the labels' ink is ORed over them: on a zero canvas that is the
  // label copy with the patches ORed over it.
  const ChartLayout& layout = *request.layout;
  const double patchesWidth = layout.patchesPerRow * request.pitch * layout.rows + kPatchStartX;
  PatchPlacement place;
  if (canvasOk) {
    place.columns = std::min(ClampedPixels(patchesWidth, work.xResolution, work.width), canvas.width);
    place.firstRow = ClampedPixels(kLabelAreaHeight, work.yResolution, work.height);
  }
  if (!OverlayStrips(reader, work, path, place, canvasOk ? &canvas : nullptr)) return kComposeError;
  if (!samplesOk) {
    Report(kMsgTiffFormat, path);
    return kComposeError;
  }
  if (!canvasOk) {
    Report(kMsgCanvasTooLarge, path);
    return kComposeError;
  }

  if (request.drawLabels) {
    const std::unique_ptr<platform::Canvas> labels = MakeLabelCanvas(canvas.width, canvas.height);
    if (!labels) {
      Report(kMsgCanvasTooLarge, path);
      return kComposeError;
    }
    const LabelRequest labelRequest{request.paperWidth, &layout, request.header, request.fullHeader,
                                    request.whMsDensity, request.pitch};
    if (!DrawChartLabels(labelRequest, canvas.xResolution, canvas.yResolution, *labels)) return kComposeError;
    OrLabels(*labels, canvas);
  }
  target = std::move(canvas);
  return kComposeOk;
}

int32_t BuildChart(const ChartRequest& request, ChartRecord& chart, TiffInfo& tiffInfo, int32_t& patchCount,
                   std::vector<int32_t>& idfValues) {
  const ModeRecord& mode = *request.mode;
  const IniInfo& ini = *request.iniInfo;
  ChartLayout layout;
  const LayoutRequest layoutRequest{request.paperWidth, request.idfLowerLimit, request.idfInterval,
                                    request.idfMaximum, request.pitch};
  if (ChooseLayout(chart, layoutRequest, layout) != kComposeOk) return kComposeError;

  ChartImageRequest image;
  image.paperWidth = request.paperWidth;
  image.layout = &layout;
  image.header = HeaderText(request);
  image.whMsDensity = mode.ints.layerCount == 1 || chart.chartId == kChartIdWhMs ? -1 : request.whMsIdf;
  image.pitch = request.pitch;
  image.iniInfo = &ini;
  image.fullHeader = request.fullHeader;

  // Colour canvas: the additional folder first. An image in neither folder is looked for (and
  // reported missing) in the main one.
  const std::string colorFolder = [&] {
    std::string found = FindChartImageFolder(chart.imageName, {ini.additional_image_path, ini.image_path});
    return found.empty() ? std::string(ini.image_path) : found;
  }();
  image.folder = colorFolder;
  image.imageName = chart.imageName;
  image.drawLabels = true;
  if (ComposeChartImage(image, tiffInfo.colorTiff) != kComposeOk) return kComposeError;

  // Every patch rectangle the controllers make must lie within the canvas.
  const TiffImage& color = tiffInfo.colorTiff;
  const int64_t patchesRight = ToPixels(kPatchStartX, color.xResolution) +
                               ToPixels(layout.PatchCount() * request.pitch, color.xResolution);
  if (patchesRight > color.width) {
    Report(kMsgPatchesDoNotFit, layout.PatchCount(), request.paperWidth);
    return kComposeError;
  }

  // Fluorescent canvases, from the main folder only; the chart is fluorescent when both exist.
  chart.fluorescentFlag = 0;
  image.drawLabels = false;
  int fluorescentCanvases = 0;
  for (auto [format, canvas] : {std::pair{kFluorescentYellowName, &tiffInfo.fyTiff},
                                std::pair{kFluorescentPinkName, &tiffInfo.fpTiff}}) {
    char name[kPathCapacity];
    if (!FormatPath(name, format, chart.imageName)) continue;
    if (FindChartImageFolder(name, {ini.image_path}).empty()) continue;
    image.folder = ini.image_path;
    image.imageName = name;
    if (ComposeChartImage(image, *canvas) != kComposeOk) return kComposeError;
    ++fluorescentCanvases;
  }
  chart.fluorescentFlag = fluorescentCanvases == 2 ? 1 : 0;

  if (mode.ints.whiteFlag != 0 || mode.ints.metallicFlag != 0) {
    if (chart.chartId == kChartIdWhMs || mode.ints.layerCount >= 1) {
      const std::string found =
          FindChartImageFolder(chart.whMsImageName, {ini.additional_image_path, ini.image_path});
      image.folder = found.empty() ? colorFolder : found;
      image.imageName = chart.whMsImageName;
      image.drawLabels = true;
      if (ComposeChartImage(image, tiffInfo.whmsTiff) != kComposeOk) return kComposeError;
      chart.whMsFlag = 1;
    } else {
      chart.whMsFlag = 0;
    }
  }

  patchCount = layout.PatchCount();
  idfValues = layout.PatchIdfValues();
  return kComposeOk;
}

} // namespace chartgen
