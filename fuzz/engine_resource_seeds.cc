// Seeds of the engine resource harness: every sample resource, each kind's builder form, coded
// and planar blocks.
#include "SeedFolder.h"
#include "testkit/BlockBuilder.h"
#include "testkit/EngineResources.h"
#include "testkit/EngineSampleSet.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  std::vector<std::pair<std::string, testkit::Bytes>> seeds;
  for (const auto& [id, bytes] : testkit::SampleHalftoneResources()) seeds.push_back({"sample_" + std::to_string(id), bytes});
  testkit::LutContainerSpec small;
  small.grid = 3;
  testkit::LutContainerSpec planar3 = small;
  planar3.dimension = 3;
  planar3.planar = true;
  testkit::LutContainerSpec toning;
  toning.abwpOnly = true;
  seeds.push_back({"lut", testkit::LutContainer(small)});
  seeds.push_back({"lut_planar", testkit::PackBlock(testkit::LutContainer(planar3), 0xBA)});
  seeds.push_back({"lut_older_planar", testkit::PackBlock(testkit::OlderLutContainer(3, 3, 3, 4, true), 0xBA)});
  seeds.push_back({"lut_toning", testkit::LutContainer(toning)});
  seeds.push_back({"lut_list", testkit::LutIdListBytes({5, 5}, {0, 128, 255})});
  seeds.push_back({"ink_list", testkit::InkIdListBytes(1, {5})});
  seeds.push_back({"ink_table", testkit::InkTableBytes({{1, 2}, 2, {30, 60}, 100, 100})});
  seeds.push_back({"correction", testkit::CorrectionTableBytes(2, {{1, {3, 4}}})});
  seeds.push_back({"correction_list", testkit::CorrectionListBytes({{1, 1, 1, 5}})});
  seeds.push_back({"assignment", testkit::DitherAssignmentBytes(2, 1, {5, 5, 5, 5})});
  seeds.push_back({"matrix12", testkit::PlainMatrixBytes(3, 2, {1, 2, 3, 4, 5, 6}, 12)});
  seeds.push_back({"tiled", testkit::TiledMatrixBytes({}, std::vector<uint16_t>(64, 9))});
  seeds.push_back({"dither_list", testkit::DitherIdListBytes({5})});
  seeds.push_back({"vinfo_list", testkit::VinfoIdListBytes({5})});
  seeds.push_back({"selection", testkit::SelectionTableBytes(2, {{"MW720", 1}}, {{"0", 0}}, {{1, 2, 1, 255, {4, 2, 1, 2, 3, 4, 5, 6, 7, 8}}})});
  for (const auto& [name, bytes] : seeds)
    if (!fuzzseed::WriteSeed(folder, name, bytes)) return 1;
  return 0;
}
