// The sample printer's halftone engine resources: one TDFF item {0x40000015, id} per resource,
// and the file's kind "VAR" in item 0x40000001, which the halftone stage checks.
#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/TdffBuilder.h"

namespace samples {
namespace {
constexpr int32_t kHalftoneKindTag = 0x40000001;

// The engine's mode table with the rows stacked layers select: layer k of a conversion screens
// under sub-type k, at 720 x 720 dpi, matrix screening, colour reproduction, on the plain and on
// the white-ink medium (the white modes may be halftoned in layers too); and the 720 x 720 dpi
// rows again at the pass-image mode's 600 x 600 dpi (plain medium only).
testkit::Bytes ModeTableWithLayerRows() {
  testkit::ModeTableSpec spec = testkit::SampleModeTable();
  const std::vector<testkit::ModeRowSpec> rows = spec.rows;
  for (testkit::ModeRowSpec row : rows)
    if (row.media == "Plain" && row.hRes == "720" && row.vRes == "720") {
      row.hRes = row.vRes = "600";
      row.micro = "MW600";
      spec.rows.push_back(row);
    }
  for (int32_t k = 1; k < kStackedLayers; ++k)
    for (testkit::ModeRowSpec row : rows)
      if ((row.media == "Plain" || row.media == "Clear") && row.halftone == "Dither" &&
          row.docType == "ColorReproduction" && row.hRes == "720" && row.vRes == "720") {
        row.subType = std::to_string(k);
        spec.rows.push_back(row);
      }
  return testkit::TextBytes(testkit::ModeTableText(spec));
}
} // namespace

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> SampleHalftoneItems() {
  auto items = testkit::SampleHalftoneResources();
  for (auto& [id, bytes] : items)
    if (id == testkit::SampleIds::kModeTable) bytes = ModeTableWithLayerRows();
  return items;
}

bool WriteHalftoneResource(const std::string& outDir, std::string& error) {
  const std::string path = platform::JoinPath(outDir, "halftone.tdf");
  try {
    testkit::TdffBuilder builder;
    builder.String({kHalftoneKindTag}, "VAR");
    for (const auto& [id, bytes] : SampleHalftoneItems())
      builder.Bytes({testkit::kEngineResourceTag, static_cast<int32_t>(id)}, bytes);
    builder.Save(path);
    return true;
  } catch (const std::exception& e) {
    error = "cannot write " + path + ": " + e.what();
    return false;
  }
}

} // namespace samples
