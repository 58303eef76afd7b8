#pragma once
// One entry per resource of the sample printer: a CMYK printer with a few print modes.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {
class PmiBuilder;
}

namespace samples {

struct SampleWriter {
  const char* name;
  // Writes the resource below the output folder; false (with a message) on failure.
  bool (*write)(const std::string& outDir, std::string& error);
};

const std::vector<SampleWriter>& AllSampleWriters();

// The writers, one per resource (each in its own Write*.cpp).
bool WritePrimaryPmi(const std::string& outDir, std::string& error);
// The same file with further declarations and values, for tests that need more of a store.
bool WritePrimaryPmi(const std::string& outDir, std::string& error,
                     const std::function<void(testkit::PmiBuilder&)>& extra);
bool WriteInkResource(const std::string& outDir, std::string& error);
bool WriteWeaveResource(const std::string& outDir, std::string& error);
// The weave resource file's item tag and the keys of its two resources.
inline constexpr int32_t kWeaveResourceTag = 0x40000016;
inline constexpr int32_t kWeaveKey720 = 256;
inline constexpr int32_t kWeaveKey1440 = 257;
// The white multi-layer modes': 720 x 720 dpi, a nozzle row and line slot per ink (CMYK, white)
// and layer, layer l reading out-group l's planes: 258 two layers (mode 5), 261 three (mode 11).
inline constexpr int32_t kWeaveKeyWhiteLayer = 258;
inline constexpr int32_t kWeaveKeyWhiteSandwich = 261;
// The white multi-layer print mode: the CMYK inks and white (218) in two out-groups, pages of
// layer type 1 (value 1102); the CMYK modes leave 1102 empty.
inline constexpr int32_t kWhiteLayerPrintMode = 5;
inline constexpr int32_t kWhiteInkCode = 218;
inline constexpr int32_t kWeaveKeyStacked = 259; // 720 x 720 dpi, a nozzle row per ink and layer
// The stacked print mode: value 1610 (the layer count) set, 720 x 720 dpi.
inline constexpr int32_t kStackedPrintMode = 6;
inline constexpr int32_t kStackedLayers = 2;
// The ink-direct print mode: the CMYK printer of mode 1 whose inks carry ink codes (200 + the
// code of modes 1-6), so that pages may hand the inks themselves as image channels.
inline constexpr int32_t kInkDirectPrintMode = 7;
inline constexpr int32_t kInkDirectCodeBase = 200;
// The print modes of the other output kinds (their values: OutputModeValues.h): the command
// language (spool type 5, the ink-direct mode's inks); raster lines (6, 7) with colour edges on
// every page and geometric edges on 360 dpi one-image pages of spool type 6; pass images (four
// heads of 300 dpi over a 600 dpi halftone, weave key 260); white multi-layer pages of three
// out-groups (colour, white, colour) over the white-layer inks.
inline constexpr int32_t kCommandLanguagePrintMode = 8;
inline constexpr int32_t kRasterLinePrintMode = 9;
inline constexpr int32_t kPassImagePrintMode = 10;
inline constexpr int32_t kWhiteSandwichPrintMode = 11;
// The pass-image printer: 600 x 600 dpi, four heads of 300 x 300 dpi on the four places of a
// 2 x 2 cell, one head per pass image of a 2-bit halftone (its cell of 2 x 2 pixels). Its raster
// unit is one 600 dpi step, every head printing on every other step.
inline constexpr int32_t kPassImageHeads = 4;
inline constexpr int32_t kPassImageHeadRes = 300;
inline constexpr int32_t kPassImageRes = 600;
inline constexpr int32_t kWeaveKeyPassImages = 260; // 300 x 300 dpi, a line slot and head per pass image
// chartgen's settings file, its mode table and the chart patch images they name.
bool WriteChartSet(const std::string& outDir, std::string& error);
// The command groups of the printer stream ("commands.res").
bool WriteCommandResource(const std::string& outDir, std::string& error);
// The halftone engine's resources, "halftone.tdf": the engine's sample set by resource id, its
// mode table with the stacked mode's layer rows.
bool WriteHalftoneResource(const std::string& outDir, std::string& error);
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> SampleHalftoneItems();
// "bandpipe64.ini" (kBandpipeSettings is its text) and "bandpipe64_cl.ini", the same with spool
// type 5 (the command language) for instances that ask for none.
bool WriteBandpipeSettings(const std::string& outDir, std::string& error);
extern const char* const kBandpipeSettings;

} // namespace samples
