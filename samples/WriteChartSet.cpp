// The sample printer's chart generator inputs: its settings files, the mode table each names and
// the chart patch images in "charts/" (an empty "charts/extra/" is the additional image folder).
#include "SampleWriters.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "SampleCalibrationLink.h"
#include "platform/FileSystem.h"
#include "testkit/ModeLine.h"
#include "testkit/TiffWriter.h"

namespace samples {

namespace {

constexpr double kPitch = 0.7833;       // patch pitch of the colour charts, inches
constexpr double kFirstPatchX = 2.9581; // left edge of the first patch, inches
constexpr double kLabelInches = 0.65;   // label area above the patches
constexpr double kPatchInches = 0.5;
constexpr double kImageInches = 1.25;
constexpr double kPaperInches = 50; // the widest paper; its printable width is 0.8 inch less
constexpr int kPatchGap = 16;       // blank pixels around each patch
constexpr int kWidestRow = 58;      // one-row patches that fit 50-inch paper
constexpr uint8_t kPatchLevel = 64; // 100 % IDF; 400 % is full ink
constexpr uint8_t kWhiteLevel = 255; // the white under (or between) the colour, at full ink

// One settings file per way the sample printer is driven: its pipeline settings (the spool type
// the instance takes) and the resolution of its chart images, with the mode table of the modes it
// prints. A mode asked of the wrong file is then not in its table.
struct ChartSettings {
  const char* file;
  const char* modeTable;
  const char* pipelineSettings;
  int resolution;
};

enum SettingsKind { k720, k600, kCommandLanguage };

constexpr ChartSettings kSettingsFiles[] = {
    {"chartgen.ini", "chartgen_modes.cfg", "bandpipe64.ini", 720},
    {"chartgen_600.ini", "chartgen_modes_600.cfg", "bandpipe64.ini", 600},
    {"chartgen_cl.ini", "chartgen_modes_cl.cfg", "bandpipe64_cl.ini", 720},
};
// The command language takes one image a page: its charts come from the ink-direct controller.
constexpr int ControlType(SettingsKind kind) { return kind == kCommandLanguage ? 1 : 0; }

// How a mode lays its inks on the page: the CMYK inks in one layer, or white (from the white
// patch image) under the colour or between two colour layers.
enum class Layers { kColour, kWhiteUnder, kWhiteBetween };

struct ChartMode {
  int32_t mode;
  SettingsKind settings;
  const char* headers[4]; // resolution, passes, direction, medium
  int recommendedMax;
  Layers layers;
  int defaultRl; // -1: the line has none
  bool allCharts; // Rough, RoughS and Detail; else the Rough chart alone
};

// Mode numbers are the print modes' indexes; a mode's row gives its line in its settings file's
// table. Not offered: the 1440 x 720 mode (2), whose charts would be 1440 dpi, and the
// raster-line mode (9), whose output is bare raster lines and records, no printer stream.
constexpr ChartMode kChartModes[] = {
    {1, k720, {"720x720dpi", "2pass", "Bi-D", "Plain paper"}, 400, Layers::kColour, -1, true},
    {3, k720, {"720x720dpi", "2pass", "Uni-D", "Glossy film"}, 300, Layers::kColour, 1, true},
    {kCalibrationPrintMode, k720, {"720x720dpi", "2pass", "Bi-D", "Plain paper calibrated"}, 400, Layers::kColour, -1,
     true},
    {kWhiteLayerPrintMode, k720, {"720x720dpi", "2pass", "Bi-D", "Clear film white under"}, 400, Layers::kWhiteUnder, -1,
     false},
    {kStackedPrintMode, k720, {"720x720dpi", "2pass", "Bi-D", "Plain paper stacked"}, 400, Layers::kColour, -1, true},
    {kInkDirectPrintMode, k720, {"720x720dpi", "2pass", "Bi-D", "Plain paper ink codes"}, 400, Layers::kColour, -1, true},
    {kCommandLanguagePrintMode, kCommandLanguage, {"720x720dpi", "packets", "Bi-D", "Plain paper"}, 400, Layers::kColour,
     -1, true},
    {kPassImagePrintMode, k600, {"600x600dpi", "4heads", "Bi-D", "Plain paper"}, 400, Layers::kColour, -1, false},
    {kWhiteSandwichPrintMode, k720, {"720x720dpi", "2pass", "Bi-D", "Clear film white between"}, 400,
     Layers::kWhiteBetween, -1, false},
};

std::string SettingsText(const ChartSettings& s, int controlType) {
  const std::string resolution = std::to_string(s.resolution);
  // Appended piece by piece: GCC 12 takes a long chain of string + literal for an overflow.
  std::string text = "// chartgen settings of the sample printer\nconfig_path=";
  text.append(s.modeTable)
      .append("\n// bandpipe64.dll is mapped to the bandpipe64.so beside it\n"
              "htm2_mdl_path=bandpipe64.dll\n"
              "htm2_ini_path=")
      .append(s.pipelineSettings)
      .append("\nimage_path=charts\n"
              "additional_image_path=charts/extra\n"
              "htm2_control_type=")
      .append(std::to_string(controlType))
      .append("\nbase_res_x=")
      .append(resolution)
      .append("\nbase_res_y=")
      .append(resolution)
      .append("\nmin_paper_size_y=0\n"
              "min_print_area_y=0\n");
  return text;
}

// The chart images' names carry the resolution when it is not 720 dpi.
std::string ImageName(const char* base, int resolution) {
  return resolution == 720 ? std::string(base) : std::string(base) + "_" + std::to_string(resolution);
}

testkit::ModeLine ModeLineOf(const ChartMode& m) {
  const int resolution = kSettingsFiles[m.settings].resolution;
  testkit::ModeLine line;
  line.headers[0] = m.layers == Layers::kColour ? "Sample CMYK" : "Sample CMYK white";
  for (int i = 0; i < 4; ++i) line.headers[i + 1] = m.headers[i];
  line.mode = m.mode;
  line.recommendedIdfMax = m.recommendedMax;
  if (m.defaultRl >= 0) line.defaultRl = m.defaultRl;
  // The white modes' inks are C, M, Y, K and white: the colour inks take the patch IDF, white /F.
  std::string white = "-1";
  if (m.layers != Layers::kColour) {
    line.channels = 5;
    line.whiteFlag = 1;
    white = ImageName("rough_white", resolution);
  }
  if (m.layers == Layers::kWhiteUnder) {
    line.layers = 2;
    line.colorLayers = "2";
    line.whiteLayers = "1";
  } else if (m.layers == Layers::kWhiteBetween) {
    line.layers = 3;
    line.colorLayers = "1;3";
    line.whiteLayers = "2";
  }
  line.charts[1] = {ImageName("rough_cmyk", resolution), white, "0;1;2;3", "0;1;2;3", "0"};
  if (m.allCharts) {
    line.charts[2] = {ImageName("roughs_cmyk", resolution), "-1", "0;1;2;3", "0;1;2;3", "1"};
    line.charts[3] = {ImageName("detail_cmyk", resolution), "-1", "0;1;2;3", "0;1;2;3", "0"};
  }
  return line;
}

// Image geometry at one resolution: 1.25 inch of 50-inch paper's printable width.
struct ImageGeometry {
  explicit ImageGeometry(int dpi)
      : resolution(dpi), width(static_cast<uint32_t>((kPaperInches - 0.8) * dpi)),
        rows(static_cast<uint32_t>(kImageInches * dpi)), labelRows(static_cast<uint32_t>(kLabelInches * dpi)),
        patchRows(static_cast<uint32_t>(kPatchInches * dpi)) {}
  // The columns of patch p (left edge included, right edge not).
  uint32_t Left(int p) const {
    return static_cast<uint32_t>(resolution * kFirstPatchX) + static_cast<uint32_t>(p * kPitch * resolution);
  }
  int resolution;
  uint32_t width, rows, labelRows, patchRows;
};

// A patch image of `samples` channels: patch p covers the columns of its pitch from the first
// patch edge, filled with `level` in the channel its group gives (channel 0 of a one-channel
// image).
std::vector<uint8_t> PatchImage(const ImageGeometry& g, int samples, int patchCount, int patchesPerGroup, uint8_t level) {
  std::vector<uint8_t> pixels(size_t{g.width} * g.rows * static_cast<size_t>(samples), 0);
  for (int p = 0; p < patchCount; ++p) {
    const uint32_t left = g.Left(p), right = g.Left(p + 1);
    const int channel = (p / patchesPerGroup) % samples;
    for (uint32_t y = g.labelRows + kPatchGap; y < g.labelRows + g.patchRows - kPatchGap; ++y)
      for (uint32_t x = left + kPatchGap; x < right - kPatchGap && x < g.width; ++x)
        pixels[(size_t{y} * g.width + x) * static_cast<size_t>(samples) + static_cast<size_t>(channel)] = level;
  }
  return pixels;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) error = "cannot write " + path;
  return static_cast<bool>(out);
}

bool WritePatchImage(const std::string& charts, const std::string& name, const ImageGeometry& g, int samples,
                     const std::vector<uint8_t>& pixels, std::string& error) {
  testkit::TiffFormat format;
  format.width = g.width;
  format.height = g.rows;
  format.samplesPerPixel = static_cast<uint16_t>(samples);
  format.compression = 5; // LZW with horizontal differencing keeps the solid patches small
  format.predictor = 2;
  format.rowsPerStrip = 64;
  format.xResolution = format.yResolution = static_cast<float>(g.resolution);
  return testkit::WriteTiff(platform::JoinPath(charts, name + ".tif"), format, pixels, error);
}

// The images that the modes printing at this resolution name.
bool WriteImages(const std::string& charts, int resolution, std::string& error) {
  bool any = false, all = false, white = false;
  for (const ChartMode& m : kChartModes) {
    if (kSettingsFiles[m.settings].resolution != resolution) continue;
    any = true;
    all = all || m.allCharts;
    white = white || m.layers != Layers::kColour;
  }
  if (!any) return true;
  const ImageGeometry g(resolution);
  const struct {
    const char* name;
    int samples;
    int patches;
    int perGroup;
    uint8_t level;
    bool wanted;
  } images[] = {
      {"rough_cmyk", 4, kWidestRow, kWidestRow, kPatchLevel, true}, // cyan
      {"roughs_cmyk", 4, 48, 16, kPatchLevel, all},                 // cyan, magenta, yellow rows of the fixed layout
      {"detail_cmyk", 4, kWidestRow, 1, kPatchLevel, all},          // the four inks in turn
      {"rough_white", 1, kWidestRow, kWidestRow, kWhiteLevel, white},
  };
  for (const auto& image : images)
    if (image.wanted &&
        !WritePatchImage(charts, ImageName(image.name, resolution), g, image.samples,
                         PatchImage(g, image.samples, image.patches, image.perGroup, image.level), error))
      return false;
  return true;
}

} // namespace

bool WriteChartSet(const std::string& outDir, std::string& error) {
  const std::string charts = platform::JoinPath(outDir, "charts");
  if (!platform::CreateDirectories(platform::JoinPath(charts, "extra"))) {
    error = "cannot create " + charts;
    return false;
  }
  for (int kind = k720; kind <= kCommandLanguage; ++kind) {
    const ChartSettings& settings = kSettingsFiles[kind];
    std::string table = "// Sample printer modes: headers, mode, channels, white, metallic, layers, colour, white\n"
                        "// and metallic layers, recommended IDF maximum, the five charts, default /RL\n";
    for (const ChartMode& m : kChartModes)
      if (m.settings == kind) table += ModeLineOf(m).Text() + "\n";
    if (!WriteText(platform::JoinPath(outDir, settings.file), SettingsText(settings, ControlType(static_cast<SettingsKind>(kind))), error) ||
        !WriteText(platform::JoinPath(outDir, settings.modeTable), table, error))
      return false;
  }
  return WriteImages(charts, 720, error) && WriteImages(charts, 600, error);
}

} // namespace samples
