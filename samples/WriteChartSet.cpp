// The sample printer's chart generator inputs: "chartgen.ini", the mode table it names and the
// chart patch images in "charts/" (an empty "charts/extra/" is the additional image folder).
#include "SampleWriters.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/FileSystem.h"
#include "testkit/ModeLine.h"
#include "testkit/TiffWriter.h"

namespace samples {

namespace {

constexpr float kResolution = 720.0f; // the print modes' resolution, both ways
constexpr double kPitch = 0.7833;         // patch pitch of the colour charts, inches
constexpr double kFirstPatchX = 2.9581;   // left edge of the first patch, inches
constexpr uint32_t kLabelRows = 468;      // 0.65 inch of label area above the patches
constexpr uint32_t kPatchRows = 360;      // half an inch of patch
constexpr uint32_t kImageRows = 900;
constexpr uint32_t kImageWidth = 35424;   // the printable width of 50-inch paper
constexpr uint32_t kPatchGap = 16;        // blank pixels around each patch
constexpr int kWidestRow = 58;            // one-row patches that fit 50-inch paper
constexpr uint8_t kPatchLevel = 64;       // 100 % IDF; 400 % is full ink

constexpr const char* kSettings =
    "// chartgen settings of the sample printer\n"
    "config_path=chartgen_modes.cfg\n"
    "// bandpipe64.dll is mapped to the bandpipe64.so beside it\n"
    "htm2_mdl_path=bandpipe64.dll\n"
    "htm2_ini_path=bandpipe64.ini\n"
    "image_path=charts\n"
    "additional_image_path=charts/extra\n"
    "htm2_control_type=0\n"
    "base_res_x=720\n"
    "base_res_y=720\n"
    "min_paper_size_y=0\n"
    "min_print_area_y=0\n";

// A CMYK patch image: patch p covers the columns of its pitch from the first patch edge, filled
// with a quarter of full ink of the channel its group gives, so that every IDF value up to 400 %
// asks for more ink than the one before.
std::vector<uint8_t> PatchImage(int patchCount, int patchesPerGroup) {
  std::vector<uint8_t> pixels(size_t{kImageWidth} * kImageRows * 4, 0);
  for (int p = 0; p < patchCount; ++p) {
    const auto left = static_cast<uint32_t>(kResolution * kFirstPatchX) + static_cast<uint32_t>(p * kPitch * kResolution);
    const auto right =
        static_cast<uint32_t>(kResolution * kFirstPatchX) + static_cast<uint32_t>((p + 1) * kPitch * kResolution);
    const int channel = (p / patchesPerGroup) % 4;
    for (uint32_t y = kLabelRows + kPatchGap; y < kLabelRows + kPatchRows - kPatchGap; ++y) {
      for (uint32_t x = left + kPatchGap; x < right - kPatchGap && x < kImageWidth; ++x) {
        pixels[(size_t{y} * kImageWidth + x) * 4 + channel] = kPatchLevel;
      }
    }
  }
  return pixels;
}

testkit::ModeLine ColorMode(int mode, const char* resolution, const char* passes, const char* direction,
                            const char* media, int recommendedMax) {
  testkit::ModeLine line;
  line.headers[0] = "Sample CMYK";
  line.headers[1] = resolution;
  line.headers[2] = passes;
  line.headers[3] = direction;
  line.headers[4] = media;
  line.mode = mode;
  line.recommendedIdfMax = recommendedMax;
  const testkit::ModeLineChart rough{"rough_cmyk", "-1", "0;1;2;3", "0;1;2;3", "0"};
  const testkit::ModeLineChart roughS{"roughs_cmyk", "-1", "0;1;2;3", "0;1;2;3", "1"};
  const testkit::ModeLineChart detail{"detail_cmyk", "-1", "0;1;2;3", "0;1;2;3", "0"};
  line.charts[1] = rough;
  line.charts[2] = roughS;
  line.charts[3] = detail;
  return line;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) error = "cannot write " + path;
  return static_cast<bool>(out);
}

} // namespace

bool WriteChartSet(const std::string& outDir, std::string& error) {
  const std::string charts = platform::JoinPath(outDir, "charts");
  if (!platform::CreateDirectories(platform::JoinPath(charts, "extra"))) {
    error = "cannot create " + charts;
    return false;
  }
  if (!WriteText(platform::JoinPath(outDir, "chartgen.ini"), kSettings, error)) return false;

  // Mode numbers are the print modes' indexes; the 1440 x 720 mode (2) is not offered, the patch
  // images being 720 dpi both ways. The stacked mode prints its charts in layers; mode 7 prints
  // them with inks that ink-direct pages can name (chartgen's control types 1 and 2).
  testkit::ModeLine glossy = ColorMode(3, "720x720dpi", "2pass", "Uni-D", "Glossy film", 300);
  glossy.defaultRl = 1;
  const std::string table = "// Sample printer modes: headers, mode, channels, white, metallic, layers, colour, white\n"
                            "// and metallic layers, recommended IDF maximum, the five charts, default /RL\n" +
                            ColorMode(1, "720x720dpi", "2pass", "Bi-D", "Plain paper", 400).Text() + "\n" +
                            glossy.Text() + "\n" +
                            ColorMode(kStackedPrintMode, "720x720dpi", "2pass", "Bi-D", "Plain paper stacked", 400).Text() +
                            "\n" +
                            ColorMode(kInkDirectPrintMode, "720x720dpi", "2pass", "Bi-D", "Plain paper ink codes", 400).Text() +
                            "\n";
  if (!WriteText(platform::JoinPath(outDir, "chartgen_modes.cfg"), table, error)) return false;

  testkit::TiffFormat format;
  format.width = kImageWidth;
  format.height = kImageRows;
  format.compression = 5; // LZW with horizontal differencing keeps the solid patches small
  format.predictor = 2;
  format.rowsPerStrip = 64;
  format.xResolution = format.yResolution = kResolution;
  const struct {
    const char* name;
    int patches;
    int perGroup;
  } images[] = {
      {"rough_cmyk", kWidestRow, kWidestRow}, // cyan
      {"roughs_cmyk", 48, 16},                // cyan, magenta, yellow rows of the fixed layout
      {"detail_cmyk", kWidestRow, 1},         // the four inks in turn
  };
  for (const auto& image : images) {
    const std::string path = platform::JoinPath(charts, std::string(image.name) + ".tif");
    if (!testkit::WriteTiff(path, format, PatchImage(image.patches, image.perGroup), error)) return false;
  }
  return true;
}

} // namespace samples
