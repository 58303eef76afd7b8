// Seeds of the ink curve harness: the builders' ink table, calibration table, both
// identification forms, a correction table and selection blocks, framed as the harness reads them.
#include "InkCurvesInput.h"
#include "SeedFolder.h"
#include "testkit/EngineResources.h"
#include "testkit/InkCalibration.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  using testkit::Bytes;
  const Bytes inkTable = testkit::InkTableBytes({});
  testkit::InkTableSpec six;
  six.codes = {1, 2};
  six.kinds = 6;
  six.sizesTenths = {10, 20, 30, 40, 50, 60};
  six.valueA = 90;
  const Bytes calib = testkit::CalibrationTableBytes(
      {{1, testkit::ScaledCalibrationValues(1, 2)}, {2, testkit::ScaledCalibrationValues(3, 2)}});
  // Per ink (4 x 3 kinds), two identification positions each.
  Bytes block = {12, 2};
  for (uint8_t k = 0; k < 12; ++k) block.insert(block.end(), {static_cast<uint8_t>(k % 5), static_cast<uint8_t>(k % 3)});
  std::vector<testkit::CorrectionRow> rows;
  for (int16_t code = 0; code < 4; ++code) rows.push_back({code, {0, 100, 255, 200, 0, 128, 255, 128, 0, 50, 255, 0}});
  const Bytes correction = testkit::CorrectionTableBytes(12, rows);
  struct Seed {
    const char* name;
    inkcurvesfuzz::Parts parts;
  };
  const Seed seeds[] = {
      {"calibrated", {{0, 0, 0, 64}, {inkTable, calib, {}, {}}, {}}},
      {"identified", {{0, 0x05, 0, 32}, {inkTable, {}, testkit::PrinterIdBlankForm({10, 200, 30, 0, 90}), correction}, block}},
      {"identified_zero_form", {{4, 0, 1, 64}, {inkTable, {}, testkit::PrinterIdZeroForm({1, 2, 3, 4, 5}), correction}, block}},
      {"extended_six_kinds", {{4, 0x03, 2, 80}, {testkit::InkTableBytes(six), {}, {}, {}}, {}}},
      {"expanded_rounded", {{0, 0, 6, 64}, {inkTable, calib, {}, {}}, block}},
  };
  for (const Seed& s : seeds)
    if (!fuzzseed::WriteSeed(folder, s.name, inkcurvesfuzz::Join(s.parts))) return 1;
  return 0;
}
